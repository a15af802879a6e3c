// Conversion of parameter record values into host values.
#include "VORPA_import_XmlValue.h"

#include <cmath>
#include <limits>

#include "krato_Console.h"

namespace {

constexpr Int32 OWN_PARAM_SHADER_FIRST = 1901;
constexpr Int32 OWN_PARAM_SHADER_LAST = 1999;

// A number truncated toward zero; numbers beyond the Int32 range give its nearest end, and a
// number that is not a number gives 0.
Int32 TruncateToInt32(Float64 number) {
  if (std::isnan(number)) return 0;
  if (number <= static_cast<Float64>(std::numeric_limits<Int32>::min()))
    return std::numeric_limits<Int32>::min();
  if (number >= static_cast<Float64>(std::numeric_limits<Int32>::max()))
    return std::numeric_limits<Int32>::max();
  return static_cast<Int32>(number);
}

Bool IsNumberArray(Int32 kind) {
  return kind != XML_VALUE_NONE && kind != XML_VALUE_NUMBER && kind != XML_VALUE_TEXT &&
         kind != XML_VALUE_TEXT_TABLE;
}

// The first three numbers of an array that has 3 rows, or no columns and at least three numbers.
Bool ReadVector(const XmlParam& record, Vector& v) {
  if (!IsNumberArray(record.valueKind) || record.items == nullptr) return false;
  if (record.rows < 0 || record.columns < 0) return false;
  const Bool threeRows = record.rows == 3;
  const Bool plainList = record.columns == 0 && record.rows >= 3;
  if (!threeRows && !plainList) return false;
  v = Vector(record.items[0].number, record.items[1].number, record.items[2].number);
  return true;
}

}  // namespace

XmlValueGetter::XmlValueGetter(XmlMapper* m, Float64 scale, const Filename& folder)
    : mapper(m), unitScale(scale), textureFolder(folder) {}

Int32 XmlValueGetter::GetXmlValue(Int32 typeCode, const XmlParam& record, GeData& value) const {
  if (IsEnumType(typeCode)) {
    if (record.valueKind == XML_VALUE_TEXT) {
      value = GeData(XmlRecordText(record.textValue));
      return 1;
    }
  } else if (typeCode <= XML_TYPE_SHADER_LIST_FIRST - 1) {
    if (GetXmlValueTyped(typeCode, record, value) == 1) return 1;
  } else if (record.valueKind == XML_VALUE_TEXT) {
    // A shader list: an empty text is set, but is no value.
    const String text = XmlRecordText(record.textValue);
    value = GeData(text);
    if (text.IsPopulated()) return 1;
  }
  ConsolePrint("Warning: Not found GetXmlValue: '%s'\n",
               XmlRecordText(record.fullName).GetUtf8().c_str());
  return 0;
}

Int32 XmlValueGetter::GetXmlValueTyped(Int32 typeCode, const XmlParam& record,
                                       GeData& value) const {
  if (typeCode < XML_TYPE_SWITCH || typeCode > XML_TYPE_FILE) return 0;

  if (typeCode <= XML_TYPE_ANGLE) {
    if (record.valueKind != XML_VALUE_NUMBER) return 0;
    const Float64 number = record.numberValue;
    switch (typeCode) {
      case 1:
      case 2: value = GeData(TruncateToInt32(number)); break;
      case XML_TYPE_LENGTH: value = GeData(number * unitScale); break;
      case XML_TYPE_ANGLE: value = GeData(number * XML_DEGREES_TO_RADIANS); break;
      default: value = GeData(number); break;
    }
    return 1;
  }

  if (typeCode < XML_TYPE_FILE) {
    Vector v;
    if (!ReadVector(record, v)) return 0;
    if (typeCode == XML_TYPE_ANGLE_VECTOR)
      v = v * XML_DEGREES_TO_RADIANS;
    else if (typeCode == XML_TYPE_LENGTH_VECTOR)
      v = v * unitScale;
    value = GeData(v);
    return 1;
  }

  if (record.valueKind != XML_VALUE_TEXT) return 0;
  const String text = XmlRecordText(record.textValue);
  const String fullName = XmlRecordText(record.fullName);
  if (StringsEqual(fullName, String(XML_IMAGE_FILE_PARAM)) ||
      StringsEqual(fullName, String(XML_PHOTOMETRIC_FILE_PARAM))) {
    value = GeData(textureFolder + Filename(text));
  } else {
    ConsolePrint("Warning: String value set: '%s' '%s'\n", fullName.GetUtf8().c_str(),
                 text.GetUtf8().c_str());
    value = GeData(text);
  }
  return 1;
}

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
  return typeCode >= XML_TYPE_ENUM_FIRST && typeCode <= XML_TYPE_ENUM_LAST;
}

Bool XmlValueGetter::IsShaderListType(Int32 typeCode) {
  return typeCode >= XML_TYPE_SHADER_LIST_FIRST;
}

Bool XmlValueGetter::IsOwnParamId(Int32 shaderId) {
  return shaderId >= OWN_PARAM_SHADER_FIRST && shaderId <= OWN_PARAM_SHADER_LAST;
}

Bool XmlValueGetter::IsFileParameter(const String& name, const LightParam& param) {
  return param.typeCode == XML_TYPE_FILE && StringsEqual(name, String("FILE"));
}
