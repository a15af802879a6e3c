// The channel tree of a light: channels filled from records and defaults, shader roots built from
// shader lists (records or default sets), ancestors' parameters, and the refusal of shader keys
// that would be followed without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "SceneReading.h"
#include "HostPrinters.h"
#include "host_runtime.h"
#include "VORPA_import_XmlChannelTree.h"
#include "VORPA_import_XmlMap.h"
#include "VORPA_import_XmlValue.h"
#include "xml_test_records.h"

namespace {

using vorpa::host::ConsoleTexts;
using vtest::XmlRecord;

// The keys of a map, sorted.
template <class V>
std::vector<std::string> Keys(const krato_Map<String, V>& map) {
  std::vector<std::string> keys;
  for (const auto& node : map) keys.push_back(node.key.GetUtf8());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// One light's groups, tree and builder, built the way the light builder does: records with a value
// and the host-parameter flag go by instance number or by group name; then every channel that the
// groups name is made and filled.
struct LightTree {
  explicit LightTree(XmlValueGetter* getter) : builder(getter, &groups) {}

  void Build(const std::vector<XmlParam*>& records) {
    for (XmlParam* r : records) {
      if (r->valueKind == 0 || r->hostParameter != 1) continue;
      if (r->shaderInstanceId != 0)
        builder.AddByInstanceId(r);
      else
        builder.AddByGroupName(r);
    }
    builder.SetMapSetName(kXmlDefaultMapSet);
    for (const auto& group : groups.byGroupName) builder.AddToDefaultTree(tree, group.key);
    for (auto& channel : tree.channels) builder.FillChannel(tree, channel.value);
  }
  void Build(std::vector<XmlRecord>& records) {
    std::vector<XmlParam*> pointers;
    for (XmlRecord& r : records) pointers.push_back(r.get());
    Build(pointers);
  }

  XmlParamGroups groups;
  ChannelTree tree;
  ChannelTreeBuilder builder;
};

class XmlChannelTree : public ::testing::Test {
 protected:
  vorpa::host::Session session;
  XmlMapper mapper{1.0};
  XmlValueGetter getter{&mapper, 1.0, Filename("tex")};
  LightTree light{&getter};
  XmlParamGroups& groups = light.groups;
  ChannelTree& tree = light.tree;
  ChannelTreeBuilder& builder = light.builder;
  std::vector<XmlRecord> records;

  void SetUp() override { vorpa::host::ClearRecording(); }

  void BuildTree(std::vector<XmlRecord> given) {
    records = std::move(given);
    light.Build(records);
  }

  const TreeParam& Param(const char* channel, const char* name) {
    static const TreeParam none;
    const auto* c = tree.channels.Find(channel);
    const auto* p = c ? c->value.params.Find(name) : nullptr;
    EXPECT_NE(p, nullptr) << channel << " " << name;
    return p ? p->value : none;
  }

  const ShaderRoot& Root(const char* key) {
    static const ShaderRoot none;
    const auto* r = tree.shaderRoots.Find(key);
    EXPECT_NE(r, nullptr) << key;
    return r ? r->value : none;
  }

  static GeData OwnValue(const ShaderRoot& root, const char* name) {
    const auto* p = root.ownParams.Find(name);
    EXPECT_NE(p, nullptr) << root.name.GetUtf8() << " " << name;
    return p ? p->value.value : GeData();
  }
};

TEST_F(XmlChannelTree, LightNamingOnlyGenGetsEveryGenParameter) {
  BuildTree({XmlRecord::Text("C4D_GEN_TYPE", "Spot"), XmlRecord::Number("C4D_GEN_INTENSITY", 0.5),
             XmlRecord::Numbers("C4D_GEN_COLOR", 3, 1, {1.0, 0.5, 0.25}),
             XmlRecord::Number("C4D_GEN_SPECULAR", 0.0),
             // No value: not grouped at all.
             XmlRecord::None("C4D_DET_RADIUS")});
  EXPECT_TRUE(ConsoleTexts().empty());
  EXPECT_EQ(Keys(tree.channels), std::vector<std::string>{"GEN"});
  EXPECT_EQ(tree.shaderRoots.GetCount(), 0u);
  EXPECT_EQ(groups.byGroupName.GetCount(), 1u);
  EXPECT_EQ(groups.byInstanceId.GetCount(), 0u);

  const VorChannel& gen = tree.channels.Find("GEN")->value;
  EXPECT_EQ(gen.name, String("GEN"));
  EXPECT_EQ(gen.params.GetCount(), 10u);
  struct Case {
    const char* name;
    Int32 c4dId;
    GeData value;
  } cases[] = {
      {"TYPE", 90002, GeData("Spot")},  // the record's text as written; resolved when applied
      {"INTENSITY", 90001, GeData(0.5)},
      {"COLOR", 90000, GeData(Vector(1.0, 0.5, 0.25))},
      {"SPECULAR", 100019, GeData(Int32(0))},
      {"SHADOWTYPE", 90003, GeData("NONE")},
      {"VISIBILITY", 90004, GeData("NONE")},
      {"NOIILUMINATION", 90009, GeData(Int32(0))},
      {"AMBIENTONLY", 90015, GeData(Int32(0))},
      {"DIFFUSE", 100018, GeData(Int32(1))},
      {"GIILLUMINATION", 90034, GeData(Int32(1))},
  };
  for (const Case& c : cases) {
    const TreeParam& p = Param("GEN", c.name);
    EXPECT_EQ(p.c4dId, c.c4dId) << c.name;
    EXPECT_EQ(p.value, c.value) << c.name;
    EXPECT_EQ(p.defaultValue, mapper.FindLightParam("ALL", "GEN", c.name)->defaultValue);
    EXPECT_EQ(p.ownerId, 0);
  }
}

TEST_F(XmlChannelTree, RecordsThatMatchNothingAreReported) {
  struct Case {
    const char* what;
    std::vector<XmlRecord> records;
    std::vector<std::string> channels;
    std::vector<std::string> console;
  } cases[] = {
      {"parameter not in its channel",
       {XmlRecord::Number("C4D_GEN_BRIGHTNESS", 1.0)},
       {"GEN"},
       {"Error: Cannot find LightParam: BRIGHTNESS"}},
      {"group in another case",
       {XmlRecord::Text("C4D_Gen_TYPE", "Spot")},
       {},
       {"Error: Cannot find LightChannel: Gen"}},
      {"parameter in another case",
       {XmlRecord::Text("C4D_GEN_Type", "Spot")},
       {"GEN"},
       {"Error: Cannot find LightParam: Type"}},
      {"group that is no channel",
       {XmlRecord::Number("C4D_XYZ_SIZE", 1.0)},
       {},
       {"Error: Cannot find LightChannel: XYZ"}},
      {"value of the wrong kind",
       {XmlRecord::Text("C4D_GEN_INTENSITY", "high")},
       {"GEN"},
       {"Warning: Not found GetXmlValue: 'C4D_GEN_INTENSITY'"}},
      {"unknown enum name",
       {XmlRecord::Text("C4D_GEN_TYPE", "Torch")},
       {"GEN"},
       {"Error: Cannot find Channel Enum: 201 Torch"}},
      {"record without group name",
       {XmlRecord::Number("C4D__SIZE", 1.0)},
       {},
       {"Error: Group Name is empty: C4D__SIZE"}},
  };
  for (Case& c : cases) {
    LightTree caseLight(&getter);
    vorpa::host::ClearRecording();
    caseLight.Build(c.records);
    EXPECT_EQ(Keys(caseLight.tree.channels), c.channels) << c.what;
    EXPECT_EQ(ConsoleTexts(), c.console) << c.what;
    // Whatever a record failed to give, the channel keeps its table's parameters and defaults.
    if (const auto* gen = caseLight.tree.channels.Find("GEN")) {
      EXPECT_EQ(gen->value.params.GetCount(), 10u) << c.what;
      EXPECT_EQ(gen->value.params.Find("INTENSITY")->value.value, GeData(1.0)) << c.what;
    }
  }
}

TEST_F(XmlChannelTree, DefaultGradientExpandsIntoItsRootAndTwoKnots) {
  BuildTree({XmlRecord::Number("C4D_DET_USEGRADIENT", 1.0)});
  EXPECT_TRUE(ConsoleTexts().empty());
  EXPECT_EQ(Keys(tree.shaderRoots),
            (std::vector<std::string>{"LIGHTGRRGB", "LIGHTGRRGBKNOTS1", "LIGHTGRRGBKNOTS2"}));
  EXPECT_EQ(Param("DET", "COLOR").value, GeData("LIGHTGRRGB"));

  const ShaderRoot& gradient = Root("LIGHTGRRGB");
  EXPECT_EQ(gradient.name, String("GRADIENTRGB"));
  EXPECT_EQ(gradient.shaderId, 1002);
  EXPECT_EQ(gradient.parentId, 1001);
  EXPECT_EQ(gradient.inheritedParams.GetCount(), 0u);
  EXPECT_EQ(gradient.ownParams.GetCount(), 1u);
  EXPECT_EQ(OwnValue(gradient, "KNOTS"), GeData("LIGHTGRRGBKNOTS1,LIGHTGRRGBKNOTS2"));

  struct Knot {
    const char* key;
    double position;
  } knots[] = {{"LIGHTGRRGBKNOTS1", 0.0}, {"LIGHTGRRGBKNOTS2", 1.0}};
  for (const Knot& k : knots) {
    const ShaderRoot& knot = Root(k.key);
    EXPECT_EQ(knot.name, String("GKRGB")) << k.key;
    EXPECT_EQ(knot.shaderId, 1003) << k.key;
    EXPECT_EQ(knot.ownParams.GetCount(), 5u) << k.key;
    EXPECT_EQ(OwnValue(knot, "COLOR"), GeData(Vector(1.0, 1.0, 1.0))) << k.key;
    EXPECT_EQ(OwnValue(knot, "INTENSITY"), GeData(1.0)) << k.key;
    EXPECT_EQ(OwnValue(knot, "POSITION"), GeData(k.position)) << k.key;
    EXPECT_EQ(OwnValue(knot, "BIAS"), GeData(0.5)) << k.key;
    EXPECT_EQ(OwnValue(knot, "INTERPOL"), GeData("SMOOTHKNOT")) << k.key;
    // The shader's own default stays beside the set's value.
    EXPECT_EQ(knot.ownParams.Find("COLOR")->value.defaultValue, GeData(Vector(0.0, 0.0, 0.0)));
  }

  // A second channel naming the same set builds it again; the tree still holds one of each.
  LightTree both(&getter);
  std::vector<XmlRecord> twoChannels = {XmlRecord::Number("C4D_DET_USEGRADIENT", 1.0),
                                        XmlRecord::Number("C4D_VIS_USEGRADIENT", 1.0)};
  both.Build(twoChannels);
  EXPECT_EQ(Keys(both.tree.channels), (std::vector<std::string>{"DET", "VIS"}));
  EXPECT_EQ(both.tree.shaderRoots.GetCount(), 3u);
}

TEST_F(XmlChannelTree, ShaderListsNameInstancesOrDefaultSets) {
  struct Case {
    const char* list;
    std::vector<std::string> roots;
    std::vector<std::string> console;
  } cases[] = {
      {"12,13", {"12", "13"}, {}},
      {"12,", {"12"}, {"Fatal: DefaultShaderName is empty:"}},
      {"12,LightGRRGBKnots2", {"12", "LightGRRGBKnots2"}, {}},
      {"12,Nothing", {"12"}, {"Error: Cannot find Default: Nothing"}},
  };
  for (const Case& c : cases) {
    LightTree caseLight(&getter);
    std::vector<XmlRecord> rs = {XmlRecord::Text("C4D_VIS_COLOR", c.list),
                                 XmlRecord::Number("C4D_GKRGB_POSITION_12", 0.25),
                                 XmlRecord::Numbers("C4D_GKRGB_COLOR_13", 3, 1, {1, 0, 0})};
    vorpa::host::ClearRecording();
    caseLight.Build(rs);
    EXPECT_EQ(Keys(caseLight.tree.shaderRoots), c.roots) << c.list;
    EXPECT_EQ(ConsoleTexts(), c.console) << c.list;

    const ShaderRoot& twelve = caseLight.tree.shaderRoots.Find("12")->value;
    EXPECT_EQ(twelve.shaderId, 1003);
    EXPECT_EQ(OwnValue(twelve, "POSITION"), GeData(0.25)) << c.list;
    // Parameters without a record take the shader's default.
    EXPECT_EQ(OwnValue(twelve, "INTERPOL"), GeData("SMOOTHKNOT")) << c.list;
    EXPECT_EQ(OwnValue(twelve, "COLOR"), GeData(Vector(0.0, 0.0, 0.0))) << c.list;
  }
}

// Shader keys that name each other would be followed without end: a key that is already being
// built higher up is refused with one line, and everything else is still built.
TEST_F(XmlChannelTree, ShaderKeyCycleEndsWithItsLine) {
  BuildTree({XmlRecord::Text("C4D_VIS_COLOR", "30,32"),
             XmlRecord::Text("C4D_GRADIENTRGB_KNOTS_30", "31"),
             XmlRecord::Text("C4D_GRADIENTRGB_KNOTS_31", "30,33"),
             XmlRecord::Text("C4D_GRADIENTRGB_KNOTS_32", "32"),
             XmlRecord::Number("C4D_GKRGB_BIAS_33", 0.75)});
  EXPECT_EQ(ConsoleTexts(), (std::vector<std::string>{"Error: Shader key refers to itself: 30",
                                                      "Error: Shader key refers to itself: 32"}));
  EXPECT_EQ(Keys(tree.shaderRoots), (std::vector<std::string>{"30", "31", "32", "33"}));
  EXPECT_EQ(OwnValue(Root("31"), "KNOTS"), GeData("30,33"));
  EXPECT_EQ(OwnValue(Root("33"), "BIAS"), GeData(0.75));
}

// A chain of shader keys deeper than any gradient is cut off, so a hostile file cannot exhaust the
// stack; keys named many times over are built once each per light, so their records are read (and
// reported) once.
TEST_F(XmlChannelTree, ShaderKeysAreBoundedInDepthAndNumber) {
  std::vector<XmlRecord> chain = {XmlRecord::Text("C4D_VIS_COLOR", "1000")};
  for (int i = 0; i < kXmlMaxShaderDepth + 10; ++i)
    chain.push_back(XmlRecord::Text("C4D_GRADIENTRGB_KNOTS_" + std::to_string(1000 + i),
                                    std::to_string(1001 + i)));
  BuildTree(std::move(chain));
  const std::string cut = std::to_string(1000 + kXmlMaxShaderDepth);
  EXPECT_EQ(ConsoleTexts(), std::vector<std::string>{"Error: Shader keys nested too deep: " + cut});
  EXPECT_EQ(tree.shaderRoots.GetCount(), static_cast<UInt32>(kXmlMaxShaderDepth));

  // Five levels, each naming the next sixteen times over.
  LightTree wide(&getter);
  std::vector<XmlRecord> fan = {XmlRecord::Text("C4D_VIS_COLOR", "41")};
  for (int level = 41; level < 45; ++level) {
    std::string list;
    for (int i = 0; i < 16; ++i) list += (i ? "," : "") + std::to_string(level + 1);
    fan.push_back(XmlRecord::Text("C4D_GRADIENTRGB_KNOTS_" + std::to_string(level), list));
  }
  fan.push_back(XmlRecord::Number("C4D_GKRGB_BIAS_45", 0.5));
  fan.push_back(XmlRecord::Number("C4D_GKRGB_Z_45", 0.5));
  vorpa::host::ClearRecording();
  wide.Build(fan);
  EXPECT_EQ(ConsoleTexts(), std::vector<std::string>{"Error: not found ShaderParam: 'GKRGB'-'Z'"});
  EXPECT_EQ(Keys(wide.tree.shaderRoots), (std::vector<std::string>{"41", "42", "43", "44", "45"}));
}

// Map set TEST: Base (1500) with SCALE; Mid (1901, whose parameters count as a child's own) with
// OFFSET, child of Base; Leaf (1600), child of Mid, with SIZE, LEVEL (an Int32 default) and NOTE (a
// text under a Float type code).
class XmlChannelTreeAncestors : public XmlChannelTree {
 protected:
  void SetUp() override {
    const ShaderMapTables tables = mapper.CreateShaderMaps("TEST");
    GeData one(1.0), zero(0.0), two(2.0), level(Int32(0)), note("x");
    mapper.AddShaderParam(mapper.CreateShaderMap(tables, "Base", 1500, 0, 0), "Scale", 0, 5, one);
    mapper.AddShaderParam(mapper.CreateShaderMap(tables, "Mid", 1901, 1500, 0), "Offset", 11, 5,
                          zero);
    ShaderMap* leaf = mapper.CreateShaderMap(tables, "Leaf", 1600, 1901, 9);
    mapper.AddShaderParam(leaf, "Size", 0, 5, two);
    mapper.AddShaderParam(leaf, "Level", 0, 5, level);
    mapper.AddShaderParam(leaf, "Note", 0, 3, note);
    builder.SetMapSetName("TEST");
    vorpa::host::ClearRecording();
  }
};

TEST_F(XmlChannelTreeAncestors, ParentParametersAreOwnOrInheritedByTheParentsId) {
  ShaderRoot root = *mapper.FindShaderByName("TEST", "Leaf");
  builder.AddParentParams(root, root.parentId);
  EXPECT_TRUE(ConsoleTexts().empty());
  ASSERT_EQ(root.ownParams.GetCount(), 4u);
  const TreeParam& offset = root.ownParams.Find("OFFSET")->value;
  EXPECT_EQ(offset.c4dId, 11);
  EXPECT_EQ(offset.ownerId, 0);
  ASSERT_EQ(root.inheritedParams.GetCount(), 1u);
  const TreeParam& scale = root.inheritedParams.Find("SCALE")->value;
  EXPECT_EQ(scale.ownerId, 1500);
  EXPECT_EQ(scale.defaultValue, GeData(1.0));
  EXPECT_EQ(root.thirdValue, 9);
  // A parent that does not exist ends the chain with the lookup's line.
  ShaderRoot lone = *mapper.FindShaderByName("TEST", "Base");
  builder.AddParentParams(lone, 77);
  EXPECT_EQ(ConsoleTexts(), std::vector<std::string>{"Error: Cannot find Shader ID: 77"});
  EXPECT_EQ(lone.ownParams.GetCount(), 1u);
}

TEST_F(XmlChannelTreeAncestors, InstanceRecordsFillOwnAndInheritedParameters) {
  records = {
      XmlRecord::Number("C4D_LEAF_SIZE_7", 3.0),  XmlRecord::Number("C4D_LEAF_LEVEL_7", 2.5),
      XmlRecord::Number("C4D_LEAF_SCALE_7", 4.0), XmlRecord::Number("C4D_LEAF_Scale_7", 5.0),
      XmlRecord::Number("C4D_LEAF_Size_7", 6.0),  XmlRecord::Number("C4D_LEAF_OFFSET_7", 1.5),
      XmlRecord::Number("C4D_LEAF_NOPE_7", 1.0),  XmlRecord::Number("C4D_LEAF_SIZE_8", 8.0)};
  for (XmlRecord& r : records) builder.AddByInstanceId(r.get());
  EXPECT_TRUE(builder.AddShaderToTree(tree, "7"));
  std::vector<std::string> console = ConsoleTexts();
  ASSERT_EQ(console.size(), 4u);
  EXPECT_EQ(console[0], "Error: Parent parameter not exist: '7'-'Scale'");
  EXPECT_EQ(console[1], "Error: not found ShaderParam: 'LEAF'-'NOPE'");
  // The parameters are settled in map order.
  std::sort(console.begin() + 2, console.end());
  EXPECT_EQ(console[2], "Warning: Unknown string value: NOTE X");
  EXPECT_EQ(console[3], "Warning: XmlParam type is different: 'LEVEL' 15 - 19");

  const ShaderRoot& seven = Root("7");
  EXPECT_EQ(seven.name, String("LEAF"));
  EXPECT_EQ(seven.ownParams.GetCount(), 5u);
  EXPECT_EQ(OwnValue(seven, "SIZE"), GeData(3.0));
  EXPECT_EQ(OwnValue(seven, "LEVEL"), GeData(2.5));
  EXPECT_EQ(OwnValue(seven, "OFFSET"), GeData(1.5));
  EXPECT_EQ(OwnValue(seven, "NOTE"), GeData("X"));
  // A name in another case is found through the upper-cased lookup, then added as written.
  const TreeParam& added = seven.ownParams.Find("Size")->value;
  EXPECT_EQ(added.value, GeData(6.0));
  EXPECT_EQ(added.defaultValue, GeData(6.0));
  EXPECT_EQ(added.typeCode, 5);
  ASSERT_EQ(seven.inheritedParams.GetCount(), 1u);
  EXPECT_EQ(seven.inheritedParams.Find("SCALE")->value.value, GeData(4.0));

  // An instance whose records set no inherited parameter keeps none.
  vorpa::host::ClearRecording();
  EXPECT_TRUE(builder.AddShaderToTree(tree, "8"));
  EXPECT_EQ(Root("8").inheritedParams.GetCount(), 0u);
  EXPECT_EQ(OwnValue(Root("8"), "SIZE"), GeData(8.0));
  EXPECT_EQ(OwnValue(Root("8"), "OFFSET"), GeData(0.0));
}

// A default set whose shader could not be found when the maps were built is refused, not copied.
TEST_F(XmlChannelTreeAncestors, DefaultSetWithoutShaderIsRefused) {
  DefaultMapEntry* sets = mapper.CreateDefaultMap("TEST");
  ASSERT_NE(mapper.CreateDefaultValues(sets, "Lost", 4242), nullptr);
  vorpa::host::ClearRecording();
  EXPECT_FALSE(builder.AddShaderToTree(tree, "Lost"));
  EXPECT_FALSE(builder.AddShaderToTree(tree, "Missing"));
  EXPECT_EQ(ConsoleTexts(), (std::vector<std::string>{"Error: Default set without shader: Lost",
                                                      "Error: Cannot find Default: Missing"}));
  EXPECT_EQ(tree.shaderRoots.GetCount(), 0u);
}

// A group whose record could not be appended stays empty; a shader list naming it is told so.
TEST_F(XmlChannelTree, InstanceWithoutRecordsIsReported) {
  XmlRecord list = XmlRecord::Text("C4D_VIS_COLOR", "12");
  XmlRecord knot = XmlRecord::Number("C4D_GKRGB_BIAS_12", 0.5);
  builder.AddByGroupName(list.get());
  vorpa::host::InjectFault(vorpa::host::Fault::NewObject, vorpa::host::TypeKey<XmlParam*>());
  EXPECT_FALSE(builder.AddByInstanceId(knot.get()));
  vorpa::host::ClearFaults();
  builder.SetMapSetName(kXmlDefaultMapSet);
  builder.AddToDefaultTree(tree, "VIS");
  builder.FillChannel(tree, tree.channels.Find("VIS")->value);
  EXPECT_EQ(ConsoleTexts(),
            (std::vector<std::string>{"Error: Cannot get channel node: GKRGB",
                                      "Fatal: ArchiCAD shader param size is null: 12"}));
  EXPECT_EQ(tree.shaderRoots.GetCount(), 0u);
}

// The lights of the sample building, read from a written scene file by the Loader.
TEST_F(XmlChannelTree, SampleBuildingLightsBuildTheirTrees) {
  vtest::SceneReading reading(vtest::WriteScene(vtest::HouseScene()));
  ASSERT_EQ(reading.Run(), 0);
  struct Case {
    const char* light;
    std::vector<std::string> channels;
    std::vector<std::string> roots;
    std::vector<std::string> console;
  } cases[] = {
      {"Ceiling lamp",
       {"DET", "GEN"},
       {"LIGHTGRRGBKNOTS1", "LIGHTGRRGBKNOTS2", "LightGRRGB"},
       {"Error: Cannot find LightChannel: VER"}},
      {"Garden spot", {"GEN", "VIS"}, {"21", "22", "23"}, {}},
  };
  const Loader& loader = reading.loader();
  for (const Case& c : cases) {
    const LightRecord* record = nullptr;
    for (Int32 i = 0; i < loader.lightsRead && !record; ++i)
      if (loader.lights[i].name == String(c.light)) record = &loader.lights[i];
    ASSERT_NE(record, nullptr) << c.light;
    LightTree built(&getter);
    std::vector<XmlParam*> params;
    for (long i = 0; i < record->params.recordCount; ++i)
      params.push_back(&record->params.records[i]);
    vorpa::host::ClearRecording();
    built.Build(params);
    EXPECT_EQ(Keys(built.tree.channels), c.channels) << c.light;
    EXPECT_EQ(Keys(built.tree.shaderRoots), c.roots) << c.light;
    EXPECT_EQ(ConsoleTexts(), c.console) << c.light;
  }
}

TEST_F(XmlChannelTree, FileNameUnderAStringDefaultStaysWithoutWarning) {
  BuildTree(
      {XmlRecord::Text("C4D_PHO_FILE", "downlight.ies"), XmlRecord::Text("C4D_PHO_UNIT", "lx")});
  EXPECT_TRUE(ConsoleTexts().empty());
  EXPECT_EQ(Param("PHO", "FILE").value, GeData(Filename("tex/downlight.ies")));
  EXPECT_EQ(Param("PHO", "FILE").defaultValue, GeData(String()));
  EXPECT_EQ(Param("PHO", "UNIT").value, GeData("lx"));
  EXPECT_EQ(Param("PHO", "INTENSITY").value, GeData(1000.0));
}

}  // namespace
