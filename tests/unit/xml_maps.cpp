// The parameter maps: the banner, the built-in tables, every lookup with its console line, the
// adjustments of defaults, and the creation operations' duplicate and failure lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostPrinters.h"
#include "host_runtime.h"
#include "krato_Map.h"
#include "VORPA_import_XmlMap.h"

namespace {

using vorpa::host::ConsoleTexts;

// Each test builds its own mappers inside the fixture. Tests that compare console lines first
// drain the recording with TakeConsole, so that the banner and any setup lines are not counted.
class XmlMaps : public ::testing::Test {
 protected:
  // Fixture members are constructed before the test body runs, so the session exists before any
  // mapper is built and outlives every mapper made in the body.
  vorpa::host::Session session;

  // The console lines since the last call, which clears them.
  static std::vector<std::string> TakeConsole() {
    // The lines are copied before the recording is cleared, so the returned vector holds exactly
    // what was printed since the previous clear.
    std::vector<std::string> lines = ConsoleTexts();
    vorpa::host::ClearRecording();
    return lines;
  }
};

// This is the name of the map set that holds the built-in tables. The failure test shows that
// map-set lookups compare this name exactly, so "all" or "All" finds nothing.
const String kAll(kXmlDefaultMapSet);

TEST_F(XmlMaps, ConstructionPrintsOnlyTheBanner) {
  // Construction prints four lines: a rule of 43 dashes, the title, a second rule and an empty
  // line. Later tests that check the console drain these first.
  XmlMapper mapper(1.0);
  const std::string dashes(43, '-');
  EXPECT_EQ(ConsoleTexts(), (std::vector<std::string>{dashes, "       Xml Mapper", dashes, ""}));
}

TEST_F(XmlMaps, BuiltInTablesHaveTheirCounts) {
  XmlMapper mapper(1.0);
  // One map set in each map, named ALL.
  EXPECT_EQ(mapper.GetEnumMap().GetCount(), 1u);
  EXPECT_EQ(mapper.GetLightChannelMap().GetCount(), 1u);
  EXPECT_EQ(mapper.GetShaderMapsInt().GetCount(), 1u);
  EXPECT_EQ(mapper.GetShaderMapsStr().GetCount(), 1u);
  EXPECT_EQ(mapper.GetDefaultMap().GetCount(), 1u);

  // 14 enumerations; 110 names and two of them also without their blank.
  const EnumTable& enums = mapper.GetEnumMap().Find(kAll)->value;
  // Each entry of the enum table maps an enumeration id to its own table of names.
  EXPECT_EQ(enums.GetCount(), 14u);
  UInt32 names = 0;
  for (const auto& e : enums) names += e.value.GetCount();
  EXPECT_EQ(names, 112u);
  struct EnumCount {
    Int32 id;
    UInt32 names;
  } enumCounts[] = {{101, 10}, {201, 9}, {202, 5}, {203, 9}, {204, 4},  {205, 5},  {206, 3},
                    {207, 6},  {208, 4}, {209, 4}, {210, 9}, {211, 24}, {212, 17}, {213, 3}};
  // The per-id counts add up to the 112 checked above: 10+9+5+9+4+5+3+6+4+4+9+24+17+3 = 112.
  for (const EnumCount& c : enumCounts) {
    const auto* values = enums.Find(c.id);
    ASSERT_NE(values, nullptr) << c.id;
    EXPECT_EQ(values->value.GetCount(), c.names) << c.id;
  }

  // 8 channels with 112 parameters.
  const LightChannelTable& channels = mapper.GetLightChannelMap().Find(kAll)->value;
  struct ChannelCount {
    const char* name;
    UInt32 params;
  } channelCounts[] = {{"GEN", 10}, {"DET", 31}, {"VIS", 16}, {"PHO", 6},
                       {"CAU", 9},  {"NOI", 7},  {"SHA", 19}, {"LEN", 14}};
  EXPECT_EQ(channels.GetCount(), 8u);
  // The parameter counts add up to the 112 of the comment: 10+31+16+6+9+7+19+14 = 112.
  for (const ChannelCount& c : channelCounts) {
    const LightChannel* channel = mapper.FindLightChannel(kAll, c.name);
    ASSERT_NE(channel, nullptr) << c.name;
    EXPECT_EQ(channel->name, String(c.name));
    EXPECT_EQ(channel->params.GetCount(), c.params) << c.name;
  }

  // 3 shaders, the same records by id and by name.
  EXPECT_EQ(mapper.GetShaderMapsInt().Find(kAll)->value.GetCount(), 3u);
  EXPECT_EQ(mapper.GetShaderMapsStr().Find(kAll)->value.GetCount(), 3u);
  struct ShaderRow {
    const char* name;
    Int32 id, parent;
    UInt32 params;
  } shaders[] = {
      {"GRADIENTBASE", 1001, 0, 0}, {"GRADIENTRGB", 1002, 1001, 1}, {"GKRGB", 1003, 0, 5}};
  for (const ShaderRow& row : shaders) {
    const ShaderMap* byName = mapper.FindShaderByName(kAll, row.name);
    ASSERT_NE(byName, nullptr) << row.name;
    // The id lookup must return the very pointer that the name lookup returned. The two shader
    // tables therefore point at one shared ShaderMap record, not at copies.
    EXPECT_EQ(mapper.FindShaderById(kAll, row.id), byName) << row.name;
    EXPECT_EQ(byName->name, String(row.name));
    EXPECT_EQ(byName->parentId, row.parent);
    EXPECT_EQ(byName->thirdValue, 0);
    EXPECT_EQ(byName->ownParams.GetCount(), row.params);
    EXPECT_EQ(byName->inheritedParams.GetCount(), 0u);
    // Every own parameter of the built-in shaders carries a c4dId of 0. Light parameters, by
    // contrast, have real ids.
    for (const auto& p : byName->ownParams) EXPECT_EQ(p.value.c4dId, 0) << row.name;
  }
  // FindShaderParam is static and searches one shader's own parameters, so it needs no map-set
  // name.
  const ShaderParam* knots =
      XmlMapper::FindShaderParam(*mapper.FindShaderById(kAll, 1002), "Knots");
  ASSERT_NE(knots, nullptr);
  EXPECT_EQ(knots->typeCode, 1003);
  EXPECT_TRUE(knots->defaultValue.IsEmpty());

  // 3 default sets with 11 parameters.
  const DefaultSetTable& sets = mapper.GetDefaultMap().Find(kAll)->value;
  EXPECT_EQ(sets.GetCount(), 3u);
  UInt32 defaults = 0;
  for (const auto& s : sets) defaults += s.value.params.GetCount();
  EXPECT_EQ(defaults, 11u);
  EXPECT_EQ(ConsoleTexts().size(), 4u);  // the banner only: every lookup above succeeded
}

TEST_F(XmlMaps, EnumLookupsIgnoreCaseAndBlanks) {
  XmlMapper mapper(1.0);
  struct Case {
    Int32 id;
    const char* name;
    Int32 value;
  } cases[] = {
      {201, "omni", 0},
      {201, "Omni", 0},
      {201, "OMNI", 0},
      {101, "LinearKnot", 3},
      {101, "Linear Knot", 3},
      {101, "linear knot", 3},
      {202, "InverseVolumetric", 3},
      {202, "Inverse Volumetric", 3},
      {201, "Area", 8},
      {204, "Area", 3},
      {101, "Linear", 4},
      {205, "Linear", 8},
      {207, "Linear", 1},
      {203, "ObjectSpline", 6},
      {203, "PCylinder", 8},
      {205, "InverseSquareClamped", 7},
      {210, "250", 0},
      {210, "2000", 7},
      {211, "Grey", 17},
      {211, "Custom", 1},
      {212, "Custom", 1},
      {206, "cd", 1},
      {206, "CD", 1},
      {213, "LightColor", 2},
      {101, "smoothknot", 2},
  };
  // Case is ignored, but blanks are not stripped from the query. "Linear Knot" and "Inverse
  // Volumetric" match because those names are stored both with and without their blank, while
  // "Square Spot" fails in the next test. The same name can carry different values under different
  // ids, for example "Area" is 8 under 201 but 3 under 204.
  for (const Case& c : cases) {
    const EnumValue* v = mapper.FindEnumValue(kAll, c.id, c.name);
    ASSERT_NE(v, nullptr) << c.id << " " << c.name;
    EXPECT_EQ(v->value, c.value) << c.id << " " << c.name;
  }
}

TEST_F(XmlMaps, FailedLookupsSayWhatIsMissing) {
  XmlMapper mapper(1.0);
  // Drain the banner so that the console holds only the lines printed by the failing lookups.
  TakeConsole();
  // A braced initializer evaluates its elements left to right, so the lookups run in array order
  // and their console lines line up with the cases by index.
  struct Case {
    const char* what;
    bool found;
    std::string line;
  } cases[] = {
      // Map-set names are case-sensitive and searched as given.
      {"enum map set", mapper.FindEnumValue("all", 201, "Omni") != nullptr,
       "Fatal: Missing EnumMap: all"},
      {"enum id", mapper.FindEnumValue(kAll, 214, "Omni") != nullptr,
       "Error: Cannot find Channel Enum: 214 Omni"},
      {"enum name", mapper.FindEnumValue(kAll, 212, "Grey") != nullptr,
       "Error: Cannot find Channel Enum: 212 Grey"},
      {"enum name with blank", mapper.FindEnumValue(kAll, 201, "Square Spot") != nullptr,
       "Error: Cannot find Channel Enum: 201 Square Spot"},
      {"channel map set", mapper.FindLightChannel("All", "GEN") != nullptr,
       "Fatal: Missing LightChannelMap: All"},
      // Channel and parameter names are searched as given.
      {"channel", mapper.FindLightChannel(kAll, "gen") != nullptr,
       "Error: Cannot find LightChannel: gen"},
      {"param map set", mapper.FindLightParam("all", "GEN", "TYPE") != nullptr,
       "Fatal: Missing LightChannelMap:"},
      {"param channel", mapper.FindLightParam(kAll, "Gen", "TYPE") != nullptr,
       "Error: Cannot find LightChannel: Gen"},
      {"param", mapper.FindLightParam(kAll, "GEN", "Type") != nullptr,
       "Error: Cannot find LightParam: Type"},
      {"shader map set", mapper.FindShaderByName("all", "GKRGB") != nullptr,
       "Fatal: Missing ShaderMapStr: all"},
      {"shader name", mapper.FindShaderByName(kAll, "Gradient") != nullptr,
       "Error: Cannot find Shader ID: Gradient"},
      {"shader id map set", mapper.FindShaderById("all", 1003) != nullptr,
       "Fatal: Missing ShaderMapInt: all"},
      {"shader id", mapper.FindShaderById(kAll, 1004) != nullptr,
       "Error: Cannot find Shader ID: 1004"},
      {"default map set", mapper.FindDefaultValues("all", "LightGRRGB") != nullptr,
       "Fatal: Missing DefaultMap: all"},
      {"default set", mapper.FindDefaultValues(kAll, "LightGR RGB") != nullptr,
       "Error: Cannot find Default: LightGR RGB"},
  };
  // Every failing lookup must print exactly one line and return null. A missing map set prints a
  // Fatal line and a missing entry prints an Error line. A shader missing by name prints the same
  // "Shader ID" wording as one missing by id. A param lookup with a bad map set omits the name.
  const std::vector<std::string> console = TakeConsole();
  ASSERT_EQ(console.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(cases[i].found) << cases[i].what;
    EXPECT_EQ(console[i], cases[i].line) << cases[i].what;
  }
}

TEST_F(XmlMaps, LookupsThatUpperCaseFindMixedCaseNames) {
  XmlMapper mapper(1.0);
  TakeConsole();
  // Shader-name lookup upper-cases its query, so "gkRGB" finds the shader stored as GKRGB. Channel
  // and parameter lookups compare names exactly.
  const ShaderMap* knot = mapper.FindShaderByName(kAll, "gkRGB");
  ASSERT_NE(knot, nullptr);
  EXPECT_EQ(knot->shaderId, 1003);
  // The shader parameter is found from a lower-case name, and its String default is stored
  // upper-cased.
  const ShaderParam* interpol = XmlMapper::FindShaderParam(*knot, "interpol");
  ASSERT_NE(interpol, nullptr);
  EXPECT_EQ(interpol->typeCode, 101);
  EXPECT_EQ(interpol->defaultValue.GetString(), String("SMOOTHKNOT"));
  // Missing parameters are silent, and the mapper's shaders inherit nothing.
  EXPECT_EQ(XmlMapper::FindShaderParam(*knot, "Knots"), nullptr);
  EXPECT_EQ(XmlMapper::FindInheritedShaderParam(*knot, "Color"), nullptr);
  const DefaultValues* set = mapper.FindDefaultValues(kAll, "lightgrrgbknots2");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->shaderId, 1003);
  // The default set keeps a pointer to the same shader record that the name lookup returned.
  EXPECT_EQ(set->shader, knot);
  // Every lookup above, the two misses included, left the console empty.
  EXPECT_TRUE(TakeConsole().empty());

