// The parameter maps: the module's built-in knowledge of how the parameter records of a light become
// host light parameters and shaders.
//
// One XmlMapper per import holds five maps, each keyed first by a map-set name (only "ALL" exists):
//   enumMap          map set -> enum id -> value name -> EnumValue
//   lightChannelMap  map set -> channel name -> LightChannel (its parameters by name)
//   shaderMapsInt    map set -> shader id -> ShaderMap (shared with shaderMapsStr)
//   shaderMapsStr    map set -> shader name -> ShaderMap
//   defaultMap       map set -> default-set name -> DefaultValues
// The constructor prints the banner and fills every map from the built-in tables; afterwards the maps
// are only read. The creation operations store their names as upper-cased keys; each lookup says
// which of its keys it upper-cases (map-set names never). Every failure is one console line and a
// false or null result; nothing here stops an import.
#pragma once

#include "c4d.h"
#include "krato_Map.h"
#include "krato_Vector.h"

// The one map set of the built-in tables, and the one every import looks up.
constexpr const char* kXmlDefaultMapSet = "ALL";

// Value type codes of a map entry: what a raw record value becomes (see XmlValueGetter).
constexpr Int32 kXmlTypeSwitch = 1;         // Int32 switch
constexpr Int32 kXmlTypeLength = 4;         // Float times the unit scale
constexpr Int32 kXmlTypeAngle = 7;          // Float, degrees to radians
constexpr Int32 kXmlTypeAngleVector = 9;    // Vector, degrees to radians
constexpr Int32 kXmlTypeLengthVector = 11;  // Vector times the unit scale
constexpr Int32 kXmlTypeFile = 13;          // file name or text
constexpr Int32 kXmlTypeEnumFirst = 101;    // 101 .. 999: enum value name, the code is the enum id
constexpr Int32 kXmlTypeEnumLast = 999;
constexpr Int32 kXmlTypeShaderListFirst = 1001;  // from 1001: comma-separated shader keys

// The map-set handle of the lookups' callers: a name made of two decimal numbers joined by "_" also
// gives them as major and minor.
struct MapSetEntry {
  MapSetEntry() = default;
  explicit MapSetEntry(const String& setName);

  Int32 major = 0;
  Int32 minor = 0;
  String name;
};

struct EnumValue {
  Int32 value = -1;
};

// One parameter of a light channel or shader (the channel tree's TreeParam has the same shape).
struct LightParam {
  LightParam() = default;
  // A parameter holding the value as its default and as its value.
  LightParam(Int32 id, Int32 type, const GeData& data)
      : c4dId(id), typeCode(type), defaultValue(data), value(data) {}

  Int32 c4dId = -1;  // host parameter id; 0 when the parameter has none
  Int32 typeCode = 0;
  GeData defaultValue;
  GeData value;       // empty in the mapper's entries
  Int32 ownerId = 0;  // the ancestor shader's id of an inherited parameter in the channel tree
};
using ShaderParam = LightParam;
using ParamMap = krato_Map<String, LightParam>;

struct LightChannel {
  String name;      // the stored, upper-case key: GEN, DET ...
  ParamMap params;  // by upper-cased parameter name
};

struct ShaderMap {
  String name;  // upper case
  Int32 shaderId = 0;
  Int32 parentId = 0;  // no parent when 0
  Int32 thirdValue = 0;
  ParamMap ownParams;
  ParamMap inheritedParams;  // empty in the mapper; filled in the channel tree's copies
};

struct DefaultParam {
  String name;  // upper case
  Int32 c4dId = 0;
  Int32 typeCode = 0;
  GeData value;
};

// A named default parameter set standing in for a shader that the file does not describe.
struct DefaultValues {
  Int32 shaderId = 0;
  krato_Vector<DefaultParam> params;  // in the order added
  const ShaderMap* shader = nullptr;  // the ShaderMap of shaderId (not owned); null when missing
};

using EnumValueMap = krato_Map<String, EnumValue>;
using EnumTable = krato_Map<Int32, EnumValueMap>;
using LightChannelTable = krato_Map<String, LightChannel>;
using ShaderIdTable = krato_Map<Int32, ShaderMap*>;
using ShaderNameTable = krato_Map<String, ShaderMap*>;
using DefaultSetTable = krato_Map<String, DefaultValues>;
using DefaultMapEntry = krato_Map<String, DefaultSetTable>::Node;

// The two shader tables of one map set; either may be null.
struct ShaderMapTables {
  ShaderNameTable* byName = nullptr;
  ShaderIdTable* byId = nullptr;
};

