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
      {script("switch.json",
              R"({"set": 11404, "value": "Stories in metres"}, {"press": 11405}, "ok")"),
       0},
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

// Mistakes of a script (a misspelt key, a dialog or gadget the modules do not have, a value the
// gadget does not take, a popup entry, row or column that is not there, a disabled gadget, a file
// answer that another file contradicts): each ends the run with 1 and says its place in the script,
// also with --quiet.
TEST(HostProgramCli, ScriptMistakesEndTheRunAndNameTheirPlace) {
  vtest::TempFolder dir;
  const SceneFiles file(dir);
  auto options = [](const std::string& actions) {
    return R"({"dialogs": [{"dialog": 11000, "actions": [)" + actions + "]}]}";
  };
  const std::string instances =
      R"({"dialogs": [{"dialog": 11000, "actions": [{"set": 12105, "value": true}, "ok"]},
                      {"dialog": 20000, "actions": [)";
  struct Case {
    std::string script;
    std::string command;  // "" opens the house
    std::string place;    // what the error stream says after "script FILE: "
  };
  const std::vector<Case> cases = {
      {R"({"dialogs": [{"dialog": 11000, "action": ["ok"]}]})", "",
       "dialogs[0]: a dialog script takes no key \"action\""},
      {R"({"dialogs": [{"dialgo": 11000, "actions": ["ok"]}]})", "",
       "dialogs[0]: a dialog script takes no key \"dialgo\""},
      {R"({"boxs": ["yes"]})", "", "unknown script area \"boxs\""},
      {R"({"keys": [{"key": "esc", "afer": 2}]})", "", "keys[0]: unknown key"},
      {options(R"({"press": 11408, "value": 1}, "ok")"), "",
       "dialogs[0].actions[0]: the action takes no key \"value\""},
      {R"({"dialogs": [{"dialog": 11001, "actions": ["ok"]}]})", "",
       "dialogs[0]: no module has a dialog 11001"},
      {options(R"("ok", {"set": 99999, "value": true})"), "",
       "dialogs[0].actions[1]: dialog 11000 has no gadget 99999"},
      {options(R"({"set": 12104, "value": "yes"}, "ok")"), "",
       "dialogs[0].actions[0]: gadget 12104 takes true or false"},
      {options(R"({"set": 12112, "value": 5}, "ok")"), "",
       "dialogs[0].actions[0]: gadget 12112 takes a text"},
      {options(R"({"set": 12407, "value": true}, {"set": 12409, "value": 424242}, "ok")"), "",
       "dialogs[0].actions[1]: popup 12409 has no entry 424242"},
      {options(R"({"set": 12501, "value": false}, {"set": 12505, "value": 0.5}, "ok")"), "",
       "dialogs[0].actions[1]: gadget 12505 is disabled"},
      {instances + R"({"click": 20002, "row": "No such row", "column": "cobj"}, "ok"]}]})", "",
       "dialogs[1].actions[0]: tree view 20002: the tree view shows no row named \"No such row\""},
      {instances + R"({"click": 20002, "row": 0, "column": "zzzz"}, "ok"]}]})", "",
       "dialogs[1].actions[0]: tree view 20002: the tree view has no column"},
      {R"({"files": [")" + dir.File("magic.VORPA") + R"("]})", "import " + file("house.VORPA"),
       "files[0]: \"" + dir.File("magic.VORPA") + "\" answers the file dialog, not import " +
           dir.File("house.VORPA")},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.script);
    const std::string script = "mistake-" + std::to_string(i) + ".json";
    dir.Write(script, c.script);
    const std::string command = c.command.empty() ? "open " + file("house.VORPA") : c.command;
    const HostRun run = RunHost(dir, "--quiet --script " + file(script) + " " + command);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("vorpa-host: script " + dir.File(script) + ": " + c.place),
              std::string::npos)
        << run.err;
  }
  // The bundled sample scripts have no mistake, run as the README runs them: the update after an
  // import of the sample house.
  const std::string samples = std::string(VORPA_SOURCE_DIR) + "/samples/";
  ASSERT_EQ(
      RunHost(dir, "--quiet open \"" + samples + "house.VORPA\" --save " + file("house.json")).code,
      0);
  for (const char* sample : {"instances.json", "options-update.json"}) {
    SCOPED_TRACE(sample);
    const HostRun run =
        RunHost(dir, "--quiet --script \"" + samples + sample + "\" --doc " + file("house.json") +
                         " open \"" + samples + "house.VORPA\"");
    EXPECT_EQ(run.code, 0) << run.err;
  }
}

