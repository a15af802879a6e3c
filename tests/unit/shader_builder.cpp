// Gradients from shader roots: knots from the roots a "KNOTS" list names, the alpha gradient of a
// gradient that may carry one, parameters with host ids, flags without, and the results that a
// light parameter cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "VORPA_import_XmlMap.h"
#include "VORPA_import_XmlShader.h"
#include "VORPA_import_XmlValue.h"
#include "c4d.h"
#include "host_runtime.h"

namespace {

using vorpa::host::ConsoleTexts;

// One parameter of a test root: the key it is stored under, the host id (0 means none), a type
// code and the value; Root turns each one into a TreeParam among the root's own parameters.
struct P {
  const char* key;
  Int32 c4dId;
  Int32 typeCode;
  GeData value;
};

// Fills only ownParams, so inheritedParams stays empty; a test that needs inherited parameters
// sets them on the returned root, as the root stored under "61" does.
ShaderRoot Root(const char* name, Int32 shaderId, const std::vector<P>& params) {
  ShaderRoot root;
  root.name = String(name);
  root.shaderId = shaderId;
  for (const P& p : params)
    root.ownParams.Set(String(p.key), TreeParam(p.c4dId, p.typeCode, p.value));
  return root;
}

// A knot root named GKRGB with shader id 1003 carrying the four parameters the builder reads for a
// knot (COLOR, INTENSITY, POSITION, BIAS); only the position varies unless a colour is passed,
// which is white by default.
ShaderRoot Knot(Float64 position, const GeData& colour = GeData(Vector(1.0, 1.0, 1.0))) {
  return Root("GKRGB", 1003,
              {{"COLOR", 0, 12, colour},
               {"INTENSITY", 0, 5, GeData(1.0)},
               {"POSITION", 0, 5, GeData(position)},
               {"BIAS", 0, 5, GeData(0.5)}});
}

// The KNOTS string lists map keys of knot roots separated by commas, e.g. "21,22" asks for the
// roots stored under "21" and "22" in that order.
ShaderRoot GradientRoot(const char* knots, Int32 shaderId = 1002) {
  return Root("GRADIENTRGB", shaderId, {{"KNOTS", 0, 1003, GeData(String(knots))}});
}

// Keeps only console lines that begin with "Error:" (rfind from position 0 is a prefix test), so
// checks ignore any other console output.
std::vector<std::string> Errors() {
  std::vector<std::string> lines;
  for (const std::string& line : ConsoleTexts())
    if (line.rfind("Error:", 0) == 0) lines.push_back(line);
  return lines;
}

// Each test stores roots with Add and builds one by key; builder is given pointers to getter,
// roots and mapSet, which are declared before it so they are constructed first and destroyed after
// it.
class ShaderBuilderTest : public ::testing::Test {
 protected:
  // Starts every test with an empty console recording so that Errors and ConsoleTexts see only
  // this test's lines.
  void SetUp() override { vorpa::host::ClearRecording(); }

  // Roots may be added after the builder exists because the builder reads the map through a
  // pointer.
  void Add(const char* key, const ShaderRoot& root) { roots.Set(String(key), root); }

  // The gradient that the root under key gives, after the console was cleared.
  ShaderResult Build(const char* key) {
    // Clearing before each build lets a test that builds several roots check the errors of each
    // build on its own.
    vorpa::host::ClearRecording();
    return builder.CreateGradientShader(String(key));
  }