  // FindLightParam compares names as stored, which is upper case for the built-in channels.
  const LightParam* type = mapper.FindLightParam(kAll, "GEN", "TYPE");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->c4dId, 90002);
  EXPECT_EQ(type->typeCode, 201);
  EXPECT_EQ(type->defaultValue.GetString(), String("OMNI"));
  // A light parameter starts with an empty value, and only its default is filled in.
  EXPECT_TRUE(type->value.IsEmpty());
  EXPECT_EQ(type->ownerId, 0);
}

TEST_F(XmlMaps, ParameterRowsKeepTheirIdsTypesAndDefaults) {
  XmlMapper mapper(1.0);
  struct Case {
    const char* channel;
    const char* name;
    Int32 c4dId, typeCode;
    GeData defaultValue;
  } cases[] = {
      {"GEN", "COLOR", 90000, 12, GeData(Vector(1.0, 1.0, 1.0))},
      {"DET", "COLOR", 100025, 1002, GeData("LIGHTGRRGB")},
      {"VIS", "COLOR", 100026, 1002, GeData("LIGHTGRRGB")},
      {"SHA", "COLOR", 50013, 12, GeData(Vector(0.0, 0.0, 0.0))},
      {"DET", "FALLOFF", 90014, 205, GeData("NONE")},
      {"CAU", "FALLOFF", 91006, 207, GeData("NONE")},
      {"VIS", "FALLOFF", 70004, 5, GeData(1.0)},
      {"SHA", "SHADOWMAPSIZE", 1002, 210, GeData("250")},
      {"PHO", "FILE", 90036, 13, GeData(String())},
      {"PHO", "UNIT", 90037, 206, GeData("CD")},
      {"NOI", "TYPE", 60000, 209, GeData("SOFTTURBULENCE")},
      {"DET", "OUTERANGLE", 90011, 7, GeData(0.5235987755982988)},
      {"DET", "FALLOFFANGLE", 100023, 7, GeData(3.141592653589793)},
      {"SHA", "ANGLE", 50003, 7, GeData(1.5707963267948966)},
      {"DET", "INFINITANGLE", 100024, 7, GeData(0.008726646259971648)},
      {"DET", "SAMPLES", 100016, 2, GeData(Int32(40))},
      {"CAU", "SURFACEPHOTONS", 91002, 2, GeData(Int32(10000))},
      {"LEN", "REFLEXES", 80015, 212, GeData("INACTIVE")},
      {"SHA", "MAXSSMPLES", 100006, 2, GeData(Int32(100))},
  };
  for (const Case& c : cases) {
    const LightParam* p = mapper.FindLightParam(kAll, c.channel, c.name);
    ASSERT_NE(p, nullptr) << c.channel << " " << c.name;
    EXPECT_EQ(p->c4dId, c.c4dId) << c.channel << " " << c.name;
    EXPECT_EQ(p->typeCode, c.typeCode) << c.channel << " " << c.name;
    // The type is compared on its own, so a failure shows whether the kind of the default differs
    // or only its value.
    EXPECT_EQ(p->defaultValue.GetType(), c.defaultValue.GetType()) << c.channel << " " << c.name;
    EXPECT_EQ(p->defaultValue, c.defaultValue) << c.channel << " " << c.name;
  }
}

