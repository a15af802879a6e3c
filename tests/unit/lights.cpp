// The lights of an import: the lights group, the order and names of the lights, plain lights and
// lights written from their parameter records, targets, placement in the scene or in an element's
// frame, layers, and the file names that a record may give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Light.h"
#include "VORPA_import_c4d_Status.h"
#include "attrib_test_support.h"

namespace {

using attrib_test::CountLines;
using vtest::WElement;
using vtest::WLight;
using vtest::WParam;
namespace fs = std::filesystem;

// Used to check the angles that the lights are given in radians: the records' 30 and 60 degrees
// should come back as π/6 and π/3.
constexpr Float64 kPi = 3.14159265358979323846;

// File light kinds and the light types they become.
constexpr int32_t kFileSpot = 0;      // type 4
// The omni kind is the only one that the tests expect to get no target null and no target tag.
constexpr int32_t kFileOmni = 1;      // type 0
constexpr int32_t kFileParallel = 2;  // type 1

// Builds a light record whose fields, apart from position and target, are the same fixed values
// for every test, so parameters can be compared with literals: colour (1, 0.5, 0.25), brightness
// 0.75, shadow 2, length 12, angles 30/60, distances 5/500 and falloff 0.5. An element of -1
// leaves the light in the scene. A number of -1 adds no number to its name.
WLight MakeLight(const char* name, int32_t kind, vtest::WVec position, vtest::WVec target,
                 int32_t element = -1, int32_t number = -1) {
  WLight l;
  l.name = name;
  l.kind = kind;
  l.element = element;
  l.number = number;
  l.position = position;
  l.target = target;
  l.colour = {1.0, 0.5, 0.25};
  l.brightness = 0.75;
  l.shadow = 2;
  l.length = 12;
  l.innerAngle = 30;
  l.outerAngle = 60;
  l.innerDistance = 5;
  l.outerDistance = 500;
  l.falloff = 0.5;
  return l;
}

// One placed element, "Lamp element" on the second layer, at file position (10, 20, 30).
WElement LampElement(double angle = 0.0, bool mirror = false) {
  // Layer 1 is the second of the two layers that LoadLights gives the scene, "Layer B". The layer
  // test expects element lights to end up on it.
  WElement e = attrib_test::PlacedElement("Lamp element", 0, 0);
  e.layer = 1;
  e.position = {10, 20, 30};
  e.angle = angle;
  e.size1 = {1, 1, 1};
  e.size2 = {1, 1, 1};
  e.mirror = mirror;
  return e;
}

// Walks only the direct children, through GetDown and then GetNext. A null parent gives an empty
// list, so tests can ask for the children of a Lights group that was never made.
std::vector<BaseObject*> Children(BaseObject* parent) {
  std::vector<BaseObject*> list;
  for (BaseObject* op = parent ? parent->GetDown() : nullptr; op; op = op->GetNext())
    list.push_back(op);
  return list;
}

// Returns the first direct child whose UTF-8 name matches exactly, or null if there is none.
BaseObject* Child(BaseObject* parent, const std::string& name) {
  for (BaseObject* op : Children(parent))
    if (op->GetName().GetUtf8() == name) return op;
  return nullptr;
}

// Copies the stored value, or returns an empty GeData when the id was never set. This lets tests
// tell a parameter left at the object's default (IsEmpty) from one that was written.
GeData Param(BaseObject* op, Int32 id) {
  const GeData* data = op->GetDataInstance()->GetDataPointer(id);
  return data ? *data : GeData();
}

// The second console line of every light built, in order.
std::vector<std::string> CreatedLights() {
  // The rfind at position 0 is a starts-with test, so only lines that begin with the prefix are
  // kept, in console order.
  std::vector<std::string> lines;
  for (const std::string& line : attrib_test::Console())
    if (line.rfind("Create Light: ", 0) == 0) lines.push_back(line);
  return lines;
}

// Element-frame placement goes through rotation and scaling, so the components are compared within
// 1e-9 instead of exactly.
void ExpectNear(const Vector& a, const Vector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

class LightsTest : public attrib_test::SceneTest {
 protected:
  // Reads a scene with the element and the lights, with a root null in the active document.
  // With textures, the texture folder is fixed as an import fixes it, from the given folder.
  void LoadLights(std::vector<WLight> lights, WElement element = LampElement(),
                  std::vector<vtest::WTexture> textures = {}, const char* textureFolder = "tex") {
    // One shader, the given element and a single placement make up the scene. Naming two layers
    // lets an element's layer index 1 resolve to "Layer B".
    vtest::SceneDesc scene =
        attrib_test::TriangleScene({{"Shader", 0, 0, 0.5, 0.5, 0.5}}, {element}, {{0, 0}});
    scene.layers = {"Layer A", "Layer B"};
    scene.lights = std::move(lights);
    scene.textures = std::move(textures);
    Load(scene);
    // Materials are only prepared when the scene has textures. The ASSERT leaves this helper, not
    // the calling test, if preparation fails.
    if (!scene.textures.empty()) {
      Settings().textureFolder = Filename(textureFolder);
      ASSERT_EQ(attrib->PrepareMaterials(), 0);
    }
    // These settings are fixed after Load, so every test starts the same way. Lights are on, "_"
    // joins name parts as in "Lamp_3_Target", and offset and layer grouping are off. Tests switch
    // the last two on after calling LoadLights.
    Settings().importLights = true;
    Run().separator = String("_");
    Settings().applyOffset = false;
    Settings().groupByLayer = false;
    // The import root is a null named "house" at the top of the document. The Lights group is
    // looked for among its direct children.
    root = BaseObject::Alloc(Onull);
    ASSERT_NE(root, nullptr);
    root->SetName(String("house"));
    Doc()->InsertObject(root, nullptr, nullptr);
    Run().importRoot = root;
    // The Light is made last, once the scene, settings and root exist. Loading again replaces it.
    light = std::make_unique<Light>(context);
  }

  BaseObject* LightsNull() { return Child(root, "Lights"); }

  // Releases the Light at the end of each test.
  void TearDown() override { light.reset(); }

  BaseObject* root = nullptr;
  std::unique_ptr<Light> light;
};

// Two ways to get nothing: the option off with a record present, and the option on with no
// records. Both return 0 and add nothing under root, not even the Lights group.
TEST_F(LightsTest, NothingIsMadeWithTheOptionOffOrWithoutRecords) {
  LoadLights({MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0})});
  Settings().importLights = false;
  EXPECT_EQ(light->ImportLights(), 0);
  EXPECT_TRUE(Children(root).empty());

