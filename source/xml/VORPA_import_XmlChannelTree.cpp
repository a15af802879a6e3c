// Building the channel tree of one light from its parameter records and the parameter maps.
#include "VORPA_import_XmlChannelTree.h"

#include <cmath>
#include <utility>

#include "krato_Console.h"
#include "VORPA_import_XmlValue.h"

namespace {

// Appends the record to the list of key, creating the list on first use.
[[nodiscard]] Bool AddToGroup(krato_Map<String, XmlParamPtrList>& map, const String& key,
                              XmlParam* record) {
  // FindOrInsert makes an empty list for a new key; a refused insert or append is logged with the
  // record's group name and answers false.
  Bool created = false;
  auto* node = map.FindOrInsert(key, created);
  if (!node || !node->value.Append(record)) {
    ConsolePrint("Error: Cannot get channel node: %s\n",
                 XmlRecordText(record->groupName).GetUtf8().c_str());
    return false;
  }
  return true;
}

// False for a real or vector value with a component that is not a finite number.
Bool IsFiniteValue(const GeData& value) {
  // Values that are neither real nor vector count as finite; a NaN or infinity in any vector
  // component gives false.
  if (value.GetType() == DA_REAL) return std::isfinite(value.GetFloat());
  if (value.GetType() == DA_VECTOR) {
    const Vector v = value.GetVector();
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  }
  return true;
}

}  // namespace

ChannelTreeBuilder::ChannelTreeBuilder(XmlValueGetter* getter, XmlParamGroups* recordGroups)
    : valueGetter(getter), groups(recordGroups) {}

Bool ChannelTreeBuilder::AddByGroupName(XmlParam* record) {
  // A record with an empty group name is logged and left out of every group.
  const String key = XmlRecordText(record->groupName);
  if (key.IsEmpty()) {
    ConsolePrint("Error: Group Name is empty: %s\n",
                 XmlRecordText(record->fullName).GetUtf8().c_str());
    return false;
  }
  return AddToGroup(groups->byGroupName, key, record);
}

Bool ChannelTreeBuilder::AddByInstanceId(XmlParam* record) {
  // The key is the decimal text of shaderInstanceId, e.g. 17 gives "17", the same form
  // AddShaderToTree looks up after splitting a comma list.
  return AddToGroup(groups->byInstanceId,
                    String::IntToString(static_cast<Int64>(record->shaderInstanceId)), record);
}

void ChannelTreeBuilder::ConvertRecord(Int32 typeCode, const XmlParam& record, GeData& value) {
  valueGetter->GetXmlValue(typeCode, record, value);
  // A non-finite result is logged and replaced by an empty value, which CheckTreeParam later turns
  // into the default.
  if (IsFiniteValue(value)) return;
  ConsolePrint("Warning: Light '%s': %s is not a finite number, its default is kept\n",
               lightName.GetUtf8().c_str(), XmlRecordText(record.name).GetUtf8().c_str());
  value = GeData();
}

void ChannelTreeBuilder::AddToDefaultTree(ChannelTree& tree, const String& groupName) {
  // A channel the mapper does not know adds nothing; a known one overwrites any existing node's
  // name and parameters with the mapper's copy.
  const LightChannel* channel = valueGetter->GetMapper()->FindLightChannel(mapSetName, groupName);
  if (!channel) return;
  Bool created = false;
  auto* node = tree.channels.FindOrInsert(groupName, created);
  if (!node) {
    ConsolePrint("Fatal: Create VorChannel in AddToDefaultTree: %s\n", groupName.GetUtf8().c_str());
    return;
  }
  node->value.name = channel->name;
  node->value.params = channel->params;
}

void ChannelTreeBuilder::FillChannel(ChannelTree& tree, VorChannel& channel) {
  const XmlMapper& mapper = *valueGetter->GetMapper();
  // A missing record group is only logged: the channel's parameters are still checked below, so
  // their defaults apply.
  const auto* group = groups->byGroupName.Find(channel.name);
  if (!group) {
    ConsolePrint("Error: not found Channel in tree: '%s'\n", channel.name.GetUtf8().c_str());
  } else {
    const XmlParamPtrList& records = group->value;
    for (UInt32 i = 0; i < records.GetCount(); ++i) {
      const XmlParam& record = *records[i];
      const String name = XmlRecordText(record.shortName);
      // A record without a usable value leaves the value empty: the default applies.
      GeData value;
      // A name the channel already holds has its value overwritten; otherwise the mapper may add
      // it as a new parameter, and a name unknown to both is skipped.
      if (auto* entry = channel.params.Find(name)) {
        ConvertRecord(entry->value.typeCode, record, value);
        entry->value.value = value;
        continue;
      }
      const LightParam* param = mapper.FindLightParam(mapSetName, channel.name, name);
      if (!param) continue;
      ConvertRecord(param->typeCode, record, value);
      // The added parameter has an empty default, so CheckTreeParam never warns about a type
      // difference for it.
      TreeParam added(param->c4dId, param->typeCode, GeData());
      added.value = value;
      if (!channel.params.Set(name, added))
        ConsolePrint("Error: in XmlParam add to Channel: '%s'-'%s'\n",
                     channel.name.GetUtf8().c_str(), name.GetUtf8().c_str());
    }
  }
  // Every parameter, with or without a record, is checked, which fills defaults and builds the
  // shaders its lists name.
  for (auto& entry : channel.params) CheckTreeParam(tree, entry.key, entry.value, nullptr);
}

