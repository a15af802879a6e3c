// What the host program answers: its exit status and error stream for imports that work and fail,
// the same verdict from "read" and "open" on every file, and the status line of a long import.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_program.h"
#include "host_runtime.h"
#include "import_support.h"

namespace {

using namespace import_test;

using host_program::HostRun;
using host_program::RunHost;

const std::map<Int32, std::string>& Strings() {
  static const std::map<Int32, std::string> strings =
      ReadStringTable(fs::path(VORPA_SOURCE_DIR) / "res" / "strings.tsv");
  return strings;
}

std::string Text(Int32 id) {
  auto it = Strings().find(id);
  return it == Strings().end() ? std::string() : it->second;
}

// The scene files of the tests, written by the SceneWriter into the test's folder.
struct SceneFiles {
  explicit SceneFiles(const vtest::TempFolder& dir) : dir(dir) {
    const std::vector<uint8_t> house = vtest::WriteScene(vtest::HouseScene());
    Write("house.VORPA", house);
    Write("house.bin", house);
    Write("empty.VORPA", {});
    Write("header-cut.VORPA", std::vector<uint8_t>(house.begin(), house.begin() + 100));
    Write("body-cut.VORPA", std::vector<uint8_t>(house.begin(), house.end() - 300));
    vtest::SceneDesc unknown = vtest::HouseScene();
    unknown.version = 20100;
    Write("unknown.VORPA", vtest::WriteScene(unknown));
    vtest::SceneDesc magic = vtest::HouseScene();
    magic.magic = {'V', 'R', 'P', 'A', 'B', 'I', 'X', 0};
    Write("magic.VORPA", vtest::WriteScene(magic));
    vtest::SceneDesc mismatch = vtest::SmallScene(vtest::kVersion250);
    mismatch.uvws.erase(mismatch.uvws.begin());
    Write("mismatch.VORPA", vtest::WriteScene(mismatch));
    fs::create_directories(dir.File("folder.VORPA"));
    fs::create_directories(dir.File("folder"));
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    EXPECT_TRUE(vtest::WriteBytesToFile(bytes, dir.File(name)));
  }
  std::string operator()(const std::string& name) const { return "\"" + dir.File(name) + "\""; }

  const vtest::TempFolder& dir;
};

// Lines of the error stream that show a message box.
std::vector<std::string> BoxLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("vorpa-host: warning: ", 0) == 0 || line.rfind("vorpa-host: error: ", 0) == 0)
      lines.push_back(line);
  return lines;
}

// The status that "read" printed ("status N"), 0 when none.
Int32 ReadStatus(const std::string& out) {
  const size_t at = out.find("status ");
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 7);
}

// True when the text is followed by a percentage ("NN%") somewhere in the stream.
bool ShowsPercentage(const std::string& err, const std::string& text) {
  for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) {
    const size_t digits = at + text.size();
    size_t end = digits;
    while (end < err.size() && err[end] >= '0' && err[end] <= '9') ++end;
    if (end > digits && end < err.size() && err[end] == '%') return true;
  }
  return false;
}