  // Declared first, so the host session is constructed before, and destroyed after, the mapper,
  // getter and builder.
  vorpa::host::Session session;
  XmlMapper mapper{1.0};
  XmlValueGetter getter{&mapper, 1.0, Filename("tex")};
  krato_Map<String, ShaderRoot> roots;
  MapSetEntry mapSet{String(kXmlDefaultMapSet)};
  ShaderBuilder builder{&getter, &roots, &mapSet};
};

// Two knot keys give a gradient result named after the key "20", not after the root's name
// GRADIENTRGB, and the gradient can then be stored in a light's parameter.
TEST_F(ShaderBuilderTest, TwoWhiteKnotsMakeAGradientWithThoseKnots) {
  Add("20", GradientRoot("21,22"));
  Add("21", Knot(0.0));
  Add("22", Knot(1.0));
  const ShaderResult result = Build("20");
  ASSERT_EQ(result.kind, kShaderResultGradient);
  ASSERT_NE(result.gradient, nullptr);
  EXPECT_EQ(result.name, String("20"));
  // Asserted rather than expected so that the loop below never reads a knot that does not exist.
  ASSERT_EQ(result.gradient->GetKnotCount(), 2);
  for (Int32 i = 0; i < 2; ++i) {
    const GradientKnot knot = result.gradient->GetKnot(i);
    EXPECT_EQ(knot.col, Vector(1.0, 1.0, 1.0));
    EXPECT_EQ(knot.brightness, 1.0);
    // The loop index doubles as the expected position because the knots were made at 0.0 and 1.0,
    // which also shows that the knots keep the order of the KNOTS list.
    EXPECT_EQ(knot.pos, static_cast<Float64>(i));
    EXPECT_EQ(knot.bias, 0.5);
    EXPECT_EQ(knot.index, 0);
    // Every knot gets index 0 and interpolation 2, whatever its root holds.
    EXPECT_EQ(knot.interpolation, 2);
  }
  EXPECT_TRUE(Errors().empty());

  BaseObject* light = BaseObject::Alloc(Olight);
  ASSERT_NE(light, nullptr);
  // A return of 1 means the gradient was stored; the light's container then holds a gradient
  // custom data type under 100025 with the same two knots.
  EXPECT_EQ(builder.LinkShaderToParameter(light, 100025, result), 1);
  const auto* stored = static_cast<const Gradient*>(
      light->GetDataInstance()->GetCustomDataType(100025, CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetKnotCount(), 2);
  BaseObject::Free(light);
}

// ReadGradientKnot on single roots: each present and well-typed parameter fills its field, each
// missing or wrongly typed one leaves the GradientKnot default and adds an error.
TEST_F(ShaderBuilderTest, KnotRootsGiveTheirValuesAndDefaultsForWhatTheyLack) {
  struct Case {
    const char* what;
    ShaderRoot root;
    GradientKnot expected;
    std::vector<std::string> errors;
  };
  // A COLOR given as the single float 0.25 is expected as the grey vector (0.25, 0.25, 0.25).
  GradientKnot grey;
  grey.col = Vector(0.25, 0.25, 0.25);
  grey.pos = 0.3;
  grey.interpolation = 2;
  GradientKnot defaults;
  defaults.col = Vector(1.0, 1.0, 1.0);
  defaults.interpolation = 2;
  // Without BIAS the knot keeps the default bias and one "Cannot found all" error is reported; the
  // INTERPOL parameter does not change the interpolation.
  GradientKnot noBias = defaults;
  noBias.pos = 0.7;
  noBias.col = Vector(0.1, 0.2, 0.3);
  const std::vector<Case> cases = {
      {"a real colour", Knot(0.3, GeData(0.25)), grey, {}},
      {"no bias",
       Root("GKRGB", 1003,
            {{"COLOR", 0, 12, GeData(Vector(0.1, 0.2, 0.3))},
             {"INTENSITY", 0, 5, GeData(1.0)},
             {"POSITION", 0, 5, GeData(0.7)},
             {"INTERPOL", 0, 101, GeData(String("LINEAR"))}}),
       noBias,
       {"Error: Cannot found all Gradient Knot parameter: GKRGB"}},
      {"a text colour and an integer bias",
       Root("GKRGB", 1004,
            {{"COLOR", 0, 12, GeData(String("RED"))},
             {"INTENSITY", 0, 5, GeData(1.0)},
             {"POSITION", 0, 5, GeData(0.0)},
             {"BIAS", 0, 5, GeData(Int32(1))}}),
       defaults,
       {"Error: Wrong Gradient Knot 'COLOR' data: GKRGB_COLOR",
        "Error: Wrong Gradient Knot 'BIAS' data: GKRGB_BIAS",
        "Error: Cannot found all Gradient Knot parameter: GKRGB"}},
      {"not a knot",
       GradientRoot("1"),
       defaults,
       {"Error: ShaderRoot is not GradientKnot: GRADIENTRGB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorpa::host::ClearRecording();
    // The console is cleared per case so each case's expected errors are compared alone.
    const GradientKnot knot = builder.ReadGradientKnot(c.root);
    EXPECT_EQ(knot.col, c.expected.col);
    EXPECT_EQ(knot.brightness, c.expected.brightness);
    EXPECT_EQ(knot.pos, c.expected.pos);
    EXPECT_EQ(knot.bias, c.expected.bias);
    // Interpolation is 2 in every case, including the one whose INTERPOL says LINEAR.
    EXPECT_EQ(knot.interpolation, 2);
    // The parameters are visited in the map's order.
    std::vector<std::string> errors = Errors();
    std::vector<std::string> expected = c.errors;
    // Both lists are sorted so the comparison holds for any visiting order.
    std::sort(errors.begin(), errors.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(errors, expected);
  }
}

// Key "99" names no stored root and the empty key between the two commas names none either; both
// are skipped without any error, leaving the two knots in list order.
TEST_F(ShaderBuilderTest, KnotKeysThatNameNoRootAreLeftOut) {
  Add("20", GradientRoot("21,99,,22"));
  Add("21", Knot(0.0));
  Add("22", Knot(1.0));
  const ShaderResult result = Build("20");
  ASSERT_NE(result.gradient, nullptr);
  ASSERT_EQ(result.gradient->GetKnotCount(), 2);
  EXPECT_EQ(result.gradient->GetKnot(0).pos, 0.0);
  EXPECT_EQ(result.gradient->GetKnot(1).pos, 1.0);
  EXPECT_TRUE(Errors().empty());
}

// ALPHA is read as a list of gradient keys: exactly one key builds an alpha gradient from that
// root, and two keys build none and print nothing at all.
TEST_F(ShaderBuilderTest, OneAlphaKeyBuildsTheAlphaGradientAndTwoBuildNone) {
  Add("21", Knot(0.0));
  Add("22", Knot(1.0));
  Add("30", GradientRoot("21,22"));
  Add("31", GradientRoot("22"));
  Add("40",
      Root("GRADIENTALPHA", 1006,
           {{"KNOTS", 0, 1003, GeData(String("21"))}, {"ALPHA", 0, 1002, GeData(String("30"))}}));
  // This root has no KNOTS parameter, yet a gradient is still expected, only without alpha.
  Add("41", Root("GRADIENTALPHA", 1006, {{"ALPHA", 0, 1002, GeData(String("30,31"))}}));

  ShaderResult one = Build("40");
  ASSERT_NE(one.gradient, nullptr);
  EXPECT_EQ(one.gradient->GetKnotCount(), 1);
  const Gradient* alpha = static_cast<const Gradient*>(one.gradient)->GetAlphaGradient();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetKnotCount(), 2);
  EXPECT_TRUE(Errors().empty());

  ShaderResult two = Build("41");
  ASSERT_NE(two.gradient, nullptr);
  EXPECT_EQ(static_cast<const Gradient*>(two.gradient)->GetAlphaGradient(), nullptr);
  // ConsoleTexts rather than Errors: not even a non-error line may be printed for the two-key
  // ALPHA.
  EXPECT_TRUE(ConsoleTexts().empty());
}

// Root 50's ALPHA names root 50 itself; its alpha gradient is built once, with the single knot,
// and the nested ALPHA is reported instead of being followed again.
TEST_F(ShaderBuilderTest, AnAlphaThatNamesItsOwnGradientIsFollowedOnce) {
  Add("21", Knot(0.5));
  Add("50",
      Root("GRADIENTALPHA", 1006,
           {{"KNOTS", 0, 1003, GeData(String("21"))}, {"ALPHA", 0, 1002, GeData(String("50"))}}));
  const ShaderResult result = Build("50");
  ASSERT_NE(result.gradient, nullptr);
  const Gradient* alpha = static_cast<const Gradient*>(result.gradient)->GetAlphaGradient();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetKnotCount(), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "Error: Cannot create gradient alpha shader: GRADIENTALPHA_ALPHA"});
}

// Own parameters with a host id are written into the gradient's data at that id when their value
// converts; values that do not convert are left unset and reported, an id of 0 is reported, and
// inherited parameters are refused as a whole.
TEST_F(ShaderBuilderTest, ParametersWithHostIdsAreSetAndOthersReported) {
  Add("21", Knot(0.0));
  Add("60", Root("GRADIENTRGB", 1002,
                 {{"KNOTS", 0, 1003, GeData(String("21"))},
                  {"INTERPOLATION", 1001, 101, GeData(String("LINEAR"))},
                  {"MODE", 1002, 101, GeData(String("NOSUCHMODE"))},
                  {"TURBULENCE", 1003, 5, GeData(0.25)},
                  {"SUB", 1004, 1002, GeData(String("21"))},
                  {"LOOSE", 0, 5, GeData(1.0)}}));
  ShaderRoot withParent = GradientRoot("21");
  withParent.inheritedParams.Set(String("ANGLE"), TreeParam(2001, 5, GeData(1.0)));
  Add("61", withParent);

  const ShaderResult result = Build("60");
  ASSERT_NE(result.gradient, nullptr);
  EXPECT_EQ(result.gradient->GetKnotCount(), 1);
  // The text LINEAR for INTERPOLATION is expected to be stored as Int32 4.
  EXPECT_EQ(result.gradient->GetData(1001), GeData(Int32(4)));
  // An unknown enum text gives two errors (the channel enum lookup and the parameter) and leaves
  // id 1002 empty.
  EXPECT_TRUE(result.gradient->GetData(1002).IsEmpty());
  EXPECT_EQ(result.gradient->GetData(1003), GeData(0.25));
  // A sub-shader key whose root is a knot rather than a gradient's sub-shader is reported and not
  // set.
  EXPECT_TRUE(result.gradient->GetData(1004).IsEmpty());
  std::vector<std::string> errors = Errors();
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Error: Cannot find Channel Enum: 101 NOSUCHMODE",
                        "Error: Gradient not contain SubShader with id: GRADIENTRGB_SUB",
                        "Error: Not found enum value: GRADIENTRGB_MODE",
                        "Error: parameter without ID: GRADIENTRGB_LOOSE",
                    }));

  const ShaderResult inherited = Build("61");
  ASSERT_NE(inherited.gradient, nullptr);
  // The inherited ANGLE is not written, and a single error names the root rather than the
  // parameter.
  EXPECT_TRUE(inherited.gradient->GetData(2001).IsEmpty());
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "Error: Parent parameters not allowed in Gradient: GRADIENTRGB"});
}