  LoadLights({});
  EXPECT_EQ(light->ImportLights(), 0);
  EXPECT_TRUE(Children(root).empty());
}

// In update mode, an existing "Lights" null that carries the update tag is expected to stay as the
// only child of root. It should get no children, and no "Create Light" line should be logged.
TEST_F(LightsTest, ALightsGroupWithTheNoUpdateTagIsKeptAsItIs) {
  LoadLights({MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0})});
  Settings().mode = kImportModeUpdate;
  BaseObject* group = BaseObject::Alloc(Onull);
  ASSERT_NE(group, nullptr);
  group->SetName(String("Lights"));
  Doc()->InsertObject(group, root, nullptr);
  ASSERT_NE(group->MakeTag(ID_VORPA_UPDATETAG), nullptr);

  EXPECT_EQ(light->ImportLights(), 0);
  EXPECT_EQ(Children(root).size(), 1u);
  EXPECT_TRUE(Children(group).empty());
  EXPECT_TRUE(CreatedLights().empty());
}

// Record B is given instance group 0, and only C and A are expected to be built, in that order.
// This shows that records are built from the last one back and that the element index is the
// record's index.
TEST_F(LightsTest, RecordsAreBuiltLastFirstWithProgressAlsoForSkippedOnes) {
  LoadLights({MakeLight("A", kFileOmni, {0, 0, 0}, {0, 0, 0}),
              MakeLight("B", kFileOmni, {0, 0, 0}, {0, 0, 0}),
              MakeLight("C", kFileOmni, {0, 0, 0}, {0, 0, 0})});
  Scene().lights[1].instanceGroup = 0;
  // Clears earlier recordings, so only the status calls of this import are counted.
  vorpa::host::ClearRecording();

  EXPECT_EQ(light->ImportLights(), 0);
  EXPECT_EQ(CreatedLights(),
            (std::vector<std::string>{"Create Light: C  Isbase: 0  Element index 2",
                                      "Create Light: A  Isbase: 0  Element index 0"}));
  std::vector<Int32> bars;
  std::vector<std::string> texts;
  for (const auto& call : vorpa::host::Recorded().status) {
    if (call.kind == vorpa::host::StatusKind::Bar) bars.push_back(call.value);
    if (call.kind == vorpa::host::StatusKind::Text) texts.push_back(call.text);
  }
  // One bar value per record, skipped B included. The values match i*100/3 with integer division
  // for i = 0, 1, 2, so the bar never reaches 100 here.
  EXPECT_EQ(bars, (std::vector<Int32>{0, 33, 66}));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Vorpa: building lights...");
  // The status line is expected to be cleared as the very last status call.
  EXPECT_EQ(vorpa::host::Recorded().status.back().kind, vorpa::host::StatusKind::Clear);

  BaseObject* group = LightsNull();
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group->GetTag(ID_VORPA_SORTTAG), nullptr);
  std::vector<std::string> names;
  for (BaseObject* op : Children(group)) names.push_back(op->GetName().GetUtf8());
  // The group carries the sort tag, and its children run A then C, the reverse of the order in
  // which they were built.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
}

TEST_F(LightsTest, NamesCarryTheLightNumberWithAndWithoutAnElement) {
  // Without an element, number 3 gives "Lamp_3" and its target "Lamp_3_Target". With element 0,
  // the element's name replaces the record's: "Lamp element_3". "Bare" has an element and no
  // number, so it is just "Lamp element", and as an omni it has no target.
  LoadLights({MakeLight("Lamp", kFileSpot, {0, 0, 0}, {0, 0, -1}, -1, 3),
              MakeLight("Lamp", kFileSpot, {10, 30, 20}, {10, 30, 0}, 0, 3),
              MakeLight("Bare", kFileOmni, {0, 0, 0}, {0, 0, 0}, 0, -1)});
  EXPECT_EQ(light->ImportLights(), 0);
  std::vector<std::string> names;
  for (BaseObject* op : Children(LightsNull())) names.push_back(op->GetName().GetUtf8());
  // Sorted, because only the set of names is checked here, not the order of the children.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Lamp element", "Lamp element_3",
                                             "Lamp element_3_Target", "Lamp_3", "Lamp_3_Target"}));
}