TEST_F(XmlMaps, EveryStringDefaultIsUpperCase) {
  XmlMapper mapper(1.0);
  int strings = 0;
  auto check = [&strings](const GeData& value, const String& where) {
    // Only String defaults are checked. Numbers and vectors have no case.
    if (value.GetType() != DA_STRING) return;
    ++strings;
    EXPECT_EQ(value.GetString(), value.GetString().ToUpper()) << where.GetUtf8();
  };
  // Channel params and shader params are keyed maps, so the key serves as the name in the failure
  // message.
  for (const auto& channel : mapper.GetLightChannelMap().Find(kAll)->value)
    for (const auto& p : channel.value.params) check(p.value.defaultValue, p.key);
  for (const auto& shader : mapper.GetShaderMapsStr().Find(kAll)->value)
    for (const auto& p : shader.value->ownParams) check(p.value.defaultValue, p.key);
  // Default-set params are an indexed list whose rows carry their own name field, so they are
  // walked by position.
  for (const auto& set : mapper.GetDefaultMap().Find(kAll)->value)
    for (UInt32 i = 0; i < set.value.params.GetCount(); ++i)
      check(set.value.params[i].value, set.value.params[i].name);
  // 15 String defaults in the channels, one in GKRGB, two knot sets and the gradient set.
  EXPECT_EQ(strings, 15 + 1 + 3);
}