class XmlMapper {
 public:
  explicit XmlMapper(Float64 unitScale);
  ~XmlMapper();
  XmlMapper(const XmlMapper&) = delete;
  XmlMapper& operator=(const XmlMapper&) = delete;

  // ---- creation; a null map-set name means kXmlDefaultMapSet ----
  EnumTable* CreateEnumMap(const char* mapSet);
  EnumValueMap* CreateEnumValueMap(EnumTable* table, Int32 enumId);
  Bool AddEnumValue(EnumValueMap* values, const String& name, Int32 value);
  LightChannelTable* CreateLightChannelMap(const char* mapSet);
  LightChannel* CreateLightChannel(LightChannelTable* table, const String& name);
  // The default is upper-cased when it is a String and scaled by type code, in place.
  Bool AddLightParam(LightChannel* channel, const String& name, Int32 c4dId, Int32 typeCode,
                     GeData& defaultValue);
  ShaderMapTables CreateShaderMaps(const char* mapSet);
  ShaderMap* CreateShaderMap(const ShaderMapTables& tables, const String& name, Int32 shaderId,
                             Int32 parentId, Int32 thirdValue);
  Bool AddShaderParam(ShaderMap* shader, const String& name, Int32 c4dId, Int32 typeCode,
                      GeData& defaultValue);
  Bool AddShaderParam(ShaderMap* shader, const String& name, Int32 c4dId, Int32 typeCode);
  DefaultMapEntry* CreateDefaultMap(const char* mapSet);
  DefaultValues* CreateDefaultValues(DefaultMapEntry* entry, const String& name, Int32 shaderId);
  Bool AddDefaultParam(DefaultValues* set, const String& name, GeData& value);

  // ---- lookups; the results stay valid while the mapper lives ----
  const EnumValue* FindEnumValue(const String& mapSet, Int32 enumId, const String& name) const;
  const LightChannel* FindLightChannel(const String& mapSet, const String& channel) const;
  const LightParam* FindLightParam(const String& mapSet, const String& channel,
                                   const String& param) const;
  const ShaderMap* FindShaderByName(const String& mapSet, const String& name) const;
  const ShaderMap* FindShaderById(const String& mapSet, Int32 shaderId) const;
  // In the shader's own or inherited parameters, by the upper-cased name; silent when missing.
  static const ShaderParam* FindShaderParam(const ShaderMap& shader, const String& name);
  static const ShaderParam* FindInheritedShaderParam(const ShaderMap& shader, const String& name);
  const DefaultValues* FindDefaultValues(const String& mapSet, const String& name) const;

  // ---- default adjustments ----
  // Type code 4 scales a Float, type code 11 each component of a Vector, by the unit scale; a value
  // of another kind under those codes is left alone with a warning.
  void ScaleDefault(const String& name, Int32 typeCode, GeData& value) const;
  static void UpperCaseStringDefault(GeData& value);

  Float64 GetUnitScale() const { return unitScale; }
  // The five maps, for reading.
  const krato_Map<String, EnumTable>& GetEnumMap() const { return enumMap; }
  const krato_Map<String, LightChannelTable>& GetLightChannelMap() const { return lightChannelMap; }
  const krato_Map<String, ShaderIdTable>& GetShaderMapsInt() const { return shaderMapsInt; }
  const krato_Map<String, ShaderNameTable>& GetShaderMapsStr() const { return shaderMapsStr; }
  const krato_Map<String, DefaultSetTable>& GetDefaultMap() const { return defaultMap; }

  // ---- the built-in tables, entered by the constructor in this order ----
  void BuildEnumMap();
  void BuildLightChannelMap();
  void BuildShaderMap();
  void BuildDefaultMap();

 private:
  krato_Map<String, EnumTable> enumMap;
  krato_Map<String, LightChannelTable> lightChannelMap;
  krato_Map<String, ShaderIdTable> shaderMapsInt;
  krato_Map<String, ShaderNameTable> shaderMapsStr;
  krato_Map<String, DefaultSetTable> defaultMap;
  Float64 unitScale;
  // Frees the ShaderMap records of the name tables when the mapper goes, also when an allocation
  // refused half way through its construction unwinds it.
  struct ShaderMapOwner {
    krato_Map<String, ShaderNameTable>& byName;
    ~ShaderMapOwner();
  };
  ShaderMapOwner shaderMapOwner{shaderMapsStr};
};

// A String value made from a C text.
GeData MakeStringData(const char* text);