TEST_F(LightsTest, OmniHasNoTargetAndOtherTypesGetATargetNullAndTag) {
  LoadLights({MakeLight("Omni", kFileOmni, {1, 2, 3}, {4, 5, 6}),
              MakeLight("Spot", kFileSpot, {1, 2, 3}, {4, 5, 6}),
              MakeLight("Parallel", kFileParallel, {1, 2, 3}, {7, 8, 9})});
  EXPECT_EQ(light->ImportLights(), 0);
  BaseObject* group = LightsNull();
  ASSERT_NE(group, nullptr);
  // Five children: the three lights plus a target null for the spot and one for the parallel
  // light.
  EXPECT_EQ(Children(group).size(), 5u);

  BaseObject* omni = Child(group, "Omni");
  ASSERT_NE(omni, nullptr);
  EXPECT_EQ(omni->GetType(), Olight);
  // The omni is expected as type 0 with falloff used. It should have no inner flag, no target tag
  // and no target null, and its position should be copied unchanged because offset is off.
  EXPECT_EQ(Param(omni, kLightType), GeData(Int32(0)));
  EXPECT_EQ(omni->GetTag(Ttargetexpression), nullptr);
  EXPECT_EQ(Child(group, "Omni_Target"), nullptr);
  EXPECT_EQ(Param(omni, kLightUseFalloff), GeData(Int32(1)));
  EXPECT_TRUE(Param(omni, kLightUseInner).IsEmpty());
  EXPECT_EQ(Param(omni, kLightColor), GeData(Vector(1.0, 0.5, 0.25)));
  EXPECT_EQ(Param(omni, kLightIntensity), GeData(0.75));
  EXPECT_EQ(Param(omni, kLightShadowType), GeData(Int32(2)));
  EXPECT_EQ(Param(omni, kLightInnerDistance), GeData(5.0));
  EXPECT_EQ(Param(omni, kLightOuterDistance), GeData(500.0));
  EXPECT_EQ(omni->GetRelPos(), Vector(1, 2, 3));

  // Spot kind 0 is expected as type 4 and parallel kind 2 as type 1. Each gets the inner flag, its
  // angles in radians, the record's length and falloff, and a target null at its record target.
  // Its target tag should link to that null.
  for (const auto& [name, type, target] :
       {std::tuple{"Spot", 4, Vector(4, 5, 6)}, std::tuple{"Parallel", 1, Vector(7, 8, 9)}}) {
    SCOPED_TRACE(name);
    BaseObject* op = Child(group, name);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(Param(op, kLightType), GeData(Int32(type)));
    EXPECT_EQ(Param(op, kLightUseInner), GeData(Int32(1)));
    EXPECT_NEAR(Param(op, kLightInnerAngle).GetFloat(), kPi / 6, 1e-12);
    EXPECT_NEAR(Param(op, kLightOuterAngle).GetFloat(), kPi / 3, 1e-12);
    EXPECT_EQ(Param(op, kLightLength), GeData(12.0));
    EXPECT_EQ(Param(op, kLightFalloff), GeData(0.5));
    BaseObject* targetNull = Child(group, std::string(name) + "_Target");
    ASSERT_NE(targetNull, nullptr);
    EXPECT_EQ(targetNull->GetType(), Onull);
    EXPECT_EQ(targetNull->GetRelPos(), target);
    BaseTag* tag = op->GetTag(Ttargetexpression);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetDataInstance()->GetLink(TARGETEXPRESSIONTAG_LINK, Doc()), targetNull);
  }
}

TEST_F(LightsTest, PhotometricUseMakesAPhotometricLightWithItsFileInTheTextureFolder) {
  // Although this record has the omni kind, turning on the photometric records is expected to give
  // type 9 and photometric use 1. It should still get a target null and a target tag.
  WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, -5});
  lamp.params.params = {WParam::Number("C4D_VER_MAIN", 2025), WParam::Text("C4D_GEN_TYPE", "Omni"),
                        WParam::Number("C4D_PHO_USEIES", 1),
                        WParam::Text("C4D_PHO_FILE", "downlight.ies"),
                        WParam::Text("C4D_PHO_UNIT", "lx")};
  LoadLights({lamp});
  EXPECT_EQ(light->ImportLights(), 0);
  BaseObject* op = Child(LightsNull(), "Lamp");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(Param(op, kLightType), GeData(Int32(9)));
  EXPECT_EQ(Param(op, kLightPhotometricUse), GeData(Int32(1)));
  EXPECT_EQ(Param(op, 90037), GeData(Int32(2)));
  const GeData file = Param(op, 90036);
  ASSERT_EQ(file.GetType(), DA_FILENAME);
  // The file parameter comes back as a filename made by joining the texture folder "tex" and the
  // record's name.
  EXPECT_EQ(file.GetFilename().GetString().GetUtf8(), "tex/downlight.ies");
  EXPECT_NE(op->GetTag(Ttargetexpression), nullptr);
  EXPECT_NE(Child(LightsNull(), "Lamp_Target"), nullptr);
  EXPECT_EQ(CountLines("Process light: 0"), 1);
}

