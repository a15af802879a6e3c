// Materials of an import: the texture folder and the material mode, plain and internal materials
// shared by name, texture files written once into the texture folder (and never outside it), and
// texture tags with their lengths, scale and rotation.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VORPA_import_c4d_Ids.h"
#include "attrib_test_support.h"
#include "krato_File.h"

namespace {

using attrib_test::CountLines;
using attrib_test::CountMaterials;
using attrib_test::CountTags;
using attrib_test::PlacedElement;
using vorpa::host::Fault;
namespace fs = std::filesystem;

const std::vector<uint8_t> kImage = {'I', 'M', 'G', 0, 1, 2, 3, 255};
const std::string kDashes(55, '-');
constexpr Float64 kDegree = 0.017453292519943295;

vtest::WShaderInternal Textured(const char* name) {
  vtest::WShaderInternal r;
  r.hasTexture = true;
  r.textureName = name;
  r.angle = 30;
  r.size1 = 2;
  r.size2 = 3;
  return r;
}

// Shader 0 "Brick" with the texture "brick.tga" (stored with a Windows path), shader 1 "Glass" with
// a surface only; one Shader Internal record each.
vtest::SceneDesc MaterialScene(int32_t fileMode = 2) {
  vtest::SceneDesc s = attrib_test::TriangleScene(
      {{"Brick", 0, 0, 0.5, 0.25, 0.125}, {"Glass", 1, 0, 0.75, 0.875, 1.0}},
      {PlacedElement("Wall", 0, 0)}, {{0, 0}, {1, 0}});
  s.materialMode = fileMode;
  s.textures = {{"brick", "C:\\Projects\\House\\brick.tga", kImage, {}}};
  vtest::WShaderInternal glass;
  glass.hasSurface = true;
  glass.value1 = 0.5;
  s.shaderInternals = {Textured("brick.tga"), glass};
  return s;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Shaders "Oak" and "Pine", whose textures have the same file name in two folders of the author's.
vtest::SceneDesc WoodScene(const std::vector<uint8_t>& oak = Bytes("OAK"),
                           const std::vector<uint8_t>& pine = Bytes("PINE")) {
  vtest::SceneDesc s = attrib_test::TriangleScene({{"Oak", 0, 0, 1, 1, 1}, {"Pine", 1, 0, 1, 1, 1}},
                                                  {PlacedElement("Wall", 0, 0)}, {{0, 0}, {1, 0}});
  s.materialMode = 2;
  s.textures = {{"oak", "oak/wood.jpg", oak, {}}, {"pine", "pine\\wood.jpg", pine, {}}};
  s.shaderInternals = {Textured("oak/wood.jpg"), Textured("pine\\wood.jpg")};
  return s;
}

// The regular files of a folder (links not followed), by name with their bytes.
std::vector<std::pair<std::string, std::string>> RegularFiles(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!fs::is_directory(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink())
      files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  std::sort(files.begin(), files.end());
  return files;
}

// The file-size limit of the process while it lives, with SIGXFSZ ignored, so that a write past
// it fails as a write on a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

class MaterialTest : public attrib_test::SceneTest {
 protected:
  // Loads the scene and prepares its materials; answers the material mode.
  UInt32 Prepare(const vtest::SceneDesc& scene) {
    Load(scene);
    EXPECT_EQ(attrib->PrepareMaterials(), 0);
    return attrib->materialMode;
  }
  BaseObject* NewObject(const char* name = "Wall") {
    BaseObject* op = BaseObject::Alloc(Opolygon);
    op->SetName(String(name));
    Doc()->InsertObject(op, nullptr);
    return op;
  }
  static TextureTag* TagOf(BaseObject* op) {
    return static_cast<TextureTag*>(op->GetTag(Ttexture));
  }
  fs::path Tex() const { return Folder() / "tex"; }
};

// ---- the texture folder and the material mode ----

TEST_F(MaterialTest, TheTextureFolderLiesBesideTheDocumentOrElseBesideTheSceneFile) {
  const struct {
    const char* what;
    const char* documentPath;  // "" for an unsaved document
    const char* folder;        // the settings' texture folder
    std::string expected;
  } cases[] = {
      {"unsaved, default", "", "tex", (Folder() / "tex").string()},
      {"unsaved, empty", "", "", (Folder() / "tex").string()},
      {"saved, default", "/projects/house", "tex", "/projects/house/tex"},
      {"saved, own folder", "/projects/house", "/data/textures", "/data/textures"},
  };
  for (const auto& c : cases) {
    Doc()->SetDocumentPath(Filename(c.documentPath));
    Load(MaterialScene());
    Settings().textureFolder = Filename(c.folder);
    vorpa::host::ClearRecording();
    ASSERT_EQ(attrib->PrepareMaterials(), 0);
    EXPECT_EQ(Run().textureFolderInUse.GetUtf8(), c.expected) << c.what;
    // The folder the user chose stays as chosen: the settings tag and the presets store it.
    EXPECT_EQ(Settings().textureFolder.GetUtf8(), std::string(c.folder)) << c.what;
    EXPECT_EQ(CountLines("Not found previous texture path"), *c.documentPath ? 0 : 1) << c.what;
    EXPECT_EQ(attrib->documentHadPath, *c.documentPath != 0) << c.what;
    EXPECT_EQ(CountLines("Project texture path:" + c.expected), 1) << c.what;
  }
}

TEST_F(MaterialTest, TheMaterialModeFollowsTheFileAndItsShaderInternalCount) {
  const struct {
    const char* what;
    int32_t version;
    int32_t fileMode;
    bool allInternals;
    UInt32 mode;
  } cases[] = {
      {"2.50 asking for plain materials", vtest::kVersion250, 1, true, 1},
      {"2.50 asking for internal materials", vtest::kVersion250, 2, true, 2},
      {"2.50 with fewer Shader Internal records", vtest::kVersion250, 2, false, 1},
      {"2.50 asking for engine materials without a library", vtest::kVersion250, 3, true, 2},
      {"2.13 with every Shader Internal record", vtest::kVersion213, 0, true, 2},
      {"2.13 with fewer Shader Internal records", vtest::kVersion213, 0, false, 1},
  };
  for (const auto& c : cases) {
    vtest::SceneDesc scene = MaterialScene(c.fileMode);
    scene.version = c.version;
    scene.versionText = "2.xx";
    if (!c.allInternals) scene.shaderInternals.pop_back();
    if (c.fileMode == 3) scene.shaderC4d.resize(2);
    Load(scene);
    vorpa::host::ClearRecording();
    ASSERT_EQ(attrib->PrepareMaterials(), 0);
    EXPECT_EQ(attrib->materialMode, c.mode) << c.what;
    const char* note = c.mode == 2 ? "Internal Engine Material Mode!" : "C4D Engine Material Mode!";
    EXPECT_EQ(CountLines(note), c.mode == 1 ? 0 : 1) << c.what;
    EXPECT_EQ(CountLines(kDashes), c.mode == 1 ? 0 : 2) << c.what;
  }
}

// ---- plain and internal materials ----

TEST_F(MaterialTest, WithFewerShaderInternalRecordsMaterialsHaveTheirColourOnly) {
  vtest::SceneDesc scene = MaterialScene();
  scene.shaderInternals.resize(1);
  ASSERT_EQ(Prepare(scene), kMaterialModePlain);
  BaseObject* op = NewObject();
  ASSERT_EQ(attrib->ApplyMaterial(op, 0), 0);
  BaseMaterial* mat = Doc()->SearchMaterial(String("Brick"));
  ASSERT_NE(mat, nullptr);
  const BaseContainer colour = mat->GetChannel(CHANNEL_COLOR)->GetData();
  EXPECT_EQ(colour.GetVector(1000), Vector(0.5, 0.25, 0.125));
  EXPECT_EQ(colour.GetCount(), 1);
  EXPECT_EQ(mat->GetDataInstance()->GetInt32(1134, -1), 0);
  EXPECT_EQ(mat->GetFirstShader(), nullptr);
  EXPECT_EQ(mat->GetDataInstance()->GetDataPointer(2300), nullptr);
  EXPECT_FALSE(fs::exists(Tex()));
  EXPECT_EQ(TagOf(op)->GetMaterial(), mat);
  EXPECT_EQ(TagOf(op)->GetDataInstance()->GetDataPointer(1002), nullptr);
}

TEST_F(MaterialTest, MaterialsAreSharedByNameAcrossObjectsAndImports) {
  ASSERT_EQ(Prepare(MaterialScene()), kMaterialModeInternal);
  BaseObject* first = NewObject("First");
  BaseObject* second = NewObject("Second");
  ASSERT_EQ(attrib->ApplyMaterial(first, 0), 0);
  ASSERT_EQ(attrib->ApplyMaterial(second, 0), 0);
  EXPECT_EQ(CountMaterials(Doc()), 1);
  BaseMaterial* brick = Doc()->GetFirstMaterial();
  EXPECT_EQ(TagOf(first)->GetMaterial(), brick);
  EXPECT_EQ(TagOf(second)->GetMaterial(), brick);

  // A second import into the same document.
  ASSERT_EQ(Prepare(MaterialScene()), kMaterialModeInternal);
  BaseObject* third = NewObject("Third");
  ASSERT_EQ(attrib->ApplyMaterial(third, 0), 0);
  ASSERT_EQ(attrib->ApplyMaterial(third, 1), 0);  // it has its texture tag already
  EXPECT_EQ(CountMaterials(Doc()), 1);
  EXPECT_EQ(TagOf(third)->GetMaterial(), brick);
  EXPECT_EQ(CountTags(third, Ttexture), 1);
}

// Materials are found through an index of the document's names: one that is there before the first
// search is found, and one freed or renamed by someone else meanwhile is found no more.
TEST_F(MaterialTest, TheNameIndexFollowsMaterialsChangedBySomeoneElse) {
  ASSERT_EQ(Prepare(MaterialScene()), kMaterialModeInternal);
  BaseMaterial* there = BaseMaterial::Alloc(Mmaterial);
  ASSERT_NE(there, nullptr);
  there->SetName(String("Brick"));
  Doc()->InsertMaterial(there, nullptr);
  BaseObject* first = NewObject("First");
  ASSERT_EQ(attrib->ApplyMaterial(first, 0), 0);
  EXPECT_EQ(TagOf(first)->GetMaterial(), there);

  there->SetName(String("Old brick"));
  BaseObject* second = NewObject("Second");
  ASSERT_EQ(attrib->ApplyMaterial(second, 0), 0);
  BaseMaterial* made = TagOf(second)->GetMaterial();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, there);
  EXPECT_EQ(CountMaterials(Doc()), 2);

  BaseMaterial::Free(made);
  BaseObject* third = NewObject("Third");
  ASSERT_EQ(attrib->ApplyMaterial(third, 0), 0);
  ASSERT_NE(TagOf(third)->GetMaterial(), nullptr);
  EXPECT_EQ(TagOf(third)->GetMaterial()->GetName().GetUtf8(), "Brick");
  EXPECT_EQ(CountMaterials(Doc()), 2);
}

TEST_F(MaterialTest, AnObjectWithATextureTagKeepsItAndNoMaterialIsMade) {
  ASSERT_EQ(Prepare(MaterialScene()), kMaterialModeInternal);
  BaseObject* op = NewObject();
  BaseTag* own = op->MakeTag(Ttexture);
  EXPECT_EQ(attrib->ApplyMaterial(op, 0), 0);
  EXPECT_EQ(CountMaterials(Doc()), 0);
  EXPECT_EQ(op->GetFirstTag(), own);
  EXPECT_EQ(CountTags(op, Ttexture), 1);
}

TEST_F(MaterialTest, ATexturedMaterialHasItsFileAndChannelsAndTheUndoSteps) {
  vtest::SceneDesc scene = MaterialScene();
  vtest::WShaderInternal& brick = scene.shaderInternals[0];
  brick.flag1 = brick.flag2 = true;
  brick.hasSurface = true;
  brick.value1 = 0.25;
  brick.surface[8] = brick.surface[9] = brick.surface[10] = 0.5;  // light above 0.5: bump -0.4
  ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
  Settings().undo = true;
  Settings().projection = 3;
  BaseObject* op = NewObject();
  ASSERT_EQ(attrib->ApplyMaterial(op, 0), 0);

  EXPECT_EQ(ReadFile(Tex() / "brick.tga"), std::string(kImage.begin(), kImage.end()));
  EXPECT_EQ(CountLines("Material Use texture: brick.tga"), 1);
  BaseMaterial* mat = Doc()->SearchMaterial(String("Brick"));
  ASSERT_NE(mat, nullptr);
  const Filename folder = Run().textureFolderInUse;
  EXPECT_EQ(folder.GetUtf8(), Tex().string());
  for (Int32 channel : {CHANNEL_COLOR, CHANNEL_ALPHA}) {
    const BaseContainer data = mat->GetChannel(channel)->GetData();
    EXPECT_EQ(data.GetString(1002), String("brick.tga")) << channel;
    EXPECT_EQ(data.GetFilename(1017), folder) << channel;
  }
  const BaseContainer* params = mat->GetDataInstance();
  EXPECT_EQ(params->GetInt32(2007), 1);
  EXPECT_EQ(params->GetFloat(1009), -0.4);
  EXPECT_EQ(params->GetInt32(2008), 1);
  EXPECT_EQ(params->GetInt32(1014), 1);
  BaseShader* fusion = mat->GetFirstShader();
  ASSERT_NE(fusion, nullptr);
  EXPECT_EQ(fusion->GetType(), Xfusion);
  EXPECT_EQ(params->GetLink(8006), fusion);
  EXPECT_EQ(fusion->GetDataInstance()->GetInt32(1005), 1);
  BaseShader* bitmap = fusion->GetDown();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetType(), Xbitmap);
  EXPECT_EQ(fusion->GetDataInstance()->GetLink(1001), bitmap);
  EXPECT_EQ(bitmap->GetDataInstance()->GetFilename(1000).GetUtf8(), (Tex() / "brick.tga").string());

