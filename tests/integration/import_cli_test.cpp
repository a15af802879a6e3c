// The host program as the run command uses it: File > Open of a scene file, the document saved as
// JSON, and an update started from that saved document.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "host_program.h"
#include "import_support.h"

namespace {

using namespace import_test;

using host_program::HostRun;
using host_program::RunHost;

// The program's two streams in one text.
const host_program::HostOptions kMerged = host_program::Merged();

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

  HostRun run = RunHost(dir, "--quiet open \"" + scene + "\" --save \"" + first + "\"", kMerged);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Document: house\n  house (Null) ["), std::string::npos) << run.out;
  const std::string tree = SavedTree(first);
  EXPECT_EQ(tree.rfind("Document: house\n  house (Null) [", 0), 0u) << tree;

  run = RunHost(dir,
                "--quiet --doc \"" + first + "\" open \"" + scene + "\" --save \"" + second + "\"",
                kMerged);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(SavedTree(second), tree);

  // A file that no loader takes is an error of the host program.
  EXPECT_EQ(RunHost(dir, "--quiet open \"" + first + "\"", kMerged).code, 1);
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

  const HostRun full =
      RunHost(dir, "--quiet open \"" + scene + "\" --save \"" + byFullPath + "\"", kMerged);
  ASSERT_EQ(full.code, 0) << full.out;
  host_program::HostOptions inWork = kMerged;
  inWork.workingFolder = work.string();
  const HostRun relative = RunHost(
      dir, "--quiet import ../scene/house.VORPA --save \"" + byRelativePath + "\" console", inWork);
  ASSERT_EQ(relative.code, 0) << relative.out;
  const std::string& output = relative.out;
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