// The photometric file of the scene is written into the texture folder that the import uses, and
// the light's parameter names that file, whatever folder or letter case the record gives.
TEST_F(LightsTest, ThePhotometricFileIsWrittenAndNamedByItsParameter) {
  // A texture folder outside "tex", so the test can show that the settings' folder is the one
  // used.
  const std::string chosen = (Folder() / "chosen").string();
  const struct {
    const char* what;
    const char* record;  // the C4D_PHO_FILE value
    const char* stored;  // the texture's stored path
    std::string folder;  // the settings' texture folder
    std::string file;    // the file written, which the parameter names
  } cases[] = {
      {"a sub-folder", "sub/inner.ies", "sub/inner.ies", "tex",
       (Folder() / "tex/inner.ies").string()},
      {"another letter case", "LAMP.IES", "lamp.ies", "tex", (Folder() / "tex/lamp.ies").string()},
      {"a folder of the user's", "lamp.ies", "lamp.ies", chosen, chosen + "/lamp.ies"},
  };
  // Each case loads one texture record, "ies", with its stored path and three bytes. A sub-folder
  // in the record is dropped ("sub/inner.ies" is written as tex/inner.ies). A record in another
  // letter case is matched to the stored name and written under the stored spelling.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0});
    lamp.params.params = {WParam::Number("C4D_PHO_USEIES", 1),
                          WParam::Text("C4D_PHO_FILE", c.record)};
    LoadLights({lamp}, LampElement(), {{"ies", c.stored, {'I', 'E', 'S'}, {}}}, c.folder.c_str());
    EXPECT_EQ(light->ImportLights(), 0);
    BaseObject* op = Child(LightsNull(), "Lamp");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(Param(op, kLightPhotometricFile).GetFilename().GetUtf8(), c.file);
    // The parameter should name a file that now exists on disk, not just a path.
    EXPECT_TRUE(fs::is_regular_file(c.file));
  }

  // An empty name names no file, and is not refused as one outside the folder.
  WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0});
  // An empty file name with photometric use on.
  lamp.params.params = {WParam::Number("C4D_PHO_USEIES", 1), WParam::Text("C4D_PHO_FILE", "")};
  LoadLights({lamp});
  vorpa::host::ClearRecording();
  EXPECT_EQ(light->ImportLights(), 0);
  // The empty name should log no refusal and leave the light's file parameter empty. By contrast,
  // IsConfinedFileName refuses an empty String when it is called directly.
  EXPECT_EQ(CountLines("Error: File name outside the texture folder refused: C4D_PHO_FILE ''"), 0);
  EXPECT_TRUE(Param(Child(LightsNull(), "Lamp"), kLightPhotometricFile).GetFilename().IsEmpty());
}

// A photometric file of the scene that cannot be written is told in one box with the file and the
// reason, however many lights name it, and the lights name no file; the import goes on.
TEST_F(LightsTest, APhotometricFileThatCannotBeWrittenIsToldAndNamedByNoLight) {
  // Two ways the texture folder can fail: a regular file named "tex" standing where the folder
  // should be, or an injected failure to create the "tex" folder.
  const struct {
    const char* what;
    std::function<void(const fs::path& folder)> arrange;
    const char* reason;
  } cases[] = {
      {"a file where the texture folder should be",
       [](const fs::path& folder) { std::ofstream(folder / "tex") << "in the way"; },
       "the texture folder is not a folder"},
      {"a folder that cannot be made",
       [](const fs::path&) {
         vorpa::host::InjectFault(vorpa::host::Fault::CreateDir, "tex", 0, -1);
       },
       "the folder cannot be made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes any "tex" left by the previous case before arranging this one.
    fs::remove_all(Folder() / "tex");
    c.arrange(Folder());
    std::vector<WLight> lamps;
    for (const char* name : {"Lamp", "Other lamp"}) {
      WLight lamp = MakeLight(name, kFileOmni, {0, 0, 0}, {0, 0, 0});
      lamp.params.params = {WParam::Number("C4D_PHO_USEIES", 1),
                            WParam::Text("C4D_PHO_FILE", "lamp.ies")};
      lamps.push_back(lamp);
    }
    LoadLights(lamps, LampElement(), {{"ies", "lamp.ies", {'I', 'E', 'S'}, {}}});
    vorpa::host::ClearRecording();
    EXPECT_EQ(light->ImportLights(), 0);
    std::vector<std::string> boxes;
    for (const auto& box : vorpa::host::Recorded().boxes) boxes.push_back(box.text);
    // Exactly one box is expected, even though two lights name the same file. It gives the full
    // target path and the case's reason.
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Cannot write texture file " +
                                       (Folder() / "tex" / "lamp.ies").string() + ": " + c.reason});
    for (const char* name : {"Lamp", "Other lamp"}) {
      BaseObject* op = Child(LightsNull(), name);
      ASSERT_NE(op, nullptr) << name;
      EXPECT_TRUE(Param(op, kLightPhotometricFile).GetFilename().IsEmpty()) << name;
    }
    // Injected failures and the folder are removed, so the next case starts without them.
    vorpa::host::ClearFaults();
    fs::remove_all(Folder() / "tex");
  }
}