  TextureTag* tag = TagOf(op);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(op->GetLastTag(), tag);
  EXPECT_EQ(tag->GetDataInstance()->GetInt32(1004), 3);
  // The file's angle of 30 degrees.
  EXPECT_NEAR(tag->GetRot().z, 30 * kDegree, 1e-12);
  int newMaterials = 0;
  for (const auto& step : vorpa::host::Recorded().undo)
    newMaterials += step.type == UNDOTYPE::NEWOBJ && step.atomType == Mmaterial;
  EXPECT_EQ(newMaterials, 1);
  EXPECT_GE(attrib_test::CountLines("Project texture path:" + Tex().string()), 1);
}

// Flags 3 and 4 mirror the texture: its lengths turn negative, and so does the scale they divide.
TEST_F(MaterialTest, FlagsThreeAndFourMirrorTheTextureLengths) {
  const struct {
    bool flag3, flag4;
    Float64 x, y;
  } cases[] = {
      {false, false, 2, 3}, {true, false, -2, 3}, {false, true, 2, -3}, {true, true, -2, -3}};
  for (const auto& c : cases) {
    vtest::SceneDesc scene = MaterialScene();
    scene.shaderInternals[0].flag3 = c.flag3;
    scene.shaderInternals[0].flag4 = c.flag4;
    ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
    Settings().scale = 2.0;
    BaseObject* op = NewObject();
    ASSERT_EQ(attrib->ApplyMaterial(op, 0), 0);
    TextureTag* tag = TagOf(op);
    EXPECT_EQ(tag->GetDataInstance()->GetFloat(1002), c.x) << c.flag3 << c.flag4;
    EXPECT_EQ(tag->GetDataInstance()->GetFloat(1003), c.y) << c.flag3 << c.flag4;
    EXPECT_EQ(tag->GetScale(), Vector(1 / (c.x * 2), 1 / (c.x * 2), 1 / (c.y * 2)))
        << c.flag3 << c.flag4;
    BaseObject::Free(op);
  }
}

