// Engine materials: the material helper library in the module's "melange" folder writes a material
// file from the raw parameter lists, and the import copies its materials by shader index, with
// grass variants and texture sizes from the lists. A library that is missing, of another version,
// without its entry point or failing leaves the import with internal materials.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MelangeStandIn.h"
#include "VORPA_import_c4d_MaterialFileStep.h"
#include "attrib_test_support.h"
#include "krato_File.h"

namespace {

using attrib_test::CountLines;
using attrib_test::CountMaterials;
using attrib_test::CountTags;
using attrib_test::PlacedElement;
using vtest::WParam;
namespace fs = std::filesystem;

constexpr Float64 kDegree = 0.017453292519943295;

// The eight size and version parameters, without the last leaveOut of them.
std::vector<WParam> SizeParams(int leaveOut = 0) {
  std::vector<WParam> params = {
      WParam::Number("C4D_VER_MAIN", 25),        WParam::Number("C4D_VER_SUB", 1),
      WParam::Number("C4D_CHSIZE_HORSIZE", 200), WParam::Number("C4D_CHSIZE_VERSIZE", 100),
      WParam::Number("C4D_CHSIZE_DEPSIZE", 50),  WParam::Number("C4D_CHSIZE_ANGLE", 90),
      WParam::Number("C4D_CHSIZE_KEEPPROP", 1),  WParam::Number("C4D_CHSIZE_RANDORIG", 0),
  };
  params.resize(params.size() - leaveOut);
  return params;
}

// Shaders "Brick" (texture "brick.tga"), "Grass" and "NoEngineWood" (which the stand-in leaves
// out), each with a Shader C4D list of host parameters; the file asks for engine materials.
vtest::SceneDesc EngineScene(double grassState = 1, int leaveOut = 0) {
  vtest::SceneDesc s =
      attrib_test::TriangleScene({{"Brick", 0, 0, 0.5, 0.25, 0.125},
                                  {"Grass", 1, 0, 0, 1, 0},
                                  {"NoEngineWood", 2, 0, 1, 1, 0}},
                                 {PlacedElement("Wall", 0, 0)}, {{0, 0}, {1, 0}, {2, 0}});
  s.materialMode = 3;
  s.textures = {{"brick", "C:\\Projects\\House\\brick.tga", {'B', 'R', 'I', 'C', 'K'}, {}}};
  vtest::WShaderInternal textured;
  textured.hasTexture = true;
  textured.textureName = "brick.tga";
  textured.size1 = 2;
  textured.size2 = 3;
  s.shaderInternals = {textured, {}, {}};
  vtest::WParamList brick;
  brick.params = SizeParams(leaveOut);
  brick.params.push_back(WParam::Text("C4D_SHIMAGE_FILE_3", "brick.tga"));
  brick.params.push_back(WParam::Text("C4D_SHIMAGE_FILE_4", "missing.tga"));
  brick.params.push_back(WParam::Text("Comment", "not a host parameter"));
  vtest::WParamList grass;
  grass.params = {WParam::Number("C4D_CHGRA_STATE", grassState)};
  vtest::WParamList wood;
  wood.params = {WParam::Number("C4D_VER_MAIN", 25)};
  s.shaderC4d = {brick, grass, wood};
  return s;
}

class EngineTest : public attrib_test::SceneTest {
 protected:
  UInt32 Prepare(const vtest::SceneDesc& scene) {
    Load(scene);
    Run().sceneScale = 2.0;  // lengths of the file in half units
    EXPECT_EQ(attrib->PrepareMaterials(), 0);
    return attrib->materialMode;
  }
  BaseObject* NewObject() {
    BaseObject* op = BaseObject::Alloc(Opolygon);
    Doc()->InsertObject(op, nullptr);
    return op;
  }
  static TextureTag* TagOf(BaseObject* op) {
    return static_cast<TextureTag*>(op->GetTag(Ttexture));
  }
  fs::path LibraryPath() { return ModuleFolder() / "melange" / vtest::kStandInLibraryName; }
  // The import's own folder of material files in the host's temporary folder; empty when none.
  fs::path MaterialFolder() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(hostTemp.Path()))
      if (entry.path().filename().string().rfind("VorpaTempFolder-", 0) == 0) return entry.path();
    return fs::path();
  }
  fs::path MaterialFile() const {
    const fs::path folder = MaterialFolder();
    return folder.empty() ? folder : folder / "house_Vorpa_Materials_v22.c4d";
  }
};