TEST_F(LightsTest, FileNamesThatLeaveTheTextureFolderAreRefused) {
  // Names that climb out of the folder, absolute POSIX paths, UNC shares, drive-absolute and
  // drive-relative Windows paths, and a bare "..". Each should be refused both directly and when
  // it comes from a light's records.
  const std::vector<std::string> refused = {"../secret.ies",
                                            "ies/../../secret.ies",
                                            "/etc/passwd",
                                            "\\\\server\\share\\a.ies",
                                            "C:\\lights\\a.ies",
                                            "C:a.ies",
                                            ".."};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsConfinedFileName(String(name.c_str())));
    WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0});
    lamp.params.params = {WParam::Text("C4D_PHO_FILE", name.c_str()),
                          WParam::Text("C4D_SHIMAGE_FILE_12", name.c_str())};
    LoadLights({lamp});
    EXPECT_EQ(light->ImportLights(), 0);
    for (const char* param : {"C4D_PHO_FILE", "C4D_SHIMAGE_FILE"})
      EXPECT_EQ(CountLines(std::string("Error: File name outside the texture folder refused: ") +
                           param + " '" + name + "'"),
                1);
    BaseObject* op = Child(LightsNull(), "Lamp");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(Param(op, 90036).GetFilename().GetString().GetUtf8(), "");
  }
  // Names accepted: a plain name, one inside a sub-folder, and one with ".." inside a single name
  // part.
  for (const char* name : {"downlight.ies", "ies/downlight.ies", "a..b.ies"})
    EXPECT_TRUE(IsConfinedFileName(String(name))) << name;
  EXPECT_FALSE(IsConfinedFileName(String()));
#if defined(_WIN32)
  // On Windows, device names are refused in any letter case, with or without an extension, and
  // also inside a sub-folder.
  for (const char* name : {"NUL.ies", "ies/com1.ies", "CON"})
    EXPECT_FALSE(IsConfinedFileName(String(name))) << name;
#endif
}

TEST_F(LightsTest, ApplyOffsetMovesSceneLightsButNotElementLights) {
  LoadLights({MakeLight("Sun", kFileSpot, {110, 220, 330}, {100, 200, 300}),
              MakeLight("Lamp", kFileOmni, {12, 30, 20}, {0, 0, 0}, 0)});
  // With offset on, the scene centre is subtracted. For the Sun, (110, 220, 330) − (100, 200, 300)
  // = (10, 20, 30), and its target at the centre ends up at the origin.
  Settings().applyOffset = true;
  Scene().sceneCentre = Vector(100, 200, 300);
  EXPECT_EQ(light->ImportLights(), 0);
  BaseObject* sun = Child(LightsNull(), "Sun");
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->GetRelPos(), Vector(10, 20, 30));
  EXPECT_EQ(Child(LightsNull(), "Sun_Target")->GetRelPos(), Vector(0, 0, 0));
  // A lamp that ImportLights builds for its element is a scene light too.
  EXPECT_EQ(Child(LightsNull(), "Lamp element")->GetRelPos(), Vector(-88, -170, -280));

  BaseObject* elementNull = BaseObject::Alloc(Onull);
  ASSERT_NE(elementNull, nullptr);
  Doc()->InsertObject(elementNull, root, nullptr);
  // Built through CreateElementLights, the same record is placed in the element's frame and is not
  // offset by the centre. Against the element at (10, 20, 30), with the light's second and third
  // components matched to the element's third and second, it lands at (2, 0, 0). Its name gets
  // "_Light".
  EXPECT_EQ(light->CreateElementLights(elementNull, 0, false, String("Lamp element")), 0);
  std::vector<BaseObject*> lamps = Children(elementNull);
  ASSERT_EQ(lamps.size(), 1u);
  EXPECT_EQ(lamps[0]->GetName().GetUtf8(), "Lamp element_Light");
  EXPECT_EQ(lamps[0]->GetRelPos(), Vector(2, 0, 0));
}

// An element's lights are built the last record first; a light of no element is not among them.
TEST_F(LightsTest, AnElementsLightsAreBuiltTheLastRecordFirst) {
  // Records 0, 2 and 3 belong to element 0, and record 1, the Sun, belongs to none. Element 0 is
  // expected to build 3, 2, 0 in that order, and element 1 nothing.
  LoadLights({MakeLight("A", kFileOmni, {11, 30, 20}, {0, 0, 0}, 0),
              MakeLight("Sun", kFileOmni, {0, 0, 0}, {0, 0, 0}),
              MakeLight("B", kFileOmni, {12, 30, 20}, {0, 0, 0}, 0),
              MakeLight("C", kFileOmni, {13, 30, 20}, {0, 0, 0}, 0)});
  BaseObject* parent = BaseObject::Alloc(Onull);
  ASSERT_NE(parent, nullptr);
  Doc()->InsertObject(parent, root, nullptr);
  EXPECT_EQ(light->CreateElementLights(parent, 0, false, String("E")), 0);
  EXPECT_EQ(light->CreateElementLights(parent, 1, false, String("F")), 0);
  std::vector<std::string> built;
  // The record index is the last word of each "Create Light" line.
  for (const std::string& line : CreatedLights()) built.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(built, (std::vector<std::string>{"3", "2", "0"}));
  EXPECT_EQ(Children(parent).size(), 3u);
}