TEST_F(MaterialTest, ATextureLengthOfZeroLeavesTheScaleAsItIs) {
  vtest::SceneDesc scene = MaterialScene();
  scene.shaderInternals[0].size1 = 0;
  ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
  BaseObject* op = NewObject();
  ASSERT_EQ(attrib->ApplyMaterial(op, 0), 0);
  const Vector scale = TagOf(op)->GetScale();
  EXPECT_EQ(scale, Vector(1.0, 1.0, 1.0 / 3.0));
}

TEST_F(MaterialTest, SurfaceValuesSetTheirParameters) {
  struct Case {
    const char* what;
    std::array<double, 11> surface;
    double value1;
    std::vector<Int32> set, unset;
  };
  const Case cases[] = {
      {"every value",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       0.5,
       {1002, 1000, 1001, 2002, 2003, 2004, 2009},
       {2010}},
      {"a weak reflection",
       {0, 0, 0, 0, 0, 0, 0.9, 0.3, 0, 0, 0},
       0.0,
       {1001, 2009, 2010},
       {1002, 1000, 2002, 2003, 2004, 1005}},
  };
  for (const Case& c : cases) {
    vtest::SceneDesc scene = MaterialScene();
    scene.shaders[1].name = c.what;
    scene.shaderInternals[1].surface = c.surface;
    scene.shaderInternals[1].value1 = c.value1;
    ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
    ASSERT_EQ(attrib->ApplyMaterial(NewObject(), 1), 0);
    const BaseContainer* p = Doc()->SearchMaterial(String(c.what))->GetDataInstance();
    for (Int32 id : c.set) EXPECT_EQ(p->GetInt32(id), 1) << c.what << " " << id;
    for (Int32 id : c.unset) EXPECT_EQ(p->GetDataPointer(id), nullptr) << c.what << " " << id;
    const auto& s = c.surface;
    EXPECT_EQ(p->GetVector(2300), Vector(s[1], s[2], s[3])) << c.what;
    EXPECT_EQ(p->GetFloat(2301), s[0]) << c.what;
    EXPECT_EQ(p->GetVector(2400), Vector(0.75, 0.875, 1.0)) << c.what;
    EXPECT_EQ(p->GetFloat(2401), c.value1) << c.what;
    EXPECT_EQ(p->GetFloat(2501), s[7] / 3) << c.what;
    EXPECT_EQ(p->GetVector(2500), Vector(s[8], s[9], s[10])) << c.what;
    EXPECT_EQ(p->GetFloat(1016), 1 - std::tan(s[7])) << c.what;
    EXPECT_EQ(p->GetFloat(1017), s[7]) << c.what;
    EXPECT_EQ(p->GetVector(3100), Vector(s[8], s[9], s[10])) << c.what;
  }
}