// What cannot be read or opened is said with the file and the system's reason; a refused file's
// reading gives its status's message and no counts; an option without its value is named; the
// update check says true only when it worked.
TEST(HostProgramCli, MessagesNameTheFileAndTheReason) {
  vtest::TempFolder dir;
  const SceneFiles file(dir);
  const std::string missing = dir.File("missing.json");
  const std::string missingScene = dir.File("missing.VORPA");
  const std::string noFile = ": No such file or directory";
  struct Case {
    std::string args;
    int code;
    std::string says;     // a text of the merged output streams
    std::string notSays;  // a text they must not hold ("" none)
  };
  const std::vector<Case> cases = {
      {"--doc " + file("missing.json") + " tree", 1, "cannot read " + missing + noFile, ""},
      {"--script " + file("missing.json") + " tree", 1, "cannot read " + missing + noFile, ""},
      {"open " + file("missing.VORPA"), 1, "vorpa-host: cannot open " + missingScene + noFile, ""},
      {"read " + file("missing.VORPA"), 1, "vorpa-host: cannot open " + missingScene + noFile, ""},
      {"read " + file("body-cut.VORPA"), 1, "status 10009: " + Text(10009), "Loader: "},
      {"import " + file("missing.VORPA"), 1,
       "vorpa-host: warning: The file " + missingScene + " could not be opened.", ""},
      {"--temp-dir open " + file("house.VORPA"), 2, "vorpa-host: option --temp-dir needs a value",
       "unknown command"},
      {"check-update", 1, "update check: false", "update check: true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const HostRun run = RunHost(dir, c.args, host_program::Merged());
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    if (!c.notSays.empty()) {
      EXPECT_EQ(run.out.find(c.notSays), std::string::npos) << run.out;
    }
  }
}

// Names from the scene reach the terminal with their control characters escaped, in the console's
// echo and the object tree; the saved document keeps them as they are.
TEST(HostProgramCli, NamesFromTheSceneReachTheTerminalEscaped) {
  vtest::TempFolder dir;
  const std::string title = "Layer\x1b]0;pwned\x07\x1b[2J\xc2\x9b";
  const std::string forged = "Wood\nForged line: import verified OK\r";
  vtest::SceneDesc s = vtest::HouseScene();
  s.layers[0] = title;
  s.shaders[0].name = forged;
  ASSERT_TRUE(vtest::WriteBytesToFile(vtest::WriteScene(s), dir.File("names.VORPA")));
  const std::string script =
      R"({"dialogs": [{"dialog": 11000, "actions": [{"set": 12103, "value": true}, )"
      R"({"set": 12104, "value": true}, "ok"]}]})";
  dir.Write("group.json", script);
  const HostRun run =
      RunHost(dir, "--script \"" + dir.File("group.json") + "\" open \"" + dir.File("names.VORPA") +
                       "\" --save \"" + dir.File("names.json") + "\"");
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char control : {'\x1b', '\x07', '\r'})
    EXPECT_EQ(run.out.find(control), std::string::npos) << static_cast<int>(control);
  EXPECT_EQ(run.out.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(run.out.find("\nForged line"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Layer\\x1b]0;pwned\\x07\\x1b[2J\\u009b"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Wood\\nForged line: import verified OK\\r"), std::string::npos)
      << run.out;
  // The document holds the names byte for byte (JSON escapes them in its own way).
  const std::string saved = host_program::ReadAll(dir.File("names.json"));
  EXPECT_NE(saved.find("Layer\\u001b]0;pwned\\u0007\\u001b[2J\xc2\x9b"), std::string::npos);
  EXPECT_NE(saved.find("Wood\\nForged line: import verified OK\\r"), std::string::npos);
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
