// The host program as the run command uses it: File > Open of a scene file, the document saved as
// JSON, and an update started from that saved document.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host_program.h"
#include "import_support.h"

namespace {

using namespace import_test;

// Runs vorpa-host with the built plug-in folder, in the working folder when one is given; answers
// its exit code and its standard output.
int RunHost(const vtest::TempFolder& dir, const std::string& arguments, std::string* output,
            const std::string& workingFolder = "") {
  const std::string out = dir.File("stdout.txt");
  const std::string command =
      (workingFolder.empty() ? std::string() : "cd \"" + workingFolder + "\" && ") + "\"" +
      VORPA_BINARY_DIR + "/host/vorpa-host\" --quiet --plugins \"" +
      fs::path(VORPA_PLUGIN_DIR).parent_path().string() + "\" --user-dir \"" + dir.Path().string() +
      "\" --temp-dir \"" + dir.Path().string() + "\" " + arguments + " > \"" + out + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  *output = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The saved document's top-level objects with their tags, as the host reads the file back.
std::string SavedTree(const std::string& path) {
  vorpa::host::Session session;
  std::string error;
  BaseDocument* doc = vorpa::host::LoadDocumentFile(path, &error);
  EXPECT_NE(doc, nullptr) << error;
  if (doc == nullptr) return error;
  const std::string tree = vorpa::host::ObjectTree(doc);
  BaseDocument::Free(doc);
  return tree;
}

TEST(ImportCli, OpenSavesTheDocumentAndAnUpdateFromItKeepsOneRoot) {
  vtest::TempFolder dir;
  const std::string scene = dir.File("house.VORPA");
  const vtest::SceneDesc house = vtest::HouseScene();
  ASSERT_TRUE(vtest::WriteSceneFile(house, scene));
  const std::string first = dir.File("first.json");
  const std::string second = dir.File("second.json");

  std::string output;
  ASSERT_EQ(RunHost(dir, "open \"" + scene + "\" --save \"" + first + "\"", &output), 0) << output;
  EXPECT_NE(output.find("Document: house\n  house (Null) ["), std::string::npos) << output;
  const std::string tree = SavedTree(first);
  EXPECT_EQ(tree.rfind("Document: house\n  house (Null) [", 0), 0u) << tree;

  ASSERT_EQ(RunHost(dir, "--doc \"" + first + "\" open \"" + scene + "\" --save \"" + second + "\"",
                    &output),
            0)
      << output;
  EXPECT_EQ(SavedTree(second), tree);

  // A file that no loader takes is an error of the host program.
  EXPECT_EQ(RunHost(dir, "open \"" + first + "\"", &output), 1);
}

// The file dialog answers a full path: a scene imported through a relative answer from another
// working folder gives the document that opening its full path gives, with full paths in the
// console, the settings tag's scene folder and the lights' photometric files.
TEST(ImportCli, ARelativeAnswerOfTheFileDialogGivesTheDocumentOfTheFullPath) {
  vtest::TempFolder dir;
  const fs::path sceneFolder = dir.Path() / "scene";
  const fs::path work = dir.Path() / "work";
  fs::create_directories(sceneFolder);
  fs::create_directories(work);
  const std::string scene = (sceneFolder / "house.VORPA").string();
  ASSERT_TRUE(vtest::WriteSceneFile(vtest::HouseScene(), scene));
  const std::string byFullPath = dir.File("full.json");
  const std::string byRelativePath = dir.File("relative.json");

  std::string output;
  ASSERT_EQ(RunHost(dir, "open \"" + scene + "\" --save \"" + byFullPath + "\"", &output), 0)
      << output;
  ASSERT_EQ(RunHost(dir, "import ../scene/house.VORPA --save \"" + byRelativePath + "\" console",
                    &output, work.string()),
            0)
      << output;
  EXPECT_NE(output.find("Filename:  " + scene + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Project texture path:" + (sceneFolder / "tex").string() + "\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("../"), std::string::npos) << output;

  const std::string saved = host_program::ReadAll(byRelativePath);
  EXPECT_EQ(saved.find("../"), std::string::npos);
  EXPECT_NE(saved.find((sceneFolder / "tex" / "downlight.ies").string()), std::string::npos);
  EXPECT_EQ(saved, host_program::ReadAll(byFullPath));
}

}  // namespace
