// The parameter maps: creation of their entries, lookups with their console lines, and the
// adjustments of stored defaults.
#include "VORPA_import_XmlMap.h"

#include "krato_Console.h"

namespace {

// The map set a creation operation works on: the given name, or the default map set.
const char* MapSetName(const char* mapSet) {
  // A null map-set name selects kXmlDefaultMapSet, so every creation call without a name fills the
  // "ALL" set that all lookups use.
  return mapSet ? mapSet : kXmlDefaultMapSet;
}

// Creates the map-set entry of a top-level map under the upper-cased name. An existing entry prints
// the duplicate line and is answered only when keepExisting is set.
template <class V>
typename krato_Map<String, V>::Node* CreateMapSet(krato_Map<String, V>& map, const char* mapSet,
                                                  const char* duplicateFormat,
                                                  const char* fatalFormat, Bool keepExisting) {
  const char* setName = MapSetName(mapSet);
  // Only the key is upper-cased; the console lines print setName as the caller spelled it.
  const String key = StringFromUtf8(setName).ToUpper();
  if (auto* existing = map.Find(key)) {
    ConsolePrint(duplicateFormat, setName);
    // The duplicate line prints in both cases; only CreateLightChannelMap passes keepExisting, so
    // a second call for the same set adds to the existing channel table, while the other maps
    // answer null.
    return keepExisting ? existing : nullptr;
  }
  Bool created = false;
  // Find has just missed, so a null node here can only mean the insert itself failed.
  auto* node = map.FindOrInsert(key, created);
  if (!node) ConsolePrint(fatalFormat, setName);
  return node;
}

// A new entry under key. A key that is already there (or no memory) prints the duplicate line with
// the name as the caller gave it; the new entry must then be found under its key.
template <class K, class V>
V* InsertNewEntry(krato_Map<K, V>& map, const K& key, const String& name,
                  const char* duplicateFormat, const char* missingFormat) {
  Bool created = false;
  auto* node = map.FindOrInsert(key, created);
  // A false created means the key was already there; the existing entry is left untouched and the
  // caller gets null.
  if (!node || !created) {
    ConsolePrint(duplicateFormat, name.GetUtf8().c_str());
    return nullptr;
  }
  node = map.Find(key);
  if (!node) {
    ConsolePrint(missingFormat, name.GetUtf8().c_str());
    return nullptr;
  }
  return &node->value;
}

// A channel or shader parameter under the upper-cased name, with its id, type code and default.
[[nodiscard]] Bool AddParamEntry(ParamMap& params, const String& name, Int32 c4dId, Int32 typeCode,
                                 const GeData& defaultValue, const char* duplicateFormat,
                                 const char* missingFormat) {
  // The key is upper-cased for storage, but the unchanged name goes to the console lines so they
  // show the caller's spelling.
  LightParam* entry = InsertNewEntry(params, name.ToUpper(), name, duplicateFormat, missingFormat);
  if (!entry) return false;
  entry->c4dId = c4dId;
  entry->typeCode = typeCode;
  entry->defaultValue = defaultValue;
  return true;
}

const ShaderParam* FindParam(const ParamMap& params, const String& name) {
  // The name is upper-cased to match the stored keys; a miss returns null without a console line,
  // unlike the mapper's other lookups.
  const auto* node = params.Find(name.ToUpper());
  return node ? &node->value : nullptr;
}

}  // namespace

MapSetEntry::MapSetEntry(const String& setName) : name(setName) {
  // Only a name with exactly two parts sets major and minor; any other count leaves both at 0,
  // with the name still kept.
  const IntVector parts = SplitStringToInts(setName, String("_"));
  if (parts.GetCount() == 2) {
    major = parts[0];
    minor = parts[1];
  }
}