// ---- texture files ----

TEST_F(MaterialTest, ATextureAlreadyInTheFolderIsNotRewritten) {
  fs::create_directories(Tex());
  std::ofstream(Tex() / "brick.tga", std::ios::binary) << "kept";
  ASSERT_EQ(Prepare(MaterialScene()), kMaterialModeInternal);
  ASSERT_EQ(attrib->ApplyMaterial(NewObject(), 0), 0);
  EXPECT_EQ(ReadFile(Tex() / "brick.tga"), "kept");
}

TEST_F(MaterialTest, ATextureThatNamesNoRecordStopsTheObjectWithNoMaterial) {
  vtest::SceneDesc scene = MaterialScene();
  scene.shaderInternals[0].textureName = "missing.tga";
  ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
  BaseObject* op = NewObject();
  EXPECT_EQ(attrib->ApplyMaterial(op, 0), 10035);
  EXPECT_EQ(CountLines("Material Use texture: missing.tga"), 1);
  // The material stays in the document; the object has no texture tag.
  EXPECT_NE(Doc()->SearchMaterial(String("Brick")), nullptr);
  EXPECT_EQ(op->GetFirstTag(), nullptr);
}

// A texture is found by its path before its file name, both without regard to case; of several
// records that match the same way, the first in the file wins.
TEST_F(MaterialTest, ATextureIsFoundByPathThenByFileNameTheFirstInTheFile) {
  vtest::SceneDesc scene = MaterialScene();
  scene.textures = {{"t0", "a/Wood.jpg", Bytes("A"), {}},  {"t1", "WOOD.JPG", Bytes("B"), {}},
                    {"t2", "b/wood.jpg", Bytes("C"), {}},  {"t3", "c/Stone.png", Bytes("D"), {}},
                    {"t4", "d/stone.PNG", Bytes("E"), {}}, {"t5", "e/WOOD.JPG", Bytes("F"), {}},
                    {"t6", "a/wood.JPG", Bytes("G"), {}}};
  ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
  const struct {
    const char* asked;
    const char* bytes;  // of the record found; null for none
  } cases[] = {
      // The path of t1 before the earlier file name of t0.
      {"wood.jpg", "B"},
      // t0 of the paths of t0 and t6, which differ in case only.
      {"A/WOOD.jpg", "A"},
      // t3 of the file names of t3 and t4.
      {"stone.png", "D"},
      {"b/Wood.Jpg", "C"},
      {"D/STONE.png", "E"},
      {"c/stone.png", "D"},
      {"stone", nullptr},
      {"e\\wood.jpg", nullptr},
  };
  for (const auto& c : cases) {
    Filename extracted;
    const Bool found = attrib->ExtractTexture(String(c.asked), extracted);
    ASSERT_EQ(found, c.bytes != nullptr) << c.asked;
    if (!found) continue;
    EXPECT_EQ(ReadFile(Tex() / extracted.GetUtf8()), c.bytes) << c.asked;
  }
}