TEST_F(EngineTest, EngineMaterialsAreCopiedFromTheLibrarysFile) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  // A link planted at the shared name of earlier versions leads nowhere the import writes.
  const fs::path victim = Folder() / "victim";
  fs::create_directories(victim);
  fs::create_directory_symlink(victim, hostTemp.Path() / "VorpaTempFolder");
  ASSERT_EQ(Prepare(EngineScene()), kMaterialModeEngine);
  EXPECT_EQ(CountLines("Dll path: " + LibraryPath().string()), 1);
  EXPECT_EQ(CountLines("Dylib loaded: " + LibraryPath().string()), 1);
  EXPECT_EQ(CountLines("CreateMaterialFile: success"), 1);
  EXPECT_EQ(CountLines("C4D Engine Material Mode!"), 1);
  EXPECT_TRUE(fs::is_empty(victim));
  // The file lies in a new folder that only this user may enter, and goes with the import.
  struct stat folder {};
  ASSERT_EQ(lstat(MaterialFolder().c_str(), &folder), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.st_uid, geteuid());
  EXPECT_TRUE(fs::is_regular_file(MaterialFile()));

  BaseObject* op = NewObject();
  ASSERT_EQ(attrib->ApplyMaterial(op, 0), 0);
  BaseMaterial* brick = Doc()->SearchMaterial(String("Brick"));
  ASSERT_NE(brick, nullptr);
  EXPECT_EQ(CountMaterials(Doc()), 1);
  // What the library was handed: the list of this shader in the 64-bit layout, its counts, the
  // combined scale, the document's unit scale and unit, the texture folder and the list count.
  const BaseContainer* data = brick->GetDataInstance();
  EXPECT_EQ(data->GetString(vtest::kStandInListName), String("Brick"));
  EXPECT_EQ(data->GetInt64(vtest::kStandInRecordCount), 11);
  EXPECT_EQ(data->GetInt64(vtest::kStandInHostParameters), 10);
  EXPECT_EQ(data->GetFloat(vtest::kStandInCombinedScale), 2.0);
  EXPECT_EQ(data->GetFloat(vtest::kStandInUnitScale), 1.0);
  EXPECT_EQ(data->GetInt64(vtest::kStandInUnit), static_cast<Int64>(DOCUMENT_UNIT::CM));
  EXPECT_EQ(data->GetString(vtest::kStandInTextureFolder), Run().textureFolderInUse.GetString());
  EXPECT_EQ(data->GetInt64(vtest::kStandInListCount), 3);
  EXPECT_EQ(data->GetFloat(vtest::kStandInFirstNumber), 25.0);

  // The texture of the list's image shader is written; one that names no texture is reported.
  EXPECT_TRUE(fs::is_regular_file(Folder() / "tex" / "brick.tga"));
  EXPECT_EQ(CountLines("Warning: Extract texture failed: missing.tga"), 1);
  // The tag's lengths and rotation come from the list: 200 and 100 in half units, 90 degrees.
  TextureTag* tag = TagOf(op);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetMaterial(), brick);
  EXPECT_EQ(tag->GetDataInstance()->GetFloat(1002), 400.0);
  EXPECT_EQ(tag->GetDataInstance()->GetFloat(1003), 200.0);
  EXPECT_NEAR(tag->GetRot().z, 90 * kDegree, 1e-12);
  EXPECT_EQ(tag->GetScale(), Vector(1.0, 1.0, 1.0));

  const fs::path used = MaterialFolder();
  attrib.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(used)));
}

// A material found by name, made earlier in this import or by an earlier import into the same
// document, gives its texture tag the library's sizes and angle as a material made now does.
TEST_F(EngineTest, AFoundEngineMaterialGivesTheSameTagSizes) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  for (int import = 0; import < 2; ++import) {
    ASSERT_EQ(Prepare(EngineScene()), kMaterialModeEngine);
    for (int object = 0; object < 2; ++object) {
      SCOPED_TRACE(testing::Message() << "import " << import << ", object " << object);
      BaseObject* op = NewObject();
      ASSERT_EQ(attrib->ApplyMaterial(op, 0), 0);
      EXPECT_EQ(TagOf(op)->GetMaterial(), Doc()->SearchMaterial(String("Brick")));
      EXPECT_EQ(TagOf(op)->GetDataInstance()->GetFloat(1002), 400.0);
      EXPECT_EQ(TagOf(op)->GetDataInstance()->GetFloat(1003), 200.0);
      EXPECT_NEAR(TagOf(op)->GetRot().z, 90 * kDegree, 1e-12);
    }
  }
  EXPECT_EQ(CountMaterials(Doc()), 1);
  // The parameters are read once per import, not once per object.
  EXPECT_EQ(CountLines("Warning: Extract texture failed: missing.tga"), 2);
}