TEST(HostProgramCli, TheExitStatusTellsWhetherTheCommandsWorked) {
  vtest::TempFolder dir;
  const SceneFiles file(dir);
  struct Case {
    std::string args;
    int code;
    std::string box;   // the box line the error stream must hold ("" none)
    std::string note;  // another text the error stream must hold ("" none)
  };
  const std::string notScene = "vorpa-host: warning: " + Text(10008);
  const std::vector<Case> cases = {
      {"open " + file("house.VORPA"), 0, "", ""},
      {"open " + file("empty.VORPA"), 1, notScene, ""},
      {"--quiet open " + file("empty.VORPA"), 1, notScene, ""},
      {"open " + file("header-cut.VORPA"), 1, "vorpa-host: warning: " + Text(10012), ""},
      {"open " + file("magic.VORPA"), 1, notScene, ""},
      {"open " + file("unknown.VORPA"), 1, "vorpa-host: warning: " + Text(10007),
       "vorpa-host: error: " + Text(21002)},
      {"open " + file("house.bin"), 1, "", "no scene loader takes"},
      {"open " + file("folder.VORPA"), 1, "", "is a folder"},
      {"open " + file("folder"), 1, "", "is a folder"},
      {"import " + file("house.VORPA"), 0, "", ""},
      {"import " + file("empty.VORPA"), 1, notScene, ""},
      {"--quiet check-update", 1, "vorpa-host: error: " + Text(21002), ""},
      {"--plugins \"" + dir.File("no-such-folder") + "\" plugins", 2, "", "does not exist"},
      {"", 0, "", "--help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const HostRun run = RunHost(dir, c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    const std::vector<std::string> boxes = BoxLines(run.err);
    if (c.box.empty())
      EXPECT_TRUE(boxes.empty()) << run.err;
    else
      EXPECT_EQ(std::count(boxes.begin(), boxes.end(), c.box), 1) << run.err;
    if (!c.note.empty()) {
      EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    }
  }
}

// Runs of the options dialog with a preferences file that holds a user preset: making the preset,
// then OK, Cancel, a switch to another preset and one changed option. Each ends as the import did
// (Cancel cancels it), without a word from the sanitizers, whose leak check runs at the program's
// exit in the sanitizer build.
TEST(HostProgramCli, OptionsDialogRunsWithAUserPresetExitCleanly) {
  vtest::TempFolder dir;
  const SceneFiles file(dir);
  const std::string prefs = file("prefs.json");
  auto script = [&](const std::string& name, const std::string& actions,
                    const std::string& more = "") {
    dir.Write(name,
              R"({"dialogs": [{"dialog": 11000, "actions": [)" + actions + "]}]" + more + "}");
    return "--prefs " + prefs + " --script " + file(name) + " open " + file("house.VORPA");
  };
  const std::vector<std::pair<std::string, int>> runs = {
      {script("new-preset.json", R"({"set": 12104, "value": false}, {"press": 11408}, "ok")",
              R"(, "rename": ["Stories in metres"])"),
       0},
      {script("ok.json", R"("ok")"), 0},
      {script("cancel.json", R"("cancel")"), 1},
      {script("switch.json", R"({"set": 11404, "value": 1000}, {"press": 11405}, "ok")"), 0},
      {script("option.json", R"({"set": 12301, "value": false}, "ok")"), 0},
  };
  for (const auto& [args, code] : runs) {
    SCOPED_TRACE(args);
    const HostRun run = RunHost(dir, args);
    EXPECT_EQ(run.code, code) << run.err;
    EXPECT_NE(run.out.find("Document: "), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  }
  EXPECT_NE(host_program::ReadAll(dir.File("prefs.json")).find("Stories in metres"),
            std::string::npos);
}

// Inputs of the host's own that would crash it, hang it or fail without a reason: each gets its
// exit status and a line on the error stream that names the file or the reason.
TEST(HostProgramCli, HostileHostInputsGetAStatusAndAReason) {
  vtest::TempFolder dir;
  const SceneFiles file(dir);
  const int levels = 100000;
  const std::string deep = std::string(levels, '[') + std::string(levels, ']');
  dir.Write("deep-doc.json",
            R"({"format": "vorpa-host-document", "version": 1, "objects": )" + deep + "}");
  dir.Write("deep-script.json", R"({"boxes": )" + deep + "}");
  dir.Write("deep-prefs.json", R"({"world": {"1": )" + deep + "}}");
  ASSERT_EQ(mkfifo(dir.File("fifo.VORPA").c_str(), 0600), 0);
  const std::string tooDeep = "arrays and objects nest deeper than " +
                              std::to_string(vorpa::host::kMaxJsonDepth) + " levels";
  struct Case {
    std::string args;
    int code;
    std::string err;  // a line the error stream must hold
  };
  const std::vector<Case> cases = {
      {"--doc " + file("deep-doc.json") + " tree", 1,
       "vorpa-host: document " + dir.File("deep-doc.json") + ": " + tooDeep},
      {"--script " + file("deep-script.json") + " tree", 1,
       "vorpa-host: script " + dir.File("deep-script.json") + ": the script's " + tooDeep},
      // The preferences are read as far as they go and the file is copied aside.
      {"--prefs " + file("deep-prefs.json") + " plugins", 0,
       "vorpa-host: preferences file " + dir.File("deep-prefs.json") +
           " is damaged in part (the file: " + tooDeep},
      {"open " + file("fifo.VORPA"), 1,
       "vorpa-host: " + dir.File("fifo.VORPA") + " is a FIFO, not a scene file"},
      {"read " + file("fifo.VORPA"), 1,
       "vorpa-host: " + dir.File("fifo.VORPA") + " is a FIFO, not a scene file"},
      {"import " + file("fifo.VORPA"), 1,
       "vorpa-host: " + dir.File("fifo.VORPA") + " is a FIFO, not a scene file"},
      {"import " + file("folder.VORPA"), 1,
       "vorpa-host: " + dir.File("folder.VORPA") + " is a folder, not a scene file"},
      {"read /dev/null", 1, "vorpa-host: /dev/null is a device, not a scene file"},
      {"--api-version 1 plugins", 1, "vorpa-host: module VORPA_import_2025 refused init with -3"},
      {"--user-dir " + file("missing") + " check-update", 1,
       "vorpa-host: the update check keeps its download in the per-user folder " +
           dir.File("missing") + " (--user-dir), which does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.substr(0, 120));
    const HostRun run = RunHost(dir, "--quiet " + c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

TEST(HostProgramCli, ReadAndOpenGiveTheSameVerdictOnEveryFile) {
  vtest::TempFolder dir;
  const SceneFiles file(dir);
  struct Case {
    std::string name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"house.VORPA", true},     {"magic.VORPA", false},      {"house.bin", false},
      {"empty.VORPA", false},    {"header-cut.VORPA", false}, {"body-cut.VORPA", false},
      {"mismatch.VORPA", false}, {"unknown.VORPA", false},    {"folder.VORPA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostRun read = RunHost(dir, "--quiet read " + file(c.name));
    const HostRun open = RunHost(dir, "--quiet open " + file(c.name));
    EXPECT_EQ(read.code, c.accepted ? 0 : 1) << read.out << read.err;
    EXPECT_EQ(open.code, read.code) << open.err;
    // A status of the module's own is the box that the import showed.
    const Int32 status = ReadStatus(read.out);
    if (status >= 10000) {
      const std::string box = "vorpa-host: warning: " + Text(status);
      const std::vector<std::string> boxes = BoxLines(open.err);
      EXPECT_NE(std::find(boxes.begin(), boxes.end(), box), boxes.end()) << open.err;
    }
  }
  // The reader's listing of an accepted file.
  const HostRun read = RunHost(dir, "read " + file("house.VORPA"));
  EXPECT_NE(read.out.find("Scene: "), std::string::npos) << read.out;
}

TEST(HostProgramCli, ProgressShowsTheStatusOnOneUpdatingLine) {
  vtest::TempFolder dir;
  const SceneFiles file(dir);
  const HostRun run = RunHost(dir, "--quiet --progress open " + file("house.VORPA"));
  ASSERT_EQ(run.code, 0) << run.err;
  // One line, rewritten in place: no line feed, the reading phase with its percentage.
  EXPECT_EQ(run.err.find('\n'), std::string::npos) << run.err;
  EXPECT_TRUE(ShowsPercentage(run.err, "\r" + Text(10901) + " ")) << run.err;
  EXPECT_NE(run.err.find("\r" + Text(10903)), std::string::npos) << run.err;
  // Cleared at the end: blanks over the last text, the cursor back at the line's start.
  ASSERT_GE(run.err.size(), 2u);
  EXPECT_EQ(run.err.back(), '\r');
  const size_t lastStart = run.err.rfind('\r', run.err.size() - 2);
  ASSERT_NE(lastStart, std::string::npos);
  const std::string cleared = run.err.substr(lastStart + 1, run.err.size() - lastStart - 2);
  EXPECT_FALSE(cleared.empty());
  EXPECT_EQ(cleared.find_first_not_of(' '), std::string::npos) << cleared;

  // An error stream that is not a terminal gets no status line unless asked for.
  const HostRun quiet = RunHost(dir, "--quiet open " + file("house.VORPA"));
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