XmlMapper::XmlMapper(Float64 scale) : unitScale(scale) {
  static const char* const kDashes = "-------------------------------------------\n";
  ConsolePrint("%s", kDashes);
  ConsolePrint("       Xml Mapper\n");
  ConsolePrint("%s", kDashes);
  ConsolePrint("\n");
  // BuildDefaultMap must come after BuildShaderMap, because CreateDefaultValues resolves its
  // shader through FindShaderById and would otherwise find no id table.
  BuildEnumMap();
  BuildLightChannelMap();
  BuildShaderMap();
  BuildDefaultMap();
}

XmlMapper::~XmlMapper() {
  // The id tables hold only pointers, so clearing shaderMapsInt frees no ShaderMap;
  // shaderMapOwner, the last-declared member, is destroyed after this body and frees the records
  // through the name tables.
  defaultMap.Clear();
  shaderMapsInt.Clear();
  lightChannelMap.Clear();
  enumMap.Clear();
}

XmlMapper::ShaderMapOwner::~ShaderMapOwner() {
  // Every ShaderMap record is in exactly one name table; the id tables only refer to them.
  for (auto& set : byName)
    for (auto& shader : set.value) DeleteObj(shader.value);
  // The pointers are freed before the clear, so the name tables hold no freed record once this
  // returns.
  byName.Clear();
}

// ---- creation ----

EnumTable* XmlMapper::CreateEnumMap(const char* mapSet) {
  auto* node = CreateMapSet(enumMap, mapSet, "Error: Duplicated EnumMap: %s\n",
                            "Fatal: in EnumMap creation: %s\n", false);
  return node ? &node->value : nullptr;
}

EnumValueMap* XmlMapper::CreateEnumValueMap(EnumTable* table, Int32 enumId) {
  if (!table) return nullptr;
  // Unlike CreateEnumMap, a duplicate enum id still returns the existing value map, so later
  // AddEnumValue calls extend it.
  if (auto* existing = table->Find(enumId)) {
    ConsolePrint("Error: Duplicated EnumValueMap: %d\n", enumId);
    return &existing->value;
  }
  Bool created = false;
  auto* node = table->FindOrInsert(enumId, created);
  if (!node) {
    ConsolePrint("Fatal: in EnumValueMap creation: %d\n", enumId);
    return nullptr;
  }
  return &node->value;
}

Bool XmlMapper::AddEnumValue(EnumValueMap* values, const String& name, Int32 value) {
  if (!values) return false;
  EnumValue* entry =
      InsertNewEntry(*values, name.ToUpper(), name, "Error: Duplicated EnumValue: %s\n",
                     "Fatal: Missing EnumValue: %s\n");
  if (!entry) return false;
  entry->value = value;
  // A name with blanks also answers without them ("Linear Knot" as LINEARKNOT).
  if (StringContains(name, String(" "))) AddEnumValue(values, RemoveWhitespace(name), value);
  return true;
}

LightChannelTable* XmlMapper::CreateLightChannelMap(const char* mapSet) {
  auto* node = CreateMapSet(lightChannelMap, mapSet, "Error: Duplicated LightChannelMap: %s\n",
                            "Fatal: in LightChannelMap creation: %s\n", true);
  return node ? &node->value : nullptr;
}

