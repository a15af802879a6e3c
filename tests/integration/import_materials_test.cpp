// The materials step of a whole import: the texture folder and the material mode that an import
// fixes before it builds objects, with the material helper library in the module's "melange"
// folder or without it.
#include <filesystem>

#include "MelangeStandIn.h"
#include "import_support.h"

namespace {

using namespace import_test;

const std::string kDashes(55, '-');

// A scene that asks for the given material mode, with a textured shader and its parameter list.
vtest::SceneDesc MaterialScene(int32_t fileMode) {
  vtest::SceneDesc s = vtest::SmallScene(vtest::kVersion250);
  s.materialMode = fileMode;
  s.shaderInternals.resize(s.shaders.size());
  s.shaderC4d.resize(s.shaders.size());
  return s;
}

class ImportMaterialsTest : public ::testing::Test {
 protected:
  ImportHost host;
};

TEST_F(ImportMaterialsTest, AnImportFixesTheTextureFolderBesideTheSceneAndItsMaterialMode) {
  const std::string path = host.Scene(MaterialScene(2));
  ASSERT_TRUE(MenuImport(path));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(CountLines("Not found previous texture path"), 1);
  const std::string folder = (fs::path(path).parent_path() / "tex").string();
  EXPECT_EQ(CountLines("Project texture path:" + folder), 1);
  const std::vector<std::string> console = vorpa::host::ConsoleTexts();
  EXPECT_TRUE(InOrder(console, {kDashes, "Internal Engine Material Mode!", kDashes,
                                "Project texture path:" + folder}));
  // The settings tag keeps the folder the user chose, not the one the import made of it.
  BaseTag* tag = GetActiveDocument()->GetFirstObject()->GetTag(kSettingsTag);
  EXPECT_EQ(tag->GetDataInstance()->GetFilename(30304).GetUtf8(), "tex");
}

TEST_F(ImportMaterialsTest, TheLibraryInTheModulesFolderGivesEngineMaterials) {
  ASSERT_TRUE(vtest::InstallMelangeStandIn(host.ModuleFolder()));
  const int documents = CountDocuments();
  ASSERT_TRUE(MenuImport(host.Scene(MaterialScene(3))));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(CountLines("CreateMaterialFile: success"), 1);
  EXPECT_EQ(CountLines("C4D Engine Material Mode!"), 1);
  // The material file was made (above) in a private folder of the host's temporary folder, and that
  // folder went with the import; the temporary folder itself stays.
  const fs::path temporary = host.File("tmp");
  ASSERT_TRUE(fs::is_directory(temporary));
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(temporary))
    if (entry.path().filename().string().rfind("VorpaTempFolder", 0) == 0)
      left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
  // The material file was loaded beside the documents, never into the document list.
  EXPECT_EQ(CountDocuments(), documents);
}

TEST_F(ImportMaterialsTest, WithoutTheLibraryAnImportGoesOnWithInternalMaterials) {
  ASSERT_TRUE(MenuImport(host.Scene(MaterialScene(3))));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(CountLines("Error: Dll file not exist"), 1);
  EXPECT_EQ(CountLines("CreateMaterialFile: failed"), 1);
  EXPECT_EQ(CountLines("Internal Engine Material Mode!"), 1);
}

}  // namespace