TEST_F(LightsTest, ElementLightsArePlacedInTheElementsFrame) {
  struct Case {
    const char* what;
    double angle;
    bool mirror;
    bool master;
    vtest::WVec size1, size2;
    Vector expected;
    // The default record position sits one unit along the first axis from the element at (10, 20,
    // 30), once the second and third components are matched to the element's third and second.
    vtest::WVec light = {11, 30, 20};
  };
  // The light is one unit along the first axis from the element's position, or (2, 3, 4) away
  // where the second and third size components scale the host's third and second axes.
  const std::vector<Case> cases = {
      {"turned by 90 degrees", 90, false, false, {1, 1, 1}, {1, 1, 1}, Vector(0, 0, -1)},
      {"mirrored master", 0, true, true, {1, 1, 1}, {1, 1, 1}, Vector(-1, 0, 0)},
      {"mirrored, not the master", 0, true, false, {1, 1, 1}, {1, 1, 1}, Vector(1, 0, 0)},
      {"scaled", 0, false, false, {2, 1, 1}, {1, 1, 1}, Vector(0.5, 0, 0)},
      {"a size of zero", 0, false, false, {0, 1, 1}, {1, 1, 1}, Vector(1, 0, 0)},
      {"scaled on every axis",
       0,
       false,
       false,
       {1, 2, 4},
       {1, 1, 1},
       Vector(2, 0.75, 2),
       {12, 33, 24}},
      {"both sizes on every axis",
       0,
       false,
       false,
       {2, 4, 8},
       {1, 2, 2},
       Vector(1, 0.75, 2),
       {12, 33, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WElement element = LampElement(c.angle, c.mirror);
    element.size1 = c.size1;
    element.size2 = c.size2;
    LoadLights({MakeLight("Lamp", kFileOmni, c.light, {0, 0, 0}, 0)}, element);
    BaseObject* parent = BaseObject::Alloc(Onull);
    ASSERT_NE(parent, nullptr);
    Doc()->InsertObject(parent, root, nullptr);
    // The master flag of the case is passed straight in. It only changes the result for the
    // mirrored cases.
    EXPECT_EQ(light->CreateElementLights(parent, 0, c.master, String("E")), 0);
    ASSERT_NE(parent->GetDown(), nullptr);
    // The element's only light is taken as the first child of the fresh parent.
    ExpectNear(parent->GetDown()->GetRelPos(), c.expected);
  }
}

// With grouping by layer, element lights and their targets go on the element's layer; without
// it, no light goes on a layer.
TEST_F(LightsTest, ElementLightsGoOnTheElementsLayerWithTheirTargets) {
  // Run once with grouping by layer and once without. The Light is reset at the end of each pass,
  // before the next LoadLights.
  for (const Bool byLayer : {true, false}) {
    SCOPED_TRACE(byLayer ? "grouped by layer" : "not grouped by layer");
    LoadLights({MakeLight("Lamp", kFileSpot, {10, 30, 20}, {10, 30, 0}, 0),
                MakeLight("Sun", kFileSpot, {0, 0, 0}, {0, 0, -1})});
    Settings().groupByLayer = byLayer;
    EXPECT_EQ(light->ImportLights(), 0);
    for (const char* name : {"Lamp element", "Lamp element_Target"}) {
      BaseObject* op = Child(LightsNull(), name);
      ASSERT_NE(op, nullptr) << name;
      if (!byLayer) {
        EXPECT_EQ(op->GetLayerObject(), nullptr) << name;
        continue;
      }
      ASSERT_NE(op->GetLayerObject(), nullptr) << name;
      // The element's layer index 1 resolves to "Layer B". Both the lamp and its target null
      // should be on it.
      EXPECT_EQ(op->GetLayerObject()->GetName().GetUtf8(), "Layer B");
    }
    // A light of no element is expected on no layer, even with grouping on.
    EXPECT_EQ(Child(LightsNull(), "Sun")->GetLayerObject(), nullptr);
    light.reset();
  }
}

// The records that name the host version a list was written for take no part in the channels:
// no channel of their group is looked for, while a record of an unknown group is reported.
TEST_F(LightsTest, VersionRecordsAreSkippedInTheChannelTree) {
  for (const Bool unknown : {false, true}) {
    SCOPED_TRACE(unknown ? "with a record of an unknown group" : "version records only");
    WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, -5});
    // The main and sub version records alone should produce no console line containing "VER". An
    // added record of an unknown "VER" group should produce at least one.
    lamp.params.params = {WParam::Number("C4D_VER_MAIN", 2025), WParam::Number("C4D_VER_SUB", 1),
                          WParam::Text("C4D_GEN_TYPE", "Omni")};
    if (unknown) lamp.params.params.push_back(WParam::Number("C4D_VER_OTHER", 1));
    LoadLights({lamp});
    vorpa::host::ClearRecording();
    EXPECT_EQ(light->ImportLights(), 0);
    std::vector<std::string> reported;
    for (const std::string& line : attrib_test::Console())
      if (line.find("VER") != std::string::npos) reported.push_back(line);
    EXPECT_EQ(reported.empty(), !unknown) << (reported.empty() ? "" : reported.front());
    light.reset();
  }
}