// A texture folder that cannot be made moves to the base folder's "tex"; while that cannot be made
// either, every texture tries again and says so.
TEST_F(MaterialTest, AFolderThatCannotBeMadeIsTriedAgainForEveryTexture) {
  vtest::SceneDesc scene = MaterialScene();
  scene.shaderInternals[1] = Textured("BRICK.TGA");  // letter case does not matter
  Load(scene);
  Settings().textureFolder = Filename((Folder() / "missing" / "textures").string().c_str());
  ASSERT_EQ(attrib->PrepareMaterials(), 0);
  vorpa::host::InjectFault(Fault::CreateDir, "tex", 0, -1);
  const std::string changed = "Texture Location Changed:" + Tex().string();
  EXPECT_EQ(attrib->ApplyMaterial(NewObject(), 0), 10035);
  EXPECT_EQ(attrib->ApplyMaterial(NewObject(), 1), 10035);
  EXPECT_EQ(CountLines(changed), 2);
  EXPECT_EQ(CountLines("Error: Cannot write into the texture folder: " + Tex().string()), 2);

  // Once the base folder's "tex" can be made, the next texture goes there.
  vorpa::host::ClearFaults();
  Doc()->GetMaterialRoot()->FlushAll();
  EXPECT_EQ(attrib->ApplyMaterial(NewObject(), 0), 0);
  EXPECT_EQ(CountLines(changed), 2);
  EXPECT_TRUE(fs::exists(Tex() / "brick.tga"));
}

