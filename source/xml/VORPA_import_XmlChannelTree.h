// The channel tree of one light: a working copy of the parameter maps with the light's record
// values filled in.
//
// The builder first sorts the light's parameter records into groups: by group name (the channel:
// GEN, DET ...) or, for records of a shader instance, by the instance number as text. Per channel
// that the records name, the tree holds a VorChannel with every parameter of that channel: the
// record's converted value where one is given, the table default otherwise. Every shader that a
// shader-list parameter names becomes a ShaderRoot, keyed by the instance number (the records
// describe it) or by the name of a default set (the built-in defaults describe it); shader lists
// inside shaders (gradient knots) are followed the same way. A ShaderRoot is stored only after
// everything below it has been built. The builder writes nothing to the host.
#pragma once

#include "c4d.h"
#include "krato_Map.h"
#include "krato_Vector.h"
#include "VORPA_import_c4d_XmlParam.h"
#include "VORPA_import_XmlMap.h"

class XmlValueGetter;

using TreeParam = LightParam;
using TreeParamMap = ParamMap;
using VorChannel = LightChannel;
using ShaderRoot = ShaderMap;
using XmlParamPtrList = krato_Vector<XmlParam*>;

// Nesting depth of shader keys that one shader-list parameter may reach.
constexpr Int32 kXmlMaxShaderDepth = 64;
// Shader keys that one builder builds at most (each key once, however often shader lists name it).
constexpr Int32 kXmlMaxShaderBuilds = 4096;

// The records of one light, grouped; the lists point into the light's XmlParamList.
struct XmlParamGroups {
  krato_Map<String, XmlParamPtrList> byGroupName;   // instance number 0, by group name
  krato_Map<String, XmlParamPtrList> byInstanceId;  // by instance number as decimal text
};

struct ChannelTree {
  krato_Map<String, VorChannel> channels;     // by group name
  krato_Map<String, ShaderRoot> shaderRoots;  // by instance number text or default-set name
};

class ChannelTreeBuilder {
 public:
  ChannelTreeBuilder(XmlValueGetter* valueGetter, XmlParamGroups* groups);
  ChannelTreeBuilder(const ChannelTreeBuilder&) = delete;
  ChannelTreeBuilder& operator=(const ChannelTreeBuilder&) = delete;

  void SetMapSetName(const String& name) { mapSetName = name; }
  // The light's name, for the lines about its values.
  void SetLightName(const String& name) { lightName = name; }

  Bool AddByGroupName(XmlParam* record);
  Bool AddByInstanceId(XmlParam* record);
  // Creates (or starts afresh) the channel of the group from its table.
  void AddToDefaultTree(ChannelTree& tree, const String& groupName);
  // Puts the group's record values into the channel, then settles every parameter.
  void FillChannel(ChannelTree& tree, VorChannel& channel);
  // Settles the value (the default when it has none) and follows enum names and shader lists.
  void CheckTreeParam(ChannelTree& tree, const String& key, TreeParam& param, ShaderRoot* root);
  // Builds the shader of the key with everything below it and stores it in the tree.
  Bool AddShaderToTree(ChannelTree& tree, const String& key);
  // Copies the parameters of the shader's ancestors, nearest first.
  void AddParentParams(ShaderRoot& root, Int32 parentId);

 private:
  // A shader key being built, with the one whose list named it.
  struct ShaderKeyFrame {
    const String& key;
    const ShaderKeyFrame* outer;
  };

  Bool MayBuildShader(const String& key);
  [[nodiscard]] Bool FillFromRecords(ShaderRoot& root, const String& key,
                                     const XmlParamPtrList& records, Int32& inheritedCount);
  [[nodiscard]] Bool FillFromDefaults(ShaderRoot& root, const String& key);
  [[nodiscard]] Bool StoreShaderRoot(ChannelTree& tree, const String& key, ShaderRoot& root);
  // The record's value for the type code (GetXmlValue); a real or vector value that is not finite
  // is no value, with a warning naming the light and the record, so that the default applies.
  void ConvertRecord(Int32 typeCode, const XmlParam& record, GeData& value);

  XmlValueGetter* valueGetter;  // borrowed
  XmlParamGroups* groups;       // borrowed
  String mapSetName;
  String lightName;
  const ShaderKeyFrame* building = nullptr;
  Int32 shaderBuilds = 0;
  // Keys whose build has ended, with its result: a key is built once per light, however often the
  // shader lists name it (the records and defaults it is built from do not change).
  krato_Map<String, Bool> settledKeys;
};