TEST_F(LightsTest, TheDefaultGradientHasTwoWhiteKnotsAndTwoShaderKeysSetNothing) {
  WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0});
  // "LightGRRGB" as the colour, with the gradient used, is expected to give the default gradient.
  // "12,13" for the visible colour names two root shaders, which is reported as a wrong count, and
  // nothing is written for that parameter.
  lamp.params.params = {WParam::Number("C4D_DET_USEGRADIENT", 1),
                        WParam::Text("C4D_DET_COLOR", "LightGRRGB"),
                        WParam::Text("C4D_VIS_COLOR", "12,13")};
  LoadLights({lamp});
  EXPECT_EQ(light->ImportLights(), 0);
  BaseObject* op = Child(LightsNull(), "Lamp");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(Param(op, 90019), GeData(Int32(1)));
  const auto* gradient = static_cast<const Gradient*>(
      op->GetDataInstance()->GetCustomDataType(100025, CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(gradient, nullptr);
  ASSERT_EQ(gradient->GetKnotCount(), 2);
  // Both default knots are white, sit at positions 0 and 1, and share bias 0.5 and interpolation
  // 2.
  for (Int32 i = 0; i < 2; ++i) {
    EXPECT_EQ(gradient->GetKnot(i).col, Vector(1, 1, 1));
    EXPECT_EQ(gradient->GetKnot(i).pos, static_cast<Float64>(i));
    EXPECT_EQ(gradient->GetKnot(i).bias, 0.5);
    EXPECT_EQ(gradient->GetKnot(i).interpolation, 2);
  }
  EXPECT_EQ(CountLines("Error: Wrong root shader count: VIS_COLOR 2"), 1);
  EXPECT_EQ(op->GetDataInstance()->GetDataPointer(100026), nullptr);
}

TEST_F(LightsTest, ALightTypeThatIsNotAnIntegerStopsWithItsStatus) {
  WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0});
  lamp.params.params = {WParam::Text("C4D_GEN_TYPE", "Omni")};
  LoadLights({lamp});
  BaseObject* op = BaseObject::Alloc(Olight);
  ASSERT_NE(op, nullptr);
  // The light type is stored as a float instead of an integer, so SetupLight should stop on
  // reading it.
  op->GetDataInstance()->SetFloat(kLightType, 1.0);
  EXPECT_EQ(light->SetupLight(op, 0, false, root, -1, String("Lamp"), false),
            kStatusLightTypeNotInteger);
  // Nothing is expected to be inserted under root when setup stops with this status.
  EXPECT_TRUE(Children(root).empty());
}

TEST_F(LightsTest, FailuresStopWithTheirStatus) {
  using vorpa::host::Fault;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Int32 status;
    // The records are Omni (index 0) and Spot (index 1). Records are built last first, so the spot
    // is made before the omni, and a failure after it leaves one light.
    int lights;  // light objects in the document afterwards (the spot is built first)
  };
  const std::vector<Case> cases = {
      {"no group name", [] { vorpa::host::InjectFault(Fault::MissingString, IDS_GROUP_LIGHTS); },
       kStatusEmptyResourceString, 0},
      {"no group null", [] { vorpa::host::InjectFault(Fault::AllocObject, Onull); },
       kStatusLightsGroupFailed, 0},
      {"no target null", [] { vorpa::host::InjectFault(Fault::AllocObject, Onull, 1); },
       kStatusTargetNullFailed, 0},
      {"no target tag", [] { vorpa::host::InjectFault(Fault::AllocTag, Ttargetexpression); },
       kStatusTargetTagFailed, 1},
      {"no light object at all", [] { vorpa::host::InjectFault(Fault::AllocObject, Olight, 0, 2); },
       kStatusLightAllocFailed, 0},
      {"cancelled",
       [] {
         vorpa::host::QueueKey(KEY_ESC);
         vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_YES);
       },
       kStatusCancelled, 1},
  };
  // Each case counts only the light objects directly under the Lights group, so target nulls are
  // not counted. Injected failures are cleared before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WLight spot = MakeLight("Spot", kFileSpot, {0, 0, 0}, {0, 0, -1});
    // The spot's records name another kind, so it is built from its records and not as a plain
    // light.
    spot.params.params = {WParam::Text("C4D_GEN_TYPE", "Spot")};
    LoadLights({MakeLight("Omni", kFileOmni, {0, 0, 0}, {0, 0, 0}), spot});
    c.arrange();
    EXPECT_EQ(light->ImportLights(), c.status);
    int lights = 0;
    for (BaseObject* op : Children(LightsNull())) lights += op->GetType() == Olight;
    EXPECT_EQ(lights, c.lights);
    vorpa::host::ClearFaults();
  }
}