LightChannel* XmlMapper::CreateLightChannel(LightChannelTable* table, const String& name) {
  if (!table) return nullptr;
  const String key = name.ToUpper();
  // A duplicate channel name prints the error but returns the existing channel, so its parameters
  // can still be added.
  if (auto* existing = table->Find(key)) {
    ConsolePrint("Error: Duplicated LightChannel: %s\n", name.GetUtf8().c_str());
    return &existing->value;
  }
  // Set stores a copy whose name is already the upper-case key, so LightChannel::name always
  // equals its table key.
  LightChannel fresh;
  fresh.name = key;
  auto* node = table->Set(key, fresh);
  if (!node) {
    ConsolePrint("Fatal: in LightChannel creation: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  return &node->value;
}

Bool XmlMapper::AddLightParam(LightChannel* channel, const String& name, Int32 c4dId,
                              Int32 typeCode, GeData& defaultValue) {
  if (!channel) return false;
  // An empty default skips both adjustments. Example: type code 4 with a real default of 2.0 and a
  // unit scale of 100 is stored as 200.0.
  if (!defaultValue.IsEmpty()) {
    UpperCaseStringDefault(defaultValue);
    ScaleDefault(name, typeCode, defaultValue);
  }
  return AddParamEntry(channel->params, name, c4dId, typeCode, defaultValue,
                       "Error: Duplicated LightParam: %s\n", "Fatal: Missing LightParam: %s\n");
}

ShaderMapTables XmlMapper::CreateShaderMaps(const char* mapSet) {
  ShaderMapTables tables;
  // The two tables are created independently, so one may be null while the other exists;
  // CreateShaderMap refuses if either is missing.
  if (auto* node = CreateMapSet(shaderMapsInt, mapSet, "Error: Duplicated ShaderMap: %s\n",
                                "Fatal: in ShaderMap creation: %s\n", false))
    tables.byId = &node->value;
  if (auto* node = CreateMapSet(shaderMapsStr, mapSet, "Error: Duplicated ShaderMap: %s\n",
                                "Fatal: in ShaderMap creation: %s\n", false))
    tables.byName = &node->value;
  return tables;
}

ShaderMap* XmlMapper::CreateShaderMap(const ShaderMapTables& tables, const String& name,
                                      Int32 shaderId, Int32 parentId, Int32 thirdValue) {
  if (!tables.byId) {
    ConsolePrint("Fatal: Missing ShaderMapsInt:\n");
    return nullptr;
  }
  if (!tables.byName) {
    ConsolePrint("Fatal: Missing ShaderMapsStr:\n");
    return nullptr;
  }
  const String key = name.ToUpper();
  // The duplicate name is checked before allocating, so a refused name allocates nothing.
  if (tables.byName->Find(key)) {
    ConsolePrint("Error: Duplicated ShaderMapInt: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  ShaderMap* shader = NewObjClear<ShaderMap>();
  if (!shader) {
    krato_NoteRefusedAllocation();  // the table lacks the record: the import cannot be whole
    ConsolePrint("Fatal: Cannot allocate ShaderMap: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  shader->name = key;
  shader->shaderId = shaderId;
  shader->parentId = parentId;
  shader->thirdValue = thirdValue;

  Bool created = false;
  // The name is known to be absent here, so a null node means the insert failed.
  auto* byName = tables.byName->FindOrInsert(key, created);
  if (!byName) {
    // Not referred to by any table: freed here.
    DeleteObj(shader);
    ConsolePrint("Fatal: in ShaderMapStr creation: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  // From here on, the name table owns the record, so a failure at the id table below leaves it to
  // be freed by shaderMapOwner.
  byName->value = shader;
  // An id that is already taken now refers to the new shader; the older one keeps its name entry.
  auto* byId = tables.byId->FindOrInsert(shaderId, created);
  if (!byId) {
    ConsolePrint("Fatal: in ShaderMapInt creation: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  byId->value = shader;
  return shader;
}

Bool XmlMapper::AddShaderParam(ShaderMap* shader, const String& name, Int32 c4dId, Int32 typeCode,
                               GeData& defaultValue) {
  if (!shader) return false;
  if (!defaultValue.IsEmpty()) {
    UpperCaseStringDefault(defaultValue);
    ScaleDefault(name, typeCode, defaultValue);
  }
  return AddParamEntry(shader->ownParams, name, c4dId, typeCode, defaultValue,
                       "Error: Duplicated ShaderParam: %s\n", "Fatal: Missing ShaderParam: %s\n");
}

Bool XmlMapper::AddShaderParam(ShaderMap* shader, const String& name, Int32 c4dId, Int32 typeCode) {
  GeData none;
  // An empty GeData skips the upper-casing and scaling in the overload, so the parameter has no
  // default.
  return AddShaderParam(shader, name, c4dId, typeCode, none);
}

DefaultMapEntry* XmlMapper::CreateDefaultMap(const char* mapSet) {
  // The node is returned rather than its value because CreateDefaultValues needs entry->key, the
  // upper-cased map-set name, to resolve the shader id.
  return CreateMapSet(defaultMap, mapSet, "Error: Duplicated DefaultMap: %s\n",
                      "Fatal: in DefaultMap creation: %s\n", false);
}

DefaultValues* XmlMapper::CreateDefaultValues(DefaultMapEntry* entry, const String& name,
                                              Int32 shaderId) {
  if (!entry) {
    ConsolePrint("Error: Missing DefaultMap:\n");
    return nullptr;
  }
  const String key = name.ToUpper();
  // A duplicate set name returns the existing set unchanged, keeping its first shaderId and
  // shader.
  if (auto* existing = entry->value.Find(key)) {
    ConsolePrint("Error: Duplicated DefaultValues: %s\n", name.GetUtf8().c_str());
    return &existing->value;
  }
  Bool created = false;
  auto* node = entry->value.FindOrInsert(key, created);
  if (!node) {
    ConsolePrint("Fatal: in DefaultValues creation: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  node->value.shaderId = shaderId;
  // A shader id missing from the id table leaves shader null after FindShaderById's console line;
  // AddDefaultParam then refuses every parameter of this set.
  node->value.shader = FindShaderById(entry->key, shaderId);
  return &node->value;
}

Bool XmlMapper::AddDefaultParam(DefaultValues* set, const String& name, GeData& value) {
  if (!set) return false;
  // Sets whose shader was not found, or whose shader id is below 1, take no parameters.
  if (!set->shader || set->shader->shaderId < 1) {
    ConsolePrint("Error: Cannot found ShaderRoot: %s\n", name.GetUtf8().c_str());
    return false;
  }
  const String key = name.ToUpper();
  // Only the shader's own parameters are searched; a parameter that exists only on an ancestor is
  // refused.
  const auto* param = set->shader->ownParams.Find(key);
  if (!param || param->value.c4dId < 0) {
    ConsolePrint("Error: Cannot found DefaultParam c4dId: %s\n", name.GetUtf8().c_str());
    return false;
  }
  UpperCaseStringDefault(value);
  // Scaling uses the shader parameter's type code, so a default for a length parameter is
  // multiplied by the unit scale just as a table default would be.
  ScaleDefault(key, param->value.typeCode, value);
  DefaultParam entry;
  entry.name = key;
  entry.c4dId = param->value.c4dId;
  entry.typeCode = param->value.typeCode;
  entry.value = value;
  // The parameter is appended without a duplicate check, so the same name added twice appears
  // twice in params, in order.
  return set->params.Append(entry);
}

// ---- lookups ----

const EnumValue* XmlMapper::FindEnumValue(const String& mapSet, Int32 enumId,
                                          const String& name) const {
  // The map-set name is looked up exactly as given; only the value name is upper-cased.
  const auto* set = enumMap.Find(mapSet);
  if (!set) {
    ConsolePrint("Fatal: Missing EnumMap: %s\n", mapSet.GetUtf8().c_str());
    return nullptr;
  }
  const auto* values = set->value.Find(enumId);
  // A missing enum id and a missing value name produce the same console line.
  const auto* entry = values ? values->value.Find(name.ToUpper()) : nullptr;
  if (!entry) {
    ConsolePrint("Error: Cannot find Channel Enum: %d %s\n", enumId, name.GetUtf8().c_str());
    return nullptr;
  }
  return &entry->value;
}

const LightChannel* XmlMapper::FindLightChannel(const String& mapSet, const String& channel) const {
  const auto* set = lightChannelMap.Find(mapSet);
  if (!set) {
    ConsolePrint("Fatal: Missing LightChannelMap: %s\n", mapSet.GetUtf8().c_str());
    return nullptr;
  }
  // The channel name is not upper-cased here, so callers must pass the stored upper-case key, such
  // as GEN.
  const auto* entry = set->value.Find(channel);
  if (!entry) {
    ConsolePrint("Error: Cannot find LightChannel: %s\n", channel.GetUtf8().c_str());
    return nullptr;
  }
  return &entry->value;
}

const LightParam* XmlMapper::FindLightParam(const String& mapSet, const String& channel,
                                            const String& param) const {
  const auto* set = lightChannelMap.Find(mapSet);
  if (!set) {
    ConsolePrint("Fatal: Missing LightChannelMap:\n");
    return nullptr;
  }
  const auto* channelEntry = set->value.Find(channel);
  if (!channelEntry) {
    ConsolePrint("Error: Cannot find LightChannel: %s\n", channel.GetUtf8().c_str());
    return nullptr;
  }
  // The parameter name, like the channel name, must already be upper case.
  const auto* entry = channelEntry->value.params.Find(param);
  if (!entry) {
    ConsolePrint("Error: Cannot find LightParam: %s\n", param.GetUtf8().c_str());
    return nullptr;
  }
  return &entry->value;
}

const ShaderMap* XmlMapper::FindShaderByName(const String& mapSet, const String& name) const {
  const auto* set = shaderMapsStr.Find(mapSet);
  if (!set) {
    ConsolePrint("Fatal: Missing ShaderMapStr: %s\n", mapSet.GetUtf8().c_str());
    return nullptr;
  }
  // The shader name is upper-cased to match CreateShaderMap's keys.
  const auto* entry = set->value.Find(name.ToUpper());
  if (!entry) {
    ConsolePrint("Error: Cannot find Shader ID: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  return entry->value;
}

const ShaderMap* XmlMapper::FindShaderById(const String& mapSet, Int32 shaderId) const {
  const auto* set = shaderMapsInt.Find(mapSet);
  if (!set) {
    ConsolePrint("Fatal: Missing ShaderMapInt: %s\n", mapSet.GetUtf8().c_str());
    return nullptr;
  }
  // When two shaders share an id, this returns the one created last, because CreateShaderMap
  // overwrites the id entry.
  const auto* entry = set->value.Find(shaderId);
  if (!entry) {
    ConsolePrint("Error: Cannot find Shader ID: %d\n", shaderId);
    return nullptr;
  }
  return entry->value;
}

const ShaderParam* XmlMapper::FindShaderParam(const ShaderMap& shader, const String& name) {
  return FindParam(shader.ownParams, name);
}

const ShaderParam* XmlMapper::FindInheritedShaderParam(const ShaderMap& shader,
                                                       const String& name) {
  return FindParam(shader.inheritedParams, name);
}

const DefaultValues* XmlMapper::FindDefaultValues(const String& mapSet, const String& name) const {
  const auto* set = defaultMap.Find(mapSet);
  if (!set) {
    ConsolePrint("Fatal: Missing DefaultMap: %s\n", mapSet.GetUtf8().c_str());
    return nullptr;
  }
  const auto* entry = set->value.Find(name.ToUpper());
  if (!entry) {
    ConsolePrint("Error: Cannot find Default: %s\n", name.GetUtf8().c_str());
    return nullptr;
  }
  return &entry->value;
}

// ---- default adjustments ----

void XmlMapper::ScaleDefault(const String& name, Int32 typeCode, GeData& value) const {
  // Only type codes 4 and 11 are scaled; every other type code passes through unchanged and
  // silently.
  if (typeCode == kXmlTypeLength) {
    if (value.GetType() == DA_REAL)
      value.SetFloat(value.GetFloat() * unitScale);
    else
      ConsolePrint("Warning: wrong default type: %s\n", name.GetUtf8().c_str());
  } else if (typeCode == kXmlTypeLengthVector) {
    // Each component is multiplied by the same factor; for example, (1, 2, 3) with scale 10
    // becomes (10, 20, 30).
    if (value.GetType() == DA_VECTOR)
      value.SetVector(value.GetVector() * unitScale);
    else
      ConsolePrint("Warning: wrong default type: %s\n", name.GetUtf8().c_str());
  }
}

void XmlMapper::UpperCaseStringDefault(GeData& value) {
  // Values of other kinds are left as they are, so it is safe to call on any default.
  if (value.GetType() == DA_STRING) value.SetString(value.GetString().ToUpper());
}
