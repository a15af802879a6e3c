// One Edit > Undo after an update gives back the document the update started from, whether the
// update went through, was cancelled with Esc or failed, in every grouping mode: the host program
// loads a saved import, updates it, undoes, and saves a document that is the same file as the one
// it loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "SceneWriter.h"
#include "TempFolder.h"
#include "host_program.h"
#include "import_support.h"
#include "update_support.h"

namespace {

using host_program::HostRun;
using host_program::ReadAll;
using host_program::RunHost;

// The house changed as the next version of the file changes it: the polygons of the first one's
// shader and the last light gone, a new element with a shader of its own.
vtest::SceneDesc ChangedHouse() {
  vtest::SceneDesc scene = vtest::HouseScene();
  const int32_t gone = scene.polygons.front().shader;
  for (size_t i = scene.polygons.size(); i-- > 0;)
    if (scene.polygons[i].shader == gone) {
      scene.polygons.erase(scene.polygons.begin() + static_cast<std::ptrdiff_t>(i));
      scene.uvws.erase(scene.uvws.begin() + static_cast<std::ptrdiff_t>(i));
    }
  scene.lights.pop_back();
  vtest::AddElement(scene, "Copper");
  return scene;
}

// The first import of the house, saved, and the changed file: made once for every row.
class UpdateUndo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new vtest::TempFolder();
    // Both versions have the same name, so that the update finds the first import's root.
    std::filesystem::create_directories(dir->File("v1"));
    std::filesystem::create_directories(dir->File("v2"));
    ASSERT_TRUE(vtest::WriteSceneFile(vtest::HouseScene(), dir->File("v1/house.VORPA")));
    ASSERT_TRUE(vtest::WriteSceneFile(ChangedHouse(), dir->File("v2/house.VORPA")));
    const HostRun run = RunHost(*dir, "--quiet open \"" + dir->File("v1/house.VORPA") +
                                          "\" --save \"" + dir->File("in.json") + "\"");
    ASSERT_EQ(run.code, 0) << run.err;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static vtest::TempFolder* dir;
};
vtest::TempFolder* UpdateUndo::dir = nullptr;

// The number of objects the update deleted, as its console line says (-1: no such line).
int DeletedObjects(const std::string& console) {
  std::smatch m;
  static const std::regex line("(\\d+) Object Deleted");
  return std::regex_search(console, m, line) ? std::stoi(m[1]) : -1;
}

// The number of lights in a saved document.
size_t LightsIn(const std::string& saved) {
  const std::string light = "\"type\": 5102,";
  size_t count = 0;
  for (size_t at = saved.find(light); at != std::string::npos; at = saved.find(light, at + 1))
    ++count;
  return count;
}

struct UndoRow {
  const char* name;
  std::string script;  // what the script holds besides the options dialog
  int code;            // the run's exit status
  std::string phase;   // the status text of the phase the update ended in; empty: not checked
};

// The last status text of the import that the run showed (with --progress, on standard error).
std::string LastPhase(const std::string& err) {
  static const std::regex text("Vorpa: [a-z ]+\\.\\.\\.");
  std::string last;
  for (auto it = std::sregex_iterator(err.begin(), err.end(), text); it != std::sregex_iterator();
       ++it)
    last = it->str();
  return last;
}