TEST_F(XmlMaps, DefaultSetsListTheirParametersInOrder) {
  XmlMapper mapper(1.0);
  const DefaultValues* knots2 = mapper.FindDefaultValues(kAll, "LightGRRGBKnots2");
  ASSERT_NE(knots2, nullptr);
  struct Row {
    const char* name;
    Int32 typeCode;
    GeData value;
  } rows[] = {{"COLOR", 12, GeData(Vector(1.0, 1.0, 1.0))},
              {"INTENSITY", 5, GeData(1.0)},
              {"POSITION", 5, GeData(1.0)},
              {"BIAS", 5, GeData(0.5)},
              {"INTERPOL", 101, GeData("SMOOTHKNOT")}};
  // The rows are compared by position, so a change in the order of the parameters fails even if
  // every name is still present.
  ASSERT_EQ(knots2->params.GetCount(), std::size(rows));
  for (UInt32 i = 0; i < std::size(rows); ++i) {
    const DefaultParam& p = knots2->params[i];
    EXPECT_EQ(p.name, String(rows[i].name));
    // Default params carry a c4dId of 0, and their type code comes from the shader parameter of
    // the same name.
    EXPECT_EQ(p.c4dId, 0);
    EXPECT_EQ(p.typeCode, rows[i].typeCode) << rows[i].name;
    EXPECT_EQ(p.value, rows[i].value) << rows[i].name;
  }
  const DefaultValues* gradient = mapper.FindDefaultValues(kAll, "LightGRRGB");
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->shader, mapper.FindShaderById(kAll, 1002));
  ASSERT_EQ(gradient->params.GetCount(), 1u);
  EXPECT_EQ(gradient->params[0].typeCode, 1003);
  // The single parameter of the gradient set holds the two knot-set names joined by a comma, in
  // upper case.
  EXPECT_EQ(gradient->params[0].value.GetString(), String("LIGHTGRRGBKNOTS1,LIGHTGRRGBKNOTS2"));
  // Knots1 holds 0.0 at index 2, where Knots2 holds 1.0. This index is read without a null check,
  // so the test relies on the set existing.
  EXPECT_EQ(mapper.FindDefaultValues(kAll, "LightGRRGBKnots1")->params[2].value.GetFloat(), 0.0);
}