// At least seven distinct ones of the eight size and version parameters are needed for the list's
// sizes; with fewer the tag keeps no lengths (the shader's own record does not count for a library
// material).
TEST_F(EngineTest, TheListsSizesNeedSevenOfTheirEightParameters) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  const struct {
    const char* what;
    int leaveOut;
    int repeatFirst;  // the first parameter given this many times in place of the others
    bool complete;
  } cases[] = {{"seven of eight", 1, 0, true},
               {"six of eight", 2, 0, false},
               {"one name seven times", 0, 7, false}};
  for (const auto& c : cases) {
    vtest::SceneDesc scene = EngineScene(1, c.leaveOut);
    if (c.repeatFirst) {
      std::vector<WParam>& params = scene.shaderC4d[0].params;
      params.erase(params.begin() + 1, params.begin() + 8);
      params.insert(params.begin() + 1, c.repeatFirst - 1, params[0]);
    }
    ASSERT_EQ(Prepare(scene), kMaterialModeEngine);
    Doc()->GetMaterialRoot()->FlushAll();
    BaseObject* op = NewObject();
    ASSERT_EQ(attrib->ApplyMaterial(op, 0), 0);
    EXPECT_EQ(Scene().engineInfo[0].sizesComplete, c.complete) << c.what;
    EXPECT_EQ(TagOf(op)->GetDataInstance()->GetDataPointer(1002) != nullptr, c.complete) << c.what;
  }
}

TEST_F(EngineTest, AMaterialTheFileLacksIsMadeAsAnInternalMaterial) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  ASSERT_EQ(Prepare(EngineScene()), kMaterialModeEngine);
  BaseObject* op = NewObject();
  ASSERT_EQ(attrib->ApplyMaterial(op, 2), 0);
  EXPECT_EQ(CountLines("Warning: Material Idx 2 not found in melange materials"), 1);
  EXPECT_EQ(CountLines("Warning: Import C4D material failed, use internal material"), 1);
  BaseMaterial* wood = Doc()->SearchMaterial(String("NoEngineWood"));
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->GetChannel(CHANNEL_COLOR)->GetData().GetVector(1000), Vector(1, 1, 0));
  EXPECT_FALSE(Scene().engineInfo[2].fromLibraryFile);
}

// A grass material gives the object a grass tag and a texture tag, both with the "_grass" copy;
// without that copy the texture tag has no material and there is no grass tag; without the grass
// plug-in the object gets the material itself.
TEST_F(EngineTest, GrassGoesThroughTheGrassCopyWhenThePluginIsThere) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  ASSERT_EQ(Prepare(EngineScene()), kMaterialModeEngine);
  ASSERT_FALSE(attrib->grassPluginPresent);
  BaseObject* plain = NewObject();
  ASSERT_EQ(attrib->ApplyMaterial(plain, 1), 0);
  EXPECT_EQ(CountTags(plain, ID_GRASS_TAG), 0);
  EXPECT_EQ(TagOf(plain)->GetMaterial(), Doc()->SearchMaterial(String("Grass")));

  ASSERT_TRUE(vorpa::host::RegisterForeignTag(ID_GRASS_TAG, "Grass"));
  for (double state : {1.0, -1.0}) {  // the stand-in makes no copy for a state below 0
    ASSERT_EQ(Prepare(EngineScene(state)), kMaterialModeEngine);
    ASSERT_TRUE(attrib->grassPluginPresent);
    Doc()->GetMaterialRoot()->FlushAll();
    BaseObject* op = NewObject();
    ASSERT_EQ(attrib->ApplyMaterial(op, 1), 0) << state;
    ASSERT_NE(TagOf(op), nullptr) << state;
    if (state > 0) {
      ASSERT_EQ(CountTags(op, ID_GRASS_TAG), 1);
      BaseMaterial* copy = TagOf(op)->GetMaterial();
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->GetName(), String("Grass"));
      EXPECT_EQ(op->GetTag(ID_GRASS_TAG)->GetDataInstance()->GetLink(GRASSTAG_MATERIAL), copy);
      EXPECT_EQ(op->GetLastTag()->GetType(), Ttexture);
      // The material and its grass copy, both under the shader's name.
      EXPECT_EQ(CountMaterials(Doc()), 2);
    } else {
      EXPECT_EQ(CountTags(op, ID_GRASS_TAG), 0);
      EXPECT_EQ(TagOf(op)->GetMaterial(), nullptr);
      EXPECT_EQ(CountLines("Warning: Material Idx 1_grass not found in melange materials"), 1);
    }
  }
}