void ChannelTreeBuilder::CheckTreeParam(ChannelTree& tree, const String& key, TreeParam& param,
                                        ShaderRoot* /*root*/) {
  // An empty value takes the default; a filename value over a string default is accepted as it is,
  // skipping the type warning and string handling.
  if (param.value.IsEmpty())
    param.value = param.defaultValue;
  else if (param.value.GetType() == DA_FILENAME && param.defaultValue.GetType() == DA_STRING)
    return;

  if (!param.defaultValue.IsEmpty() && param.defaultValue.GetType() != param.value.GetType())
    ConsolePrint("Warning: XmlParam type is different: '%s' %d - %d\n", key.GetUtf8().c_str(),
                 param.defaultValue.GetType(), param.value.GetType());

  // Only string values go on to the enum, shader-list and file checks.
  if (param.value.GetType() != DA_STRING) return;
  const String text = param.value.GetString();

  if (XmlValueGetter::IsEnumType(param.typeCode)) {
    // Only reports an unknown name; the light writer resolves the name to its number.
    valueGetter->GetMapper()->FindEnumValue(mapSetName, param.typeCode, text);
    return;
  }
  if (XmlValueGetter::IsShaderListType(param.typeCode)) {
    if (text.IsEmpty()) return;
    // E.g. "17,23" builds the shaders of keys "17" and "23"; an empty list builds none.
    const StringVector keys = SplitString(text, String(","));
    for (UInt32 i = 0; i < keys.GetCount(); ++i) AddShaderToTree(tree, keys[i]);
    return;
  }
  // File parameters keep their text without a message; any other string is logged.
  if (XmlValueGetter::IsFileParameter(key, param)) return;
  ConsolePrint("Warning: Unknown string value: %s %s\n", key.GetUtf8().c_str(),
               text.GetUtf8().c_str());
}

Bool ChannelTreeBuilder::MayBuildShader(const String& key) {
  Int32 depth = 0;
  // Depth counts the frames still open; a key already among them would be a cycle.
  for (const ShaderKeyFrame* frame = building; frame; frame = frame->outer, ++depth) {
    if (StringsEqual(frame->key, key)) {
      ConsolePrint("Error: Shader key refers to itself: %s\n", key.GetUtf8().c_str());
      return false;
    }
  }
  if (depth >= kXmlMaxShaderDepth) {
    ConsolePrint("Error: Shader keys nested too deep: %s\n", key.GetUtf8().c_str());
    return false;
  }
  if (shaderBuilds >= kXmlMaxShaderBuilds) {
    // Said once; later keys are refused silently.
    if (shaderBuilds == kXmlMaxShaderBuilds) {
      ConsolePrint("Error: Too many shaders in one light: %s\n", key.GetUtf8().c_str());
      ++shaderBuilds;
    }
    return false;
  }
  ++shaderBuilds;
  return true;
}

Bool ChannelTreeBuilder::AddShaderToTree(ChannelTree& tree, const String& key) {
  // Building a key again would give the same root: the work per light stays within its records.
  if (const auto* settled = settledKeys.Find(key)) return settled->value;
  // A key that is already being built higher up would be followed without end.
  if (!MayBuildShader(key)) return false;
  // The frame lives on this stack; every path below restores building before returning, so no
  // pointer to it outlives the call.
  const ShaderKeyFrame frame{key, building};
  building = &frame;

  ShaderRoot root;
  Int32 inheritedCount = 0;
  Bool filled = false;
  // Records grouped under the key fill the shader; without them the key is taken as the name of a
  // default set.
  if (const auto* group = groups->byInstanceId.Find(key))
    filled = FillFromRecords(root, key, group->value, inheritedCount);
  else
    filled = FillFromDefaults(root, key);

  if (filled) {
    // With no inherited record value set, the inherited parameters are dropped, so only own
    // parameters remain.
    if (inheritedCount == 0) {
      root.inheritedParams.Clear();
    } else {
      for (auto& entry : root.inheritedParams) CheckTreeParam(tree, entry.key, entry.value, &root);
    }
    // Nested shader lists (gradient knots) are built here, before this shader is stored.
    for (auto& entry : root.ownParams) CheckTreeParam(tree, entry.key, entry.value, &root);
  }
  building = frame.outer;
  // A failed fill or store is cached as false too, so a key named again answers at once without
  // rebuilding or logging again.
  const Bool stored = filled && StoreShaderRoot(tree, key, root);
  settledKeys.Set(key, stored);
  return stored;
}

