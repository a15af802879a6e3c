// The Sorter and the Cleaner as a user runs them with the host program: a saved document, the
// objects chosen by their paths, and the document saved after the command.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ObjectTrees.h"
#include "host_program.h"
#include "import_support.h"

namespace {

using namespace import_test;
using hierarchy_test::Add;
using hierarchy_test::Null;
using hierarchy_test::TopLevel;

using host_program::HostRun;
using host_program::RunHost;

// Saves a document that build fills; answers the file.
std::string SaveDocument(const vtest::TempFolder& dir,
                         const std::function<void(BaseDocument*)>& build) {
  // The document is the active one of a fresh session; a failed save is reported as a test
  // failure, yet the file name is still returned, so the caller goes on and fails on loading it.
  vorpa::host::Session session;
  BaseDocument* doc = GetActiveDocument();
  build(doc);
  const std::string file = dir.File("in.json");
  EXPECT_TRUE(vorpa::host::SaveDocumentFile(doc, file));
  return file;
}

// The top level of a saved document as text.
std::string SavedTree(const std::string& file) {
  vorpa::host::Session session;
  std::string error;
  // A file that cannot be loaded gives the error text in place of the tree, so the comparison that
  // follows fails and shows why; the loaded document is freed only after TopLevel has read it.
  BaseDocument* doc = vorpa::host::LoadDocumentFile(file, &error);
  if (doc == nullptr) return "cannot load: " + error;
  const std::string tree = TopLevel(doc);
  BaseDocument::Free(doc);
  return tree;
}

TEST(ToolsCli, SortOrdersTheChosenObjectsAndTheirChildrenAndAPathEscapesASlash) {
  vtest::TempFolder dir;
  const std::string in = SaveDocument(dir, [](BaseDocument* doc) {
    BaseObject* root = Null(doc, nullptr, "Root");
    BaseObject* later = Null(doc, root, "Story 2");
    Null(doc, later, "b");
    Null(doc, later, "a");
    BaseObject* slashed = Null(doc, root, "Story 1/2");
    Null(doc, slashed, "d");
    Null(doc, slashed, "c");
    Null(doc, root, "Level\\x");
  });
  const std::string out = dir.File("out.json");
  // Inside the single quotes the shell passes the backslashes as typed, so the program gets
  // Root/Story 1\/2 and Root/Level\\x: a backslash-slash is a slash within a name, and a double
  // backslash stands for one backslash.
  const HostRun run =
      RunHost(dir, "--doc \"" + in + "\" sort 'Root/Story 1\\/2' 'Root/Level\\\\x' " + "--save \"" +
                       out + "\"");
  ASSERT_EQ(run.code, 0) << run.err;
  // Only the chosen objects change order: Level\x now comes before Story 1/2, and Story 1/2's
  // children become c,d. Story 2 was not chosen, so it keeps its place and its children b,a.
  EXPECT_EQ(SavedTree(out), "Root(Story 2(b,a),Level\\x,Story 1/2(c,d))");
}

// Edit > Undo after the Sorter or the Cleaner gives back the document as it was loaded: every
// object it moved back at its place, in its order, at every depth and at the top level.
TEST(ToolsCli, OneUndoAfterSortOrCleanGivesBackTheDocument) {
  vtest::TempFolder dir;
  const std::string in = SaveDocument(dir, [](BaseDocument* doc) {
    BaseObject* root = Null(doc, nullptr, "Root");
    BaseObject* later = Null(doc, root, "Story 2");
    Null(doc, Null(doc, later, "b"), "y");
    Null(doc, Null(doc, later, "a"), "x");
    BaseObject* deep = Null(doc, Null(doc, later, "a"), "z");
    Null(doc, deep, "q");
    Null(doc, deep, "p");
    Null(doc, root, "Story 1");
    Null(doc, Null(doc, nullptr, "Zed"), "Empty");
    Null(doc, nullptr, "Alpha");
  });
  const std::string loaded = dir.File("loaded.json");
  // Loading and saving with no command gives the original in the same saved form that the later
  // runs write, so the files can be compared byte for byte.
  ASSERT_EQ(RunHost(dir, "--doc \"" + in + "\" --save \"" + loaded + "\"").code, 0);
  const std::string original = host_program::ReadAll(loaded);
  for (const char* arguments :
       {"sort Root", "sort Zed Alpha", "sort Root Zed Alpha", "clean Zed 'Root/Story 2'"}) {
    SCOPED_TRACE(arguments);
    const std::string out = dir.File("out.json");
    const std::string command = "--doc \"" + in + "\" " + std::string(arguments);
    ASSERT_EQ(RunHost(dir, command + " --save \"" + out + "\"").code, 0);
    // Each command must change the saved file; otherwise the undo check below would pass without
    // testing anything.
    EXPECT_NE(host_program::ReadAll(out), original);
    // The command and the undo run in one host run, so a single undo must restore every move at
    // every depth.
    const HostRun undone = RunHost(dir, command + " undo --save \"" + out + "\"");
    ASSERT_EQ(undone.code, 0) << undone.err;
    EXPECT_EQ(host_program::ReadAll(out), original) << SavedTree(out);
  }
}

TEST(ToolsCli, CleanRemovesEmptyObjectsKeepsTargetsAndCountsTheNullsItRemoved) {
  vtest::TempFolder dir;
  const std::string in = SaveDocument(dir, [](BaseDocument* doc) {
    BaseObject* root = Null(doc, nullptr, "Root");
    BaseObject* story = Null(doc, root, "Story 1");
    Null(doc, story, "Empty");
    Add(doc, story, Opolygon, "Hollow");
    // The camera's target is a childless null too: it stays, and is not counted.
    BaseObject* target = Null(doc, story, "Cam target");
    BaseObject* camera = Add(doc, story, Ocamera, "Cam");
    camera->MakeTag(Ttargetexpression)
        ->GetDataInstance()
        ->SetLink(TARGETEXPRESSIONTAG_LINK, target);
    Null(doc, Null(doc, root, "Other"), "Inner");
    Null(doc, root, "Mine");
  });
  const std::string out = dir.File("out.json");
  const HostRun run =
      RunHost(dir, "--doc \"" + in + "\" clean 'Root/Story 1' Root/Other --save \"" + out + "\"");
  ASSERT_EQ(run.code, 0) << run.err;
  // Empty and Hollow go because they have no children; Other goes with its empty child Inner. Mine
  // stays because it was not chosen.
  EXPECT_EQ(SavedTree(out), "Root(Story 1(Cam target,Cam),Mine)");
  // The count of 3 is Empty, Other and Inner. Hollow is not a null, and the camera's target is
  // kept, so neither is counted.
  EXPECT_NE(run.out.find(kRule + "\nRemoved empty Null Objects:   3\n" + kRule + "\n"),
            std::string::npos)
      << run.out;
}

TEST(ToolsCli, NothingChosenBadPathsAndDifferentParentsFail) {
  vtest::TempFolder dir;
  const std::string in = SaveDocument(dir, [](BaseDocument* doc) {
    Null(doc, Null(doc, nullptr, "One"), "a");
    Null(doc, Null(doc, nullptr, "Two"), "b");
  });
  // The exit code is 1 when the command refuses the selection, and 2 when a path is malformed or
  // names no object.
  const struct {
    const char* arguments;
    int code;
    const char* error;
  } cases[] = {
      {"clean", 1, "the clean command is disabled (no object is selected)"},
      {"sort", 1, "the sort command is disabled (no object is selected)"},
      {"sort One/b", 2, "object path \"One/b\": no object \"b\" there"},
      {"clean One//a", 2, "object path \"One//a\": a name is empty"},
      {"clean 'One\\a'", 2, "a \"\\\" must be followed by \"/\" or \"\\\""},
      {"sort One/a Two/b", 1, "vorpa-host: warning: "},
  };
  for (const auto& c : cases) {
    // The error text only has to appear somewhere in the error stream. The last case matches just
    // the warning prefix.
    const HostRun run = RunHost(dir, "--doc \"" + in + "\" " + c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << "\n" << run.err;
  }
  // The warning is the sorter's own message.
  const HostRun run = RunHost(dir, "--doc \"" + in + "\" sort One/a Two/b");
  // This checks the full text of the different-parents warning: it must be entry 10038 of the
  // module's string table.
  EXPECT_NE(
      run.err.find(ReadStringTable(fs::path(VORPA_SOURCE_DIR) / "res" / "strings.tsv")[10038]),
      std::string::npos)
      << run.err;
}

}  // namespace