TEST_F(EngineTest, EngineMaterialsDoNotNeedEveryShaderInternalRecord) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  vtest::SceneDesc scene = EngineScene();
  scene.shaderInternals.resize(1);
  ASSERT_EQ(Prepare(scene), kMaterialModeEngine);
  // The third shader has no record: no texture and no surface for its internal material.
  BaseObject* op = NewObject();
  ASSERT_EQ(attrib->ApplyMaterial(op, 2), 0);
  EXPECT_EQ(TagOf(op)->GetDataInstance()->GetDataPointer(1002), nullptr);
}

// ---- libraries that cannot serve ----

struct LibraryCase {
  const char* what;
  bool installed;
  vtest::StandIn variant;
  const char* line;  // the console line that says why
  bool loaded;
};

class EngineLibraryTest : public EngineTest, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(EngineLibraryTest, ALibraryThatCannotServeLeavesInternalMaterials) {
  const LibraryCase& c = GetParam();
  if (c.installed) {
    ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder(), c.variant));
  }
  EXPECT_EQ(Prepare(EngineScene()), kMaterialModeInternal);
  EXPECT_EQ(CountLines(c.line), 1);
  EXPECT_EQ(CountLines("Dll path: " + LibraryPath().string()), 1);
  EXPECT_EQ(CountLines("Dylib loaded: " + LibraryPath().string()), c.loaded ? 1 : 0);
  EXPECT_EQ(CountLines("CreateMaterialFile: failed"), 1);
  EXPECT_EQ(CountLines("Internal Engine Material Mode!"), 1);
  EXPECT_TRUE(MaterialFile().empty() || !fs::exists(MaterialFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, EngineLibraryTest,
    ::testing::Values(
        LibraryCase{"missing", false, vtest::StandIn::Working, "Error: Dll file not exist", false},
        LibraryCase{"version 261", true, vtest::StandIn::Version261, "Different DLL version", true},
        LibraryCase{"without its entry point", true, vtest::StandIn::WithoutCreate,
                    "CreateMaterialFile: failed", true},
        LibraryCase{"failing", true, vtest::StandIn::Failing,
                    "Vorpa failed to Create Melange Materials", true}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST_F(EngineTest, AnEmptyLibraryPathIsRefusedBeforeAnyLoad) {
  Load(EngineScene());
  MaterialLibraryLoader library(context, kMelangeHelperVersion);
  ASSERT_FALSE(library.libraryPath.IsEmpty());
  library.libraryPath = Filename();
  EXPECT_FALSE(library.CreateMaterialFile(Filename("out.c4d"), 1.0, 3));
  EXPECT_EQ(CountLines("Error: Dll Location is empty"), 1);
}

// A scene whose name makes the material file's name longer than the file systems take (80 CJK
// characters, 240 bytes) gets its engine materials from a file whose name is shortened as texture
// names are: the start cut between characters, a distinct ending and the suffix.
TEST_F(EngineTest, ASceneWithALongNameGetsItsMaterialsFromAShortenedFile) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  std::string stem;
  for (int i = 0; i < 80; ++i) stem += "\xE6\x9C\xA8";  // 木
  Load(EngineScene(), stem + ".VORPA");
  ASSERT_EQ(attrib->PrepareMaterials(), 0);
  EXPECT_EQ(attrib->materialMode, kMaterialModeEngine);
  EXPECT_EQ(CountLines("CreateMaterialFile: success"), 1);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(MaterialFolder()))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_LE(names[0].size(), kMaxFileNameBytes);
  EXPECT_EQ(names[0].rfind(stem.substr(0, 90), 0), 0u);
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".c4d");
  ASSERT_EQ(attrib->ApplyMaterial(NewObject(), 0), 0);
  EXPECT_NE(Doc()->SearchMaterial(String("Brick")), nullptr);
}

// Without its private temporary folder a scene that asks for engine materials gets the module's own
// materials, and one console line says that the folder could not be made, and why.
TEST_F(EngineTest, ATemporaryFolderThatCannotBeMadeIsSaidWithTheReason) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(ModuleFolder()));
  const fs::path notAFolder = hostTemp.Path() / "file";
  std::ofstream(notAFolder) << "x";
  vorpa::host::SetTempDir(notAFolder.string());
  EXPECT_EQ(Prepare(EngineScene()), kMaterialModeInternal);
  EXPECT_EQ(CountLines("Error: Cannot make the temporary folder for engine materials in " +
                       notAFolder.string() + ": Not a directory"),
            1);
  EXPECT_EQ(CountLines("Internal Engine Material Mode!"), 1);
}

}  // namespace