TEST_F(UpdateUndo, OneUndoGivesBackTheDocumentAfterAnUpdateThatWentThroughWasCancelledOrFailed) {
  const std::string in = ReadAll(dir->File("in.json"));
  ASSERT_GT(LightsIn(in), 0u);
  const std::vector<UndoRow> rows = {
      {"the update went through", "", 0, ""},
      // Esc while the polygon objects are built, after the stale objects are gone; confirmed.
      {"the update was cancelled with Esc",
       R"("keys": [{"key": "esc", "after": 20}], "boxes": ["yes"],)", 1,
       "Vorpa: building polygon objects..."},
      // Esc while the cameras are built, after the lights' target nulls were found and put in
      // front; confirmed.
      {"the update was cancelled with Esc after the lights were built",
       R"("keys": [{"key": "esc", "after": 34}], "boxes": ["yes"],)", 1,
       "Vorpa: building cameras..."},
      // The first light the update makes cannot be made (those of the loaded document can): the
      // update ends with an error after it rebuilt the rest.
      {"the update failed",
       R"("faults": [{"fault": "AllocObject", "key": 5102, "skip": )" +
           std::to_string(LightsIn(in)) + "}],",
       1, ""},
  };
  for (const UndoRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The update of the root "house"; the emptied polygon objects are removed, as the nesting with
    // materials on nulls always does (the option is then disabled, on).
    const std::string script = dir->File("update.json");
    std::ofstream(script) << "{" << row.script << R"( "dialogs": [{"dialog": 11000, "actions": [
        {"set": 11306, "value": true}, {"select": 11307, "items": ["house"]}, "ok"]}]})";
    const std::string out = dir->File("out.json");
    std::filesystem::remove(out);
    // After a failed update the user goes on: undo and save.
    const std::string arguments = "--keep-going --progress --script \"" + script + "\" --doc \"" +
                                  dir->File("in.json") + "\" open \"" +
                                  dir->File("v2/house.VORPA") + "\" ";
    // The update alone changed the document: it deleted objects, and the saved document differs.
    const HostRun updated = RunHost(*dir, arguments + "--save \"" + out + "\"");
    ASSERT_EQ(updated.code, row.code) << updated.err;
    if (!row.phase.empty()) {
      EXPECT_EQ(LastPhase(updated.err), row.phase);
    }
    EXPECT_GT(DeletedObjects(updated.out), 0) << updated.out;
    const std::string changed = ReadAll(out);
    EXPECT_FALSE(changed.empty());
    EXPECT_NE(changed, in);
    // With undo after it, the saved document is the loaded one, byte for byte.
    std::filesystem::remove(out);
    const HostRun undone = RunHost(*dir, arguments + "undo --save \"" + out + "\"");
    ASSERT_EQ(undone.code, row.code) << undone.err;
    EXPECT_EQ(ReadAll(out), in);
  }
  // Without an undo step the command is refused.
  const HostRun nothing = RunHost(*dir, "--doc \"" + dir->File("in.json") + "\" undo");
  EXPECT_EQ(nothing.code, 1);
  EXPECT_NE(nothing.err.find("nothing to undo"), std::string::npos) << nothing.err;
}

// Every grouping mode, with windows and chairs as objects and as instances: the update to the
// changed file moves, refills, removes and adds objects, and one undo gives back the document.
TEST_F(UpdateUndo, OneUndoGivesBackTheDocumentInEveryGroupingMode) {
  using namespace import_test;
  ImportHost host;
  for (const GroupingMode& mode : kGroupingModes) {
    for (const bool instances : {false, true}) {
      SCOPED_TRACE(std::string(mode.what) + (instances ? ", with instances" : ""));
      const std::string scene = host.Scene(vtest::HouseScene());
      BaseDocument* doc = NewActiveDocument();
      ASSERT_NE(doc, nullptr);
      ScriptOptions(std::string("[") + mode.options + R"("ok"])");
      if (instances) ChooseWindowsAndChairs();
      ASSERT_TRUE(MenuImport(scene, doc));
      doc = Reopened(host, "once.json");
      ASSERT_NE(doc, nullptr);
      const std::string before = vorpa::host::DocumentToJson(doc);
      ASSERT_EQ(host.Scene(ChangedHouse()), scene);
      ASSERT_TRUE(MenuImport(scene, doc));
      EXPECT_NE(FirstDifferentLine(before, vorpa::host::DocumentToJson(doc)), "");
      ASSERT_EQ(vorpa::host::UndoStepCount(doc), 1u);
      ASSERT_TRUE(vorpa::host::UndoLastStep(doc));
      EXPECT_EQ(FirstDifferentLine(before, vorpa::host::DocumentToJson(doc)), "");
      KillDocument(doc);
    }
  }
}

}  // namespace