TEST_F(XmlMaps, UnitScaleScalesOnlyLengthDefaults) {
  struct Case {
    const char* channel;
    const char* name;
    GeData atOne;
    GeData atHundredth;
  } cases[] = {
      {"DET", "AREAX", GeData(2.0), GeData(2.0 * 0.01)},
      {"DET", "RADIUS", GeData(5.0), GeData(5.0 * 0.01)},
      {"SHA", "ABSBIAS", GeData(0.02), GeData(0.02 * 0.01)},
      {"NOI", "VISIBILITYSCALE", GeData(Vector(1.0, 1.0, 1.0)), GeData(Vector(0.01, 0.01, 0.01))},
      // Other type codes stay as listed: a vector of code 10, an angle, a plain Float, an Int32.
      {"VIS", "RELATIVESCALE", GeData(Vector(1.0, 1.0, 1.0)), GeData(Vector(1.0, 1.0, 1.0))},
      {"DET", "OUTERANGLE", GeData(0.5235987755982988), GeData(0.5235987755982988)},
      {"NOI", "ILLUMINATIONSCALE", GeData(4.0), GeData(4.0)},
      {"DET", "SAMPLES", GeData(Int32(40)), GeData(Int32(40))},
  };
  XmlMapper one(1.0);
  // The factor passed to the constructor multiplies each length-typed default once, as the
  // built-in tables are made. With 0.01, AREAX goes from 2.0 to 0.02 and a (1,1,1) vector becomes
  // (0.01,0.01,0.01), while the other type codes keep their listed values.
  XmlMapper hundredth(0.01);
  for (const Case& c : cases) {
    EXPECT_EQ(one.FindLightParam(kAll, c.channel, c.name)->defaultValue, c.atOne) << c.name;
    EXPECT_EQ(hundredth.FindLightParam(kAll, c.channel, c.name)->defaultValue, c.atHundredth)
        << c.name;
  }
}

TEST_F(XmlMaps, LengthDefaultsOfTheWrongKindStayWithAWarning) {
  XmlMapper mapper(0.5);
  // The map set is created as "test" but later found as "TEST". Creation upper-cases the map-set
  // key and the channel name, while lookups compare the map-set name exactly.
  LightChannelTable* table = mapper.CreateLightChannelMap("test");
  ASSERT_NE(table, nullptr);
  LightChannel* channel = mapper.CreateLightChannel(table, "Extra");
  ASSERT_NE(channel, nullptr);
  // Drop the banner and creation output, so that only the warnings from AddLightParam remain.
  TakeConsole();

  GeData intLength(Int32(3));
  GeData floatVector(2.0);
  GeData scaled(Vector(2.0, 4.0, 6.0));
  // Type code 4 expects a Float and code 11 a Vector. A default of the other kind is stored
  // unscaled with one warning, and the call still returns true.
  EXPECT_TRUE(mapper.AddLightParam(channel, "Width", 1, 4, intLength));
  EXPECT_TRUE(mapper.AddLightParam(channel, "Scale", 2, 11, floatVector));
  // With a factor of 0.5, (2,4,6) becomes (1,2,3). The GeData is taken by reference, so the
  // caller's variable changes too.
  EXPECT_TRUE(mapper.AddLightParam(channel, "Size", 3, 11, scaled));
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"Warning: wrong default type: Width",
                                                     "Warning: wrong default type: Scale"}));
  EXPECT_EQ(mapper.FindLightParam("TEST", "EXTRA", "WIDTH")->defaultValue, GeData(Int32(3)));
  EXPECT_EQ(mapper.FindLightParam("TEST", "EXTRA", "SCALE")->defaultValue, GeData(2.0));
  // The caller's value is adjusted in place as well.
  EXPECT_EQ(scaled, GeData(Vector(1.0, 2.0, 3.0)));
  EXPECT_EQ(mapper.FindLightParam("TEST", "EXTRA", "SIZE")->defaultValue, scaled);
}