// The FLAGS root accepts exactly MIRRORX, MIRRORY and ALPHAONLY with id 0 and prints nothing; any
// other key, or the same key on another root, is reported as a parameter without id, named
// root_key.
TEST_F(ShaderBuilderTest, ShaderWithFlagsAcceptsItsThreeFlagsWithoutIds) {
  const ShaderRoot flags = Root("FLAGS", 1007, {});
  const ShaderRoot other = Root("GRADIENTRGB", 1002, {});
  const TreeParam param(0, 1, GeData(Int32(1)));
  for (const char* key : {"MIRRORX", "MIRRORY", "ALPHAONLY"})
    builder.CheckFlagParameter(flags, param, String(key));
  EXPECT_TRUE(ConsoleTexts().empty());
  builder.CheckFlagParameter(flags, param, String("MIRRORZ"));
  builder.CheckFlagParameter(other, param, String("MIRRORX"));
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Error: parameter without ID: FLAGS_MIRRORZ",
                                      "Error: parameter without ID: GRADIENTRGB_MIRRORX"}));
}

// A knot root builds no shader, a missing key builds none, and a failed gradient allocation builds
// none; a None result is refused by LinkShaderToParameter, which returns 0.
TEST_F(ShaderBuilderTest, RootsThatMakeNoGradientAreNotSet) {
  Add("21", Knot(0.0));
  BaseObject* light = BaseObject::Alloc(Olight);
  ASSERT_NE(light, nullptr);

  ShaderResult knot = Build("21");
  EXPECT_EQ(knot.kind, kShaderResultNone);
  EXPECT_EQ(knot.gradient, nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error: Shader without allocation: GKRGB '21'"});
  vorpa::host::ClearRecording();
  EXPECT_EQ(builder.LinkShaderToParameter(light, 100025, knot), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error: Cannot set shader: '21'"});
  // Nothing at all was written under 100025, not even an empty entry.
  EXPECT_EQ(light->GetDataInstance()->GetDataPointer(100025), nullptr);

  ShaderResult missing = Build("77");
  EXPECT_EQ(missing.kind, kShaderResultNone);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error: Not found shader in tree: 77"});

  Add("20", GradientRoot("21"));
  // The next allocation of a Gradient fails; the later Build of the same root succeeds again.
  vorpa::host::InjectFault(vorpa::host::Fault::NewObject, vorpa::host::TypeKey<Gradient>());
  ShaderResult failed = Build("20");
  EXPECT_EQ(failed.kind, kShaderResultNone);
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Error: Cannot allocate gradient shader: GRADIENTRGB",
                                      "Error: Cannot create Gradient shader: 20"}));

  // A gradient for a parameter without id is still stored, after its line.
  ShaderResult made = Build("20");
  ASSERT_NE(made.gradient, nullptr);
  EXPECT_EQ(builder.LinkShaderToParameter(light, 0, made), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error: Shader C4dId in null: '20'"});
  EXPECT_NE(light->GetDataInstance()->GetCustomDataType(0, CUSTOMDATATYPE_GRADIENT), nullptr);
  BaseObject::Free(light);

  // A gradient that the host does not take (here: no object to take it) is not set.
  EXPECT_EQ(builder.LinkShaderToParameter(nullptr, 100025, made), 0);
}

}  // namespace