TEST_F(LightsTest, ALightWhoseObjectCannotBeMadeFromItsRecordsIsAPlainLight) {
  WLight spot = MakeLight("Spot", kFileSpot, {0, 0, 0}, {0, 0, -1});
  // The records name the omni type while the plain fields give the spot kind. When making the
  // object from the records fails, the error is logged and the light is built from its plain
  // fields: type 4 and length 12.
  spot.params.params = {WParam::Text("C4D_GEN_TYPE", "Omni")};
  LoadLights({spot});
  vorpa::host::InjectFault(vorpa::host::Fault::AllocObject, Olight);
  EXPECT_EQ(light->ImportLights(), 0);
  EXPECT_EQ(CountLines("Error: cannot allocate LightObject: 0"), 1);
  BaseObject* op = Child(LightsNull(), "Spot");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(Param(op, kLightType), GeData(Int32(4)));
  EXPECT_EQ(Param(op, kLightLength), GeData(12.0));
}

// A value that is not a finite number keeps the parameter's default, with a warning naming the
// light and the parameter: a plain light's own values, and the records of a light with parameters
// (channel values, angles and gradient knots).
TEST_F(LightsTest, ValuesThatAreNotFiniteKeepTheDefaultWithAWarning) {
  // NaN, +∞ and −∞ are all tested. The plain light gets them in its own fields, including one
  // colour component. The parameter light gets them in its records.
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  WLight plain = MakeLight("Plain", kFileSpot, {0, 0, 0}, {0, 0, -1});
  plain.brightness = nan;
  plain.outerAngle = inf;
  plain.innerDistance = -inf;
  plain.colour = {1.0, nan, 0.0};
  WLight lamp = MakeLight("Lamp", kFileOmni, {0, 0, 0}, {0, 0, 0});
  // The gradient is declared through its knot records, and its second knot gets a non-finite
  // position but a finite bias.
  lamp.params.params = {
      WParam::Number("C4D_GEN_INTENSITY", nan),     WParam::Number("C4D_DET_OUTERANGLE", inf),
      WParam::Number("C4D_DET_USEGRADIENT", 1),     WParam::Text("C4D_DET_COLOR", "1"),
      WParam::Text("C4D_GRADIENTRGB_KNOTS_1", "2"), WParam::Number("C4D_GKRGB_POSITION_2", nan),
      WParam::Number("C4D_GKRGB_BIAS_2", 0.25)};
  LoadLights({plain, lamp});
  EXPECT_EQ(light->ImportLights(), 0);
  BaseObject* plainOp = Child(LightsNull(), "Plain");
  BaseObject* lampOp = Child(LightsNull(), "Lamp");
  ASSERT_NE(plainOp, nullptr);
  ASSERT_NE(lampOp, nullptr);

  struct Case {
    BaseObject* op;
    Int32 id;
    GeData value;  // empty: the light object's own default, nothing set
    const char* warning;
  };
  // The plain light is expected to leave each such parameter unset. The parameter light keeps the
  // values that the expected data gives. Each warning names the light and either the field or the
  // record.
  const Case cases[] = {
      {plainOp, kLightIntensity, GeData(),
       "Warning: Light 'Plain': intensity is not a finite number, its default is kept"},
      {plainOp, kLightOuterAngle, GeData(),
       "Warning: Light 'Plain': outer angle is not a finite number, its default is kept"},
      {plainOp, kLightInnerDistance, GeData(),
       "Warning: Light 'Plain': inner distance is not a finite number, its default is kept"},
      {plainOp, kLightColor, GeData(),
       "Warning: Light 'Plain': colour is not a finite number, its default is kept"},
      {lampOp, kLightIntensity, GeData(1.0),
       "Warning: Light 'Lamp': C4D_GEN_INTENSITY is not a finite number, its default is kept"},
      {lampOp, kLightOuterAngle, GeData(0.5235987755982988),
       "Warning: Light 'Lamp': C4D_DET_OUTERANGLE is not a finite number, its default is kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    EXPECT_EQ(Param(c.op, c.id), c.value);
    EXPECT_EQ(CountLines(c.warning), 1);
  }
  // The knot keeps its default position and takes its finite bias.
  EXPECT_EQ(CountLines("Warning: Light 'Lamp': C4D_GKRGB_POSITION_2 is not a finite number, its "
                       "default is kept"),
            1);
  const auto* gradient = static_cast<const Gradient*>(
      lampOp->GetDataInstance()->GetCustomDataType(100025, CUSTOMDATATYPE_GRADIENT));
  ASSERT_NE(gradient, nullptr);
  // One knot is expected, at the default position 0.5 but with the record's finite bias of 0.25.
  ASSERT_EQ(gradient->GetKnotCount(), 1);
  EXPECT_EQ(gradient->GetKnot(0).pos, 0.5);
  EXPECT_EQ(gradient->GetKnot(0).bias, 0.25);
  // The finite values of the plain light are set.
  EXPECT_EQ(Param(plainOp, kLightOuterDistance), GeData(500.0));
}

}  // namespace