TEST_F(XmlMaps, DuplicatesArePrintedAndKeepTheFirstEntry) {
  XmlMapper mapper(1.0);
  TakeConsole();

  // Top-level map sets: the key is upper-cased, the line shows the name as given.
  EXPECT_EQ(mapper.CreateEnumMap(nullptr), nullptr);
  EXPECT_EQ(mapper.CreateEnumMap("all"), nullptr);
  // A duplicate light-channel map set still returns the existing table after printing its line,
  // and the test uses that table below. The enum and default creators return null instead.
  LightChannelTable* channels = mapper.CreateLightChannelMap(nullptr);
  EXPECT_EQ(channels, &mapper.GetLightChannelMap().Find(kAll)->value);
  // A duplicate shader map set prints one line for each of its two tables and returns both
  // pointers as null.
  const ShaderMapTables shaderTables = mapper.CreateShaderMaps("All");
  EXPECT_EQ(shaderTables.byId, nullptr);
  EXPECT_EQ(shaderTables.byName, nullptr);
  EXPECT_EQ(mapper.CreateDefaultMap(nullptr), nullptr);
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{
                               "Error: Duplicated EnumMap: ALL",
                               "Error: Duplicated EnumMap: all",
                               "Error: Duplicated LightChannelMap: ALL",
                               "Error: Duplicated ShaderMap: All",
                               "Error: Duplicated ShaderMap: All",
                               "Error: Duplicated DefaultMap: ALL",
                           }));

  // Entries inside a map set.
  LightChannel* gen = mapper.CreateLightChannel(channels, "gen");
  ASSERT_NE(gen, nullptr);
  EXPECT_EQ(gen->name, String("GEN"));
  EXPECT_EQ(gen->params.GetCount(), 10u);
  GeData other("Spot");
  // A duplicate parameter is refused, and the stored row keeps its c4dId of 90002.
  EXPECT_FALSE(mapper.AddLightParam(gen, "type", 1, 201, other));
  EXPECT_EQ(mapper.FindLightParam(kAll, "GEN", "TYPE")->c4dId, 90002);
  // Lookups return const pointers, and AddShaderParam needs a mutable shader, hence the
  // const_cast.
  ShaderMap* knot = const_cast<ShaderMap*>(mapper.FindShaderById(kAll, 1003));
  EXPECT_FALSE(mapper.AddShaderParam(knot, "bias", 0, 5));
  const ShaderMapTables ownTables = mapper.CreateShaderMaps("SHADERS");
  ASSERT_NE(ownTables.byName, nullptr);
  EXPECT_NE(mapper.CreateShaderMap(ownTables, "Ring", 7, 0, 0), nullptr);
  // The second shader clashes only by its upper-cased name, since its id of 8 is new. The call is
  // refused with the last line below.
  EXPECT_EQ(mapper.CreateShaderMap(ownTables, "ring", 8, 0, 0), nullptr);
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{
                               "Error: Duplicated LightChannel: gen",
                               "Error: Duplicated LightParam: type",
                               "Error: Duplicated ShaderParam: bias",
                               "Error: Duplicated ShaderMapInt: ring",
                           }));
}

