// Conversion of the raw value of a parameter record into the host value that a map entry's type
// code asks for, the type-code predicates, and the lookup of an enum value name.
//
//   code          raw value            host value
//   1, 2          number               Int32, truncated toward zero
//   3, 5, 6       number               Float as is
//   4             number               Float times the unit scale
//   7             number               Float, degrees to radians
//   8, 10, 12     number array         Vector of the first three numbers
//   9             number array         Vector, degrees to radians
//   11            number array         Vector times the unit scale
//   13            text                 file name in the texture folder ("C4D_SHIMAGE_FILE",
//                                      "C4D_PHO_FILE"), else the text with a warning
//   101 .. 999    text                 the text (an enum value name; the code is the enum id)
//   from 1001     non-empty text       the text (comma-separated shader keys)
// A number array serves as a vector when it has 3 rows, or no columns and at least three numbers.
#pragma once

#include <cstring>

#include "c4d.h"
#include "VORPA_import_c4d_Tables.h"
#include "VORPA_import_c4d_XmlParam.h"
#include "VORPA_import_XmlMap.h"

// Full names of the parameters whose text is a file of the texture folder.
constexpr const char* kXmlImageFileParam = "C4D_SHIMAGE_FILE";
constexpr const char* kXmlPhotometricFileParam = "C4D_PHO_FILE";

// Value kinds of a parameter record; every other kind is a table of numbers.
constexpr Int32 kXmlValueNone = 0;
constexpr Int32 kXmlValueNumber = 1;
constexpr Int32 kXmlValueText = 2;
constexpr Int32 kXmlValueTextTable = 4;

// A text field of a record decoded as UTF-8; the text ends at its terminator or at the field's end.
template <size_t N>
String XmlRecordText(const char (&field)[N]) {
  String text;
  text.SetCString(field, static_cast<Int>(strnlen(field, N)), STRINGENCODING::UTF8);
  return text;
}

class XmlValueGetter {
 public:
  XmlValueGetter(XmlMapper* mapper, Float64 unitScale, const Filename& textureFolder);

  // 1 when value was set as the type code asks; 0 after a warning otherwise.
  Int32 GetXmlValue(Int32 typeCode, const XmlParam& record, GeData& value) const;
  // The plain codes 1 to 13 only: 1 when set, 0 (silently) otherwise.
  Int32 GetXmlValueTyped(Int32 typeCode, const XmlParam& record, GeData& value) const;
  // The number behind the enum value name that value holds, or -1.
  static Int32 GetEnumValue(const XmlMapper& mapper, const MapSetEntry& mapSet, Int32 enumId,
                            const GeData& value);

  XmlMapper* GetMapper() const { return mapper; }

  static Bool IsEnumType(Int32 typeCode);
  static Bool IsShaderListType(Int32 typeCode);
  // Shader ids whose parameters count as the child shader's own.
  static Bool IsOwnParamId(Int32 shaderId);
  // A file-name parameter: type code 13 under the name "FILE".
  static Bool IsFileParameter(const String& name, const LightParam& param);

 private:
  XmlMapper* mapper;  // not owned
  Float64 unitScale;
  Filename textureFolder;
};