Bool ChannelTreeBuilder::StoreShaderRoot(ChannelTree& tree, const String& key, ShaderRoot& root) {
  Bool created = false;
  auto* node = tree.shaderRoots.FindOrInsert(key, created);
  if (!node) {
    ConsolePrint("Fatal: In AddShaderToTree: %s\n", key.GetUtf8().c_str());
    return false;
  }
  // An existing root under the same key is replaced, and root is moved from and not used again by
  // the caller.
  node->value = std::move(root);
  return true;
}

Bool ChannelTreeBuilder::FillFromRecords(ShaderRoot& root, const String& key,
                                         const XmlParamPtrList& records, Int32& inheritedCount) {
  if (records.GetCount() == 0) {
    ConsolePrint("Fatal: ArchiCAD shader param size is null: %s\n", key.GetUtf8().c_str());
    return false;
  }
  // The shader is chosen by the first record's group name; the root starts as a copy of its map
  // with the parents' parameters added.
  const ShaderMap* shader =
      valueGetter->GetMapper()->FindShaderByName(mapSetName, XmlRecordText(records[0]->groupName));
  if (!shader) return false;
  root = *shader;
  AddParentParams(root, root.parentId);

  for (UInt32 i = 0; i < records.GetCount(); ++i) {
    const XmlParam& record = *records[i];
    const String name = XmlRecordText(record.shortName);
    GeData value;
    // Own parameters are matched first; inheritedCount counts only inherited parameters that
    // existed and received a value, so a repeated name counts again.
    if (const ShaderParam* own = XmlMapper::FindShaderParam(root, name)) {
      const Int32 c4dId = own->c4dId;
      const Int32 typeCode = own->typeCode;
      ConvertRecord(typeCode, record, value);
      if (auto* entry = root.ownParams.Find(name)) {
        entry->value.value = value;
      } else if (!root.ownParams.Set(name, TreeParam(c4dId, typeCode, value))) {
        ConsolePrint("Error: in AddShaderToTree: '%s'-'%s'\n", key.GetUtf8().c_str(),
                     name.GetUtf8().c_str());
      }
    } else if (const ShaderParam* inherited = XmlMapper::FindInheritedShaderParam(root, name)) {
      ConvertRecord(inherited->typeCode, record, value);
      if (auto* entry = root.inheritedParams.Find(name)) {
        entry->value.value = value;
        ++inheritedCount;
      } else {
        ConsolePrint("Error: Parent parameter not exist: '%s'-'%s'\n", key.GetUtf8().c_str(),
                     name.GetUtf8().c_str());
      }
    } else {
      ConsolePrint("Error: not found ShaderParam: '%s'-'%s'\n", root.name.GetUtf8().c_str(),
                   name.GetUtf8().c_str());
    }
  }
  return true;
}

Bool ChannelTreeBuilder::FillFromDefaults(ShaderRoot& root, const String& key) {
  if (key.IsEmpty()) {
    ConsolePrint("Fatal: DefaultShaderName is empty:\n");
    return false;
  }
  const DefaultValues* set = valueGetter->GetMapper()->FindDefaultValues(mapSetName, key);
  // A missing default set answers false without a message; a set without a shader is logged.
  if (!set) return false;
  if (!set->shader) {
    ConsolePrint("Error: Default set without shader: %s\n", key.GetUtf8().c_str());
    return false;
  }
  root = *set->shader;
  AddParentParams(root, root.parentId);

  for (UInt32 i = 0; i < set->params.GetCount(); ++i) {
    const DefaultParam& param = set->params[i];
    // Each default overwrites the own parameter of that name or is added as a new one.
    if (auto* entry = root.ownParams.Find(param.name)) {
      entry->value.value = param.value;
    } else if (!root.ownParams.Set(param.name,
                                   TreeParam(param.c4dId, param.typeCode, param.value))) {
      ConsolePrint("Error: in AddShaderToTree: '%s'-'%s'\n", key.GetUtf8().c_str(),
                   param.name.GetUtf8().c_str());
    }
  }
  return true;
}

void ChannelTreeBuilder::AddParentParams(ShaderRoot& root, Int32 parentId) {
  const XmlMapper& mapper = *valueGetter->GetMapper();
  // Walks the parent chain until parentId drops below 1 or a parent is missing; own-id parents
  // merge into ownParams, others into inheritedParams tagged with the parent's shaderId as
  // ownerId.
  while (parentId >= 1) {
    const ShaderMap* parent = mapper.FindShaderById(mapSetName, parentId);
    if (!parent) return;
    const Bool own = XmlValueGetter::IsOwnParamId(parentId);
    for (const auto& entry : parent->ownParams) {
      if (own) {
        root.ownParams.Set(entry.key, entry.value);
      } else {
        TreeParam inherited = entry.value;
        inherited.ownerId = parent->shaderId;
        root.inheritedParams.Set(entry.key, inherited);
      }
    }
    parentId = parent->parentId;
  }
}