TEST_F(XmlMaps, DuplicateEnumIdJoinsTheExistingValues) {
  XmlMapper mapper(1.0);
  EnumTable* table = mapper.CreateEnumMap("TEST");
  ASSERT_NE(table, nullptr);
  EnumValueMap* first = mapper.CreateEnumValueMap(table, 7);
  EXPECT_TRUE(mapper.AddEnumValue(first, "One", 1));
  TakeConsole();
  // A duplicate enum id prints its line but returns the existing value map, so later values join
  // it.
  EnumValueMap* again = mapper.CreateEnumValueMap(table, 7);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(mapper.AddEnumValue(again, "Two Words", 2));
  // Value names are upper-cased as keys, so "ONE" clashes with "One" and the value 9 is refused.
  EXPECT_FALSE(mapper.AddEnumValue(again, "ONE", 9));
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"Error: Duplicated EnumValueMap: 7",
                                                     "Error: Duplicated EnumValue: ONE"}));
  EXPECT_EQ(mapper.FindEnumValue("TEST", 7, "one")->value, 1);
  EXPECT_EQ(mapper.FindEnumValue("TEST", 7, "two words")->value, 2);
  EXPECT_EQ(mapper.FindEnumValue("TEST", 7, "TwoWords")->value, 2);
  // The count is 3: "One", plus "Two Words" stored both with its blank and as "TWOWORDS". That
  // second spelling is why "TwoWords" is found above.
  EXPECT_EQ(first->GetCount(), 3u);
}

TEST_F(XmlMaps, ShaderIdTakenAgainFindsTheNewerShader) {
  XmlMapper mapper(1.0);
  const ShaderMapTables tables = mapper.CreateShaderMaps("TEST");
  ShaderMap* older = mapper.CreateShaderMap(tables, "Older", 5, 0, 3);
  ShaderMap* newer = mapper.CreateShaderMap(tables, "Newer", 5, 1, 4);
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  // Both shaders are created with id 5. The id table now points at the newer shader, while the
  // name table still holds the older one under its own name.
  EXPECT_EQ(mapper.FindShaderById("TEST", 5), newer);
  EXPECT_EQ(mapper.FindShaderByName("TEST", "older"), older);
  EXPECT_EQ(older->thirdValue, 3);
  EXPECT_EQ(newer->name, String("NEWER"));
  // Missing tables are said before anything else.
  TakeConsole();
  // Each call leaves one table out. The line names the missing table, and the call returns null
  // before anything is created.
  EXPECT_EQ(mapper.CreateShaderMap(ShaderMapTables{tables.byName, nullptr}, "X", 1, 0, 0), nullptr);
  EXPECT_EQ(mapper.CreateShaderMap(ShaderMapTables{nullptr, tables.byId}, "X", 1, 0, 0), nullptr);
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"Fatal: Missing ShaderMapsInt:",
                                                     "Fatal: Missing ShaderMapsStr:"}));
}

TEST_F(XmlMaps, DefaultParamsNeedAShaderParameterOfTheirName) {
  XmlMapper mapper(2.0);
  DefaultMapEntry* entry = mapper.CreateDefaultMap("TEST");
  ASSERT_NE(entry, nullptr);
  TakeConsole();

  // A null entry prints an Error line and returns null.
  EXPECT_EQ(mapper.CreateDefaultValues(nullptr, "Lost", 1003), nullptr);
  // The default map set's shaders live under ALL: a set of another map set finds none.
  DefaultValues* orphan = mapper.CreateDefaultValues(entry, "Orphan", 1003);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->shader, nullptr);
  GeData color(Vector(1.0, 0.0, 0.0));
  // Without a shader there is no parameter to match, so every AddDefaultParam on this set fails.
  EXPECT_FALSE(mapper.AddDefaultParam(orphan, "Color", color));
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{
                               "Error: Missing DefaultMap:", "Fatal: Missing ShaderMapInt: TEST",
                               "Error: Cannot found ShaderRoot: Color"}));

  // The const_cast is needed because GetDefaultMap is read through a const accessor, while
  // CreateDefaultValues needs a mutable entry.
  DefaultMapEntry* all = const_cast<DefaultMapEntry*>(mapper.GetDefaultMap().Find(kAll));
  DefaultValues* set = mapper.CreateDefaultValues(all, "Warm", 1003);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->shader, mapper.FindShaderById(kAll, 1003));
  // A name clash in any case returns the existing set. The id of 1002 is ignored, so shaderId
  // stays 1003.
  EXPECT_EQ(mapper.CreateDefaultValues(all, "warm", 1002), set);
  GeData name("Spot");
  GeData position(0.25);
  // Nope is not a parameter of GKRGB, so it is refused with a line.
  EXPECT_FALSE(mapper.AddDefaultParam(set, "Nope", name));
  // The name is matched against the GKRGB parameter in any case. The row stores INTERPOL, the
  // shader parameter's type code 101, and the upper-cased value SPOT.
  EXPECT_TRUE(mapper.AddDefaultParam(set, "interpol", name));
  EXPECT_TRUE(mapper.AddDefaultParam(set, "Position", position));
  EXPECT_TRUE(mapper.AddDefaultParam(set, "position", position));
  EXPECT_EQ(TakeConsole(),
            (std::vector<std::string>{"Error: Duplicated DefaultValues: warm",
                                      "Error: Cannot found DefaultParam c4dId: Nope"}));
  // No duplicate test: the same name twice gives two entries; String values are upper-cased.
  ASSERT_EQ(set->params.GetCount(), 3u);
  EXPECT_EQ(set->shaderId, 1003);
  EXPECT_EQ(set->params[0].name, String("INTERPOL"));
  EXPECT_EQ(set->params[0].value.GetString(), String("SPOT"));
  EXPECT_EQ(set->params[0].typeCode, 101);
  EXPECT_EQ(set->params[1].name, String("POSITION"));
  EXPECT_EQ(set->params[2].name, String("POSITION"));
}

