// Conversion of parameter record values into host values.
#include "VORPA_import_XmlValue.h"

#include <cmath>
#include <limits>

#include "krato_Console.h"

namespace {

// The range is inclusive at both ends, and IsOwnParamId checks against it.
constexpr Int32 kOwnParamShaderFirst = 1901;
constexpr Int32 kOwnParamShaderLast = 1999;

// A number truncated toward zero; numbers beyond the Int32 range give its nearest end, and a
// number that is not a number gives 0.
Int32 TruncateToInt32(Float64 number) {
  // Clamps the number before casting, because converting an out-of-range double to an integer is
  // undefined. For example, 2.9 gives 2, -2.9 gives -2 and 3e10 gives the Int32 maximum.
  if (std::isnan(number)) return 0;
  if (number <= static_cast<Float64>(std::numeric_limits<Int32>::min()))
    return std::numeric_limits<Int32>::min();
  if (number >= static_cast<Float64>(std::numeric_limits<Int32>::max()))
    return std::numeric_limits<Int32>::max();
  return static_cast<Int32>(number);
}

// Any kind other than these four is treated as a number array.
Bool IsNumberArray(Int32 kind) {
  return kind != kXmlValueNone && kind != kXmlValueNumber && kind != kXmlValueText &&
         kind != kXmlValueTextTable;
}

// The first three numbers of an array that has 3 rows, or no columns and at least three numbers.
[[nodiscard]] Bool ReadVector(const XmlParam& record, Vector& v) {
  if (!IsNumberArray(record.valueKind) || record.items == nullptr) return false;
  if (record.rows < 0 || record.columns < 0) return false;
  // Either condition guarantees at least three items. For example, rows 3 with columns 2 reads
  // items 0–2, rows 5 with columns 0 reads items 0–2, and rows 2 with columns 0 is refused.
  const Bool threeRows = record.rows == 3;
  const Bool plainList = record.columns == 0 && record.rows >= 3;
  if (!threeRows && !plainList) return false;
  v = Vector(record.items[0].number, record.items[1].number, record.items[2].number);
  return true;
}

}  // namespace

XmlValueGetter::XmlValueGetter(XmlMapper* m, Float64 scale, const Filename& folder)
    : mapper(m), unitScale(scale), textureFolder(folder) {}

// Enum values are kept as text and resolved later by GetEnumValue. Typed values are converted.
// Shader-list text is kept as a string key. The function returns 1 on success and 0 after a
// warning.
Int32 XmlValueGetter::GetXmlValue(Int32 typeCode, const XmlParam& record, GeData& value) const {
  if (IsEnumType(typeCode)) {
    if (record.valueKind == kXmlValueText) {
      value = GeData(XmlRecordText(record.textValue));
      return 1;
    }
  } else if (typeCode <= kXmlTypeShaderListFirst - 1) {
    if (GetXmlValueTyped(typeCode, record, value) == 1) return 1;
  } else if (record.valueKind == kXmlValueText) {
    // A shader list: an empty text is set, but is no value.
    const String text = XmlRecordText(record.textValue);
    value = GeData(text);
    // An empty shader-list text still overwrites value, but it returns 0.
    if (text.IsPopulated()) return 1;
  }
  ConsolePrint("Warning: Not found GetXmlValue: '%s'\n",
               XmlRecordText(record.fullName).GetUtf8().c_str());
  return 0;
}

Int32 XmlValueGetter::GetXmlValueTyped(Int32 typeCode, const XmlParam& record,
                                       GeData& value) const {
  // Codes up to kXmlTypeAngle are scalars, codes below kXmlTypeFile are vectors, and kXmlTypeFile
  // itself is text.
  if (typeCode < kXmlTypeSwitch || typeCode > kXmlTypeFile) return 0;

  if (typeCode <= kXmlTypeAngle) {
    if (record.valueKind != kXmlValueNumber) return 0;
    const Float64 number = record.numberValue;
    switch (typeCode) {
      case 1:
      // Codes 1 and 2 are truncated to Int32. A length is multiplied by unitScale; with a scale of
      // 10, 2.5 becomes 25. An angle is converted from degrees to radians.
      case 2: value = GeData(TruncateToInt32(number)); break;
      case kXmlTypeLength: value = GeData(number * unitScale); break;
      case kXmlTypeAngle: value = GeData(number * kDegreesToRadians); break;
      default: value = GeData(number); break;
    }
    return 1;
  }

  if (typeCode < kXmlTypeFile) {
    Vector v;
    if (!ReadVector(record, v)) return 0;
    if (typeCode == kXmlTypeAngleVector)
      v = v * kDegreesToRadians;
    else if (typeCode == kXmlTypeLengthVector)
      v = v * unitScale;
    value = GeData(v);
    return 1;
  }

  if (record.valueKind != kXmlValueText) return 0;
  const String text = XmlRecordText(record.textValue);
  const String fullName = XmlRecordText(record.fullName);
  // Only these two parameters become a file path under the texture folder. Any other text is
  // stored as a plain string with a warning.
  if (StringsEqual(fullName, String(kXmlImageFileParam)) ||
      StringsEqual(fullName, String(kXmlPhotometricFileParam))) {
    value = GeData(textureFolder + Filename(text));
  } else {
    ConsolePrint("Warning: String value set: '%s' '%s'\n", fullName.GetUtf8().c_str(),
                 text.GetUtf8().c_str());
    value = GeData(text);
  }
  return 1;
}

// Returns -1 for a value that is not a string, for an empty name, or for a name missing from the
// enum. Every tabled enum value is 0 or more, so -1 cannot be mistaken for a real value.
Int32 XmlValueGetter::GetEnumValue(const XmlMapper& mapper, const MapSetEntry& mapSet, Int32 enumId,
                                   const GeData& value) {
  if (value.GetType() != DA_STRING) {
    ConsolePrint("Warning: Enum value is not string:\n");
    return -1;
  }
  const String name = value.GetString();
  if (name.IsEmpty()) {
    ConsolePrint("Warning: Enum value is empty:\n");
    return -1;
  }
  const EnumValue* entry = mapper.FindEnumValue(mapSet.name, enumId, name);
  return entry ? entry->value : -1;
}

Bool XmlValueGetter::IsEnumType(Int32 typeCode) {
  return typeCode >= kXmlTypeEnumFirst && typeCode <= kXmlTypeEnumLast;
}

// The range is open-ended, so every code at or above the first shader-list code counts as a shader
// list.
Bool XmlValueGetter::IsShaderListType(Int32 typeCode) {
  return typeCode >= kXmlTypeShaderListFirst;
}

Bool XmlValueGetter::IsOwnParamId(Int32 shaderId) {
  return shaderId >= kOwnParamShaderFirst && shaderId <= kOwnParamShaderLast;
}

Bool XmlValueGetter::IsFileParameter(const String& name, const LightParam& param) {
  return param.typeCode == kXmlTypeFile && StringsEqual(name, String("FILE"));
}