// The path of a texture comes from the file: whatever it says, the texture is written into the
// texture folder under the path's last component, or not at all.
TEST_F(MaterialTest, HostileTexturePathsNeverWriteOutsideTheTextureFolder) {
  // A name longer than the file systems take is written under a shortened name.
  const std::string tooLong = "../" + std::string(300, 'a') + ".tga";
  const std::string shortened = FileNameWithin(tooLong.substr(3));
  const struct {
    const char* path;
    const char* written;  // "" when refused
  } cases[] = {
      {"..\\..\\evil1.tga", "evil1.tga"},
      {"../../evil2.tga", "evil2.tga"},
      {"sub/../../evil3.tga", "evil3.tga"},
      {"/tmp/evil4.tga", "evil4.tga"},
      {"C:\\Windows\\evil5.tga", "evil5.tga"},
      {"\\\\server\\share\\evil6.tga", "evil6.tga"},
      {"..", ""},
      {".", ""},
      {"textures/", ""},
      {"textures\\..", ""},
      {"../..", ""},
      {"", ""},
      {tooLong.c_str(), shortened.c_str()},
  };
  const fs::path texture = Folder() / "a" / "b" / "tex";
  fs::create_directories(texture);
  for (const auto& c : cases) {
    vtest::SceneDesc scene = MaterialScene();
    scene.textures = {{"hostile", c.path, kImage, {}}};
    Load(scene);
    Settings().textureFolder = Filename(texture.string().c_str());
    ASSERT_EQ(attrib->PrepareMaterials(), 0);
    Filename extracted;
    const Bool done = attrib->ExtractTexture(String(c.path), extracted);
    EXPECT_EQ(done, *c.written != 0) << c.path;
    if (done) {
      EXPECT_EQ(extracted.GetUtf8(), c.written) << c.path;
      EXPECT_TRUE(fs::is_regular_file(texture / c.written)) << c.path;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Folder())) {
      if (!entry.is_regular_file() || entry.path().filename() == "house.VORPA") continue;
      EXPECT_EQ(entry.path().parent_path(), texture) << c.path << ": " << entry.path();
    }
  }
  const std::vector<std::string> console = attrib_test::Console();
  EXPECT_EQ(std::count_if(console.begin(), console.end(),
                          [](const std::string& line) { return line.rfind("Warning:", 0) == 0; }),
            0);
}