TEST_F(XmlMaps, MapSetEntryReadsTwoNumbers) {
  struct Case {
    const char* name;
    Int32 major, minor;
  } cases[] = {{"ALL", 0, 0}, {"20_5", 20, 5}, {"1_2_3", 0, 0}, {"7", 0, 0}, {"x_9", 0, 9}};
  for (const Case& c : cases) {
    // The name is read as major_minor. Exactly two underscore-separated parts give two numbers,
    // and each part that is not numeric reads as 0, as "x_9" shows. Other shapes give 0 and 0, and
    // the name is kept as given.
    const MapSetEntry entry{String(c.name)};
    EXPECT_EQ(entry.major, c.major) << c.name;
    EXPECT_EQ(entry.minor, c.minor) << c.name;
    EXPECT_EQ(entry.name, String(c.name));
  }
}

// A creation that runs out of memory prints its line, adds nothing, and leaks nothing.
TEST_F(XmlMaps, CreationOutOfMemoryIsOneLine) {
  using vorpa::host::Fault;
  using vorpa::host::TypeKey;
  struct Case {
    const char* key;
    const char* line;
    // A plain function pointer, so each lambda below must not capture anything.
    void (*create)(XmlMapper&);
  } cases[] = {
      {TypeKey<ShaderMap>(), "Fatal: Cannot allocate ShaderMap: Ring",
       [](XmlMapper& m) {
         // The three shader cases make the same call but fail at different allocations: the
         // ShaderMap itself, the name-table node or the id-table node. Each failure prints its own
         // line.
         EXPECT_EQ(m.CreateShaderMap(m.CreateShaderMaps("T"), "Ring", 7, 0, 0), nullptr);
       }},
      {TypeKey<krato_Map<String, ShaderMap*>::Node>(), "Fatal: in ShaderMapStr creation: Ring",
       [](XmlMapper& m) {
         EXPECT_EQ(m.CreateShaderMap(m.CreateShaderMaps("T"), "Ring", 7, 0, 0), nullptr);
       }},
      {TypeKey<krato_Map<Int32, ShaderMap*>::Node>(), "Fatal: in ShaderMapInt creation: Ring",
       [](XmlMapper& m) {
         EXPECT_EQ(m.CreateShaderMap(m.CreateShaderMaps("T"), "Ring", 7, 0, 0), nullptr);
       }},
      {TypeKey<krato_Map<String, EnumTable>::Node>(), "Fatal: in EnumMap creation: T",
       [](XmlMapper& m) { EXPECT_EQ(m.CreateEnumMap("T"), nullptr); }},
      {TypeKey<krato_Map<String, LightChannel>::Node>(), "Fatal: in LightChannel creation: Beam",
       [](XmlMapper& m) {
         EXPECT_EQ(m.CreateLightChannel(m.CreateLightChannelMap("T"), "Beam"), nullptr);
       }},
      {TypeKey<krato_Map<String, DefaultValues>::Node>(), "Fatal: in DefaultValues creation: Set",
       [](XmlMapper& m) {
         EXPECT_EQ(m.CreateDefaultValues(m.CreateDefaultMap("T"), "Set", 1003), nullptr);
       }},
  };
  for (const Case& c : cases) {
    // A fresh mapper for each case keeps the tables made by one case out of the next.
    XmlMapper mapper(1.0);
    TakeConsole();
    // Only allocations of the type named by the key fail, so the map-set creation inside the
    // lambda can still succeed.
    vorpa::host::InjectFault(Fault::NewObject, c.key);
    c.create(mapper);
    // Faults are cleared before the next mapper is built, so its built-in tables are made
    // normally.
    vorpa::host::ClearFaults();
    const std::vector<std::string> console = TakeConsole();
    ASSERT_FALSE(console.empty()) << c.line;
    // Lines from earlier steps may come first, so only the last line is checked.
    EXPECT_EQ(console.back(), c.line);
  }
}

}  // namespace