// Whatever lies in the texture folder, every texture ends up in a file of its own that holds its
// bytes and that its material's channel names; nothing in the folder is written over or through,
// and nothing outside it is touched.
TEST_F(MaterialTest, EveryTextureGetsAFileOfItsOwnWhateverLiesInTheFolder) {
  using Plant = std::function<void(const fs::path& tex, const fs::path& outside)>;
  using Files = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* what;
    Plant plant;
    const char* preset;  // the texture folder the settings ask for; null for "tex"
    Files files;         // the regular files in the texture folder afterwards
    const char* oak;     // the file each material's channel names
    const char* pine;
    int leftAlone;  // entries at a texture's name that are not files
  } cases[] = {
      {"the same file name twice",
       nullptr,
       nullptr,
       {{"wood-2.jpg", "PINE"}, {"wood.jpg", "OAK"}},
       "wood.jpg",
       "wood-2.jpg",
       0},
      {"a dangling link",
       [](const fs::path& tex, const fs::path&) {
         fs::create_symlink("../outside/victim.txt", tex / "wood.jpg");
       },
       nullptr,
       {{"wood-2.jpg", "OAK"}, {"wood-3.jpg", "PINE"}},
       "wood-2.jpg",
       "wood-3.jpg",
       1},
      {"a link to a folder outside",
       [](const fs::path& tex, const fs::path& outside) {
         fs::create_directory_symlink(outside, tex / "wood.jpg");
       },
       nullptr,
       {{"wood-2.jpg", "OAK"}, {"wood-3.jpg", "PINE"}},
       "wood-2.jpg",
       "wood-3.jpg",
       1},
      {"a FIFO",
       [](const fs::path& tex, const fs::path&) {
         ASSERT_EQ(mkfifo((tex / "wood.jpg").c_str(), 0644), 0);
       },
       nullptr,
       {{"wood-2.jpg", "OAK"}, {"wood-3.jpg", "PINE"}},
       "wood-2.jpg",
       "wood-3.jpg",
       1},
      {"a folder",
       [](const fs::path& tex, const fs::path&) { fs::create_directory(tex / "wood.jpg"); },
       nullptr,
       {{"wood-2.jpg", "OAK"}, {"wood-3.jpg", "PINE"}},
       "wood-2.jpg",
       "wood-3.jpg",
       1},
      {"a write-only user file",
       [](const fs::path& tex, const fs::path&) {
         std::ofstream(tex / "wood.jpg") << "user";
         fs::permissions(tex / "wood.jpg", fs::perms::owner_write);
       },
       nullptr,
       {{"wood-2.jpg", "PINE"}, {"wood.jpg", "user"}},
       "wood.jpg",
       "wood-2.jpg",
       0},
      {"the textures of an earlier import",
       [](const fs::path& tex, const fs::path&) {
         std::ofstream(tex / "wood.jpg") << "old OAK";
         std::ofstream(tex / "wood-2.jpg") << "old PINE";
       },
       nullptr,
       {{"wood-2.jpg", "old PINE"}, {"wood.jpg", "old OAK"}},
       "wood.jpg",
       "wood-2.jpg",
       0},
      {"a folder that cannot be made",
       nullptr,
       "/proc/nonexist/tex",
       {{"wood-2.jpg", "PINE"}, {"wood.jpg", "OAK"}},
       "wood.jpg",
       "wood-2.jpg",
       0},
      {"a folder that cannot be written",
       nullptr,
       "/sys",
       {{"wood-2.jpg", "PINE"}, {"wood.jpg", "OAK"}},
       "wood.jpg",
       "wood-2.jpg",
       0},
  };
  const fs::path outside = Folder() / "outside";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Tex());
    fs::remove_all(outside);
    fs::create_directories(Tex());
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    if (c.plant) c.plant(Tex(), outside);
    Doc()->GetMaterialRoot()->FlushAll();
    Load(WoodScene());
    if (c.preset) Settings().textureFolder = Filename(c.preset);
    vorpa::host::ClearRecording();
    ASSERT_EQ(attrib->PrepareMaterials(), 0);
    BaseObject* oak = NewObject("Oak object");
    BaseObject* pine = NewObject("Pine object");
    ASSERT_EQ(attrib->ApplyMaterial(oak, 0), 0);
    ASSERT_EQ(attrib->ApplyMaterial(pine, 1), 0);

    // No temporary file is left, and the folder's own entries are as they were.
    EXPECT_EQ(RegularFiles(Tex()), c.files);
    EXPECT_EQ(RegularFiles(outside), (Files{{"keep.txt", "keep"}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(CountLines("Warning: Not a file, left alone: " + (Tex() / "wood.jpg").string()),
              c.leftAlone);
    EXPECT_EQ(CountLines("Texture Location Changed:" + Tex().string()), c.preset ? 1 : 0);
    EXPECT_EQ(Run().textureFolderInUse.GetUtf8(), Tex().string());
    for (const auto& [object, name] : {std::pair{oak, c.oak}, std::pair{pine, c.pine}}) {
      const BaseContainer data = TagOf(object)->GetMaterial()->GetChannel(CHANNEL_COLOR)->GetData();
      EXPECT_EQ(data.GetString(1002).GetUtf8(), name);
      EXPECT_EQ(data.GetFilename(1017).GetUtf8(), Tex().string());
    }
    BaseObject::Free(oak);
    BaseObject::Free(pine);
  }
}

// A write cut short (here by the file-size limit) leaves neither a part of the texture under its
// name nor a temporary file; the next import writes it whole.
TEST_F(MaterialTest, ATextureCutShortIsNeverLeftUnderItsName) {
  const vtest::SceneDesc scene = WoodScene(std::vector<uint8_t>(50000, 'w'));
  ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
  {
    FileSizeLimit limit(20000);
    EXPECT_EQ(attrib->ApplyMaterial(NewObject(), 0), 10035);
  }
  EXPECT_EQ(CountLines("Error: Cannot write texture file " + (Tex() / "wood.jpg").string() +
                       ": File too large"),
            1);
  EXPECT_TRUE(fs::is_empty(Tex()));

  Doc()->GetMaterialRoot()->FlushAll();
  ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
  EXPECT_EQ(attrib->ApplyMaterial(NewObject(), 0), 0);
  EXPECT_EQ(ReadFile(Tex() / "wood.jpg"), std::string(50000, 'w'));
}

// A texture that cannot be written stops its object with the texture file named and the system's
// reason, which the import's box then shows; the rest of the failure is as before.
TEST_F(MaterialTest, ATextureThatCannotBeWrittenIsNamedWithTheSystemsReason) {
  const struct {
    const char* name;
    std::function<void(const fs::path& folder)> arrange;  // before the import
    bool sizeLimit;                                       // writes stop at 20000 bytes
    const char* reason;
  } cases[] = {
      {"file-size limit", [](const fs::path&) {}, true, "File too large"},
      // The texture folder and its fallback "tex" cannot be made: a file holds the name.
      {"unmakeable folder",
       [](const fs::path& folder) {
         fs::remove_all(folder / "tex");
         std::ofstream(folder / "tex") << "in the way";
       },
       false, "the texture folder is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorpa::host::ClearRecording();
    c.arrange(Folder());
    const vtest::SceneDesc scene = WoodScene(std::vector<uint8_t>(50000, 'w'));
    ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
    Int32 status = 0;
    {
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(20000);
      status = attrib->ApplyMaterial(NewObject(), 0);
    }
    EXPECT_EQ(status, 10035);
    const std::string text =
        "Cannot write texture file " + (Tex() / "wood.jpg").string() + ": " + c.reason;
    EXPECT_EQ(attrib->textureFailure.GetUtf8(), text);
    if (c.sizeLimit) {
      EXPECT_EQ(CountLines("Error: " + text), 1);
    }
    Doc()->GetMaterialRoot()->FlushAll();
  }
}

// A name longer than the file systems take (90 CJK characters, 274 bytes) is shortened: the
// start cut between characters, a distinct ending and the suffix; two such names stay apart.
TEST_F(MaterialTest, ATextureNameOverTheFileSystemsLimitIsShortened) {
  std::string longName;
  for (int i = 0; i < 90; ++i) longName += "\xE6\x9C\xA8";  // 木
  const std::string other = longName + "\xE6\x9D\xBF";      // 木...板
  vtest::SceneDesc scene = WoodScene();
  scene.textures = {{"oak", longName + ".jpg", Bytes("OAK"), {}},
                    {"pine", other + ".jpg", Bytes("PINE"), {}}};
  scene.shaderInternals = {Textured((longName + ".jpg").c_str()),
                           Textured((other + ".jpg").c_str())};
  ASSERT_EQ(Prepare(scene), kMaterialModeInternal);
  ASSERT_EQ(attrib->ApplyMaterial(NewObject("Oak object"), 0), 0);
  ASSERT_EQ(attrib->ApplyMaterial(NewObject("Pine object"), 1), 0);
  const auto files = RegularFiles(Tex());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0].first, files[1].first);
  for (const auto& [name, bytes] : files) {
    EXPECT_LE(name.size(), kMaxFileNameBytes) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg") << name;
    EXPECT_EQ(name.rfind("\xE6\x9C\xA8\xE6\x9C\xA8", 0), 0u) << name;
    // Valid UTF-8: the cut is between characters (the stem is all three-byte characters).
    const size_t stem = name.find('~');
    ASSERT_NE(stem, std::string::npos) << name;
    EXPECT_EQ(stem % 3, 0u) << name;
  }
  EXPECT_EQ(files[0].second == "OAK" ? files[1].second : files[0].second, "PINE");
}

}  // namespace
