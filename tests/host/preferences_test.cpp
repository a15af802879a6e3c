// The preferences file keeps what the user has: a damaged file is kept aside, a failed save is
// said and leaves nothing behind, processes that share the file keep each other's presets, and
// deep nesting is refused when read and never written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "TempFolder.h"
#include "host_test_util.h"

namespace {

namespace fs = std::filesystem;
namespace host = vorpa::host;
using host_test::FileBytes;
using host_test::FileNames;
using TempDir = vtest::TempFolder;

// The world container of the import presets and the keys of one preset, as the importer keeps them.
constexpr Int32 kPresets = 1027288;
constexpr Int32 kPresetName = 11401;
constexpr Int32 kPresetId = 11402;
constexpr Int32 kPresetListed = 11403;
constexpr Int32 kFirstUserPreset = 1010;

std::vector<fs::path> Damaged(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) out.push_back(e.path());
  return out;
}

std::vector<std::string> NotesWith(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& note : host::Recorded().notes)
    if (note.find(text) != std::string::npos) out.push_back(note);
  return out;
}

BaseContainer Preset(Int32 id, const std::string& name) {
  BaseContainer preset;
  preset.SetString(kPresetName, String(name));
  preset.SetInt32(kPresetId, id);
  preset.SetBool(kPresetListed, true);
  preset.SetFloat(12405, 1.5);
  return preset;
}

// Adds a preset as the options dialog does: under the next id above every stored one.
Int32 AddPreset(const std::string& name) {
  BaseContainer presets;
  if (const BaseContainer* stored = GetWorldPluginData(kPresets)) presets = *stored;
  Int32 id = kFirstUserPreset;
  for (Int32 i = 0; i < presets.GetCount(); ++i)
    if (presets.GetIndexData(i)->GetType() == DA_CONTAINER)
      id = std::max(id, presets.GetIndexId(i) + 1);
  presets.SetContainer(id, Preset(id, name));
  presets.SetInt32(1006, presets.GetInt32(1006) + 1);
  presets.SetInt32(1008, id);
  SetWorldPluginData(kPresets, presets);
  return id;
}

// Preset names by id; fails the test when a preset does not hold its own id.
std::map<Int32, std::string> PresetsOf(const BaseContainer& presets) {
  std::map<Int32, std::string> out;
  for (Int32 i = 0; i < presets.GetCount(); ++i) {
    const GeData* d = presets.GetIndexData(i);
    if (d->GetType() != DA_CONTAINER) continue;
    const Int32 id = presets.GetIndexId(i);
    EXPECT_EQ(d->GetContainer().GetInt32(kPresetId), id);
    EXPECT_EQ(out.count(id), 0u) << id;
    out[id] = d->GetContainer().GetString(kPresetName).GetUtf8();
  }
  return out;
}

host::SessionOptions Options(const TempDir& dir) {
  host::SessionOptions options;
  options.prefsFile = dir.File("prefs.json");
  return options;
}

// A file with the built-in presets and one of the user.
void WriteStartingPresets(const TempDir& dir) {
  host::Session session(Options(dir));
  BaseContainer presets;
  presets.SetInt32(1006, 3);
  presets.SetInt32(1007, 1002);
  presets.SetInt32(1008, 1010);
  for (const Int32 id : {1002, 1003, 1010})
    presets.SetContainer(id, Preset(id, "start " + std::to_string(id)));
  SetWorldPluginData(kPresets, presets);
}

// Runs the work as another host process: a child that starts its own session on the file and
// answers whether it saved.
pid_t OtherProcess(const host::SessionOptions& options, const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  host::SetPrefsFile(std::string());  // the parent's session is not this process's to save
  host::Reset(options);
  work();
  _exit(host::Shutdown() ? 0 : 1);
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Preferences, AnUnreadableFileIsMovedAsideAndTheSessionStartsFromTheDefaults) {
  TempDir dir;
  WriteStartingPresets(dir);
  const std::string good = FileBytes(dir.File("prefs.json"));
  std::string missingBrace = good;
  missingBrace.erase(missingBrace.rfind('}'), 1);
  // Each the host's preferences as far as it reads: a file of anything else is not moved.
  const std::string texts[] = {missingBrace, good.substr(0, good.size() / 2), "{\"world\": [1]}",
                               "{\"version\": 2, \"world\": 7 8}"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    for (const fs::path& p : Damaged(dir.Path())) fs::remove(p);
    dir.Write("prefs.json", text);
    {
      host::Session session(Options(dir));
      EXPECT_EQ(GetWorldPluginData(kPresets), nullptr);
      const std::vector<fs::path> aside = Damaged(dir.Path());
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(FileBytes(aside[0]), text);
      EXPECT_FALSE(fs::exists(dir.File("prefs.json")));
      const auto notes = NotesWith("is not readable");
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(
          notes[0].rfind("preferences file " + (dir.File("prefs.json")) + " is not readable (", 0),
          0u);
      EXPECT_NE(notes[0].find("; it was moved to " + aside[0].string() +
                              " and the preferences start from the defaults"),
                std::string::npos)
          << notes[0];
      AddPreset("new");
    }
    // The new preset is saved beside the kept file.
    host::Session session(Options(dir));
    ASSERT_NE(GetWorldPluginData(kPresets), nullptr);
    EXPECT_EQ(PresetsOf(*GetWorldPluginData(kPresets)),
              (std::map<Int32, std::string>{{kFirstUserPreset, "new"}}));
    EXPECT_EQ(FileBytes(Damaged(dir.Path()).at(0)), text);
  }
}

TEST(Preferences, AFileDamagedInPartIsUsedAsFarAsItCanBeReadAndCopiedAsideOnce) {
  TempDir dir;
  const std::string text = R"({"world": {"1027288": {"id": 0, "entries": [
      {"id": 1006, "type": "int", "value": 1},
      {"id": 1010, "type": "container", "value": {"id": 0, "entries": [
        {"id": 11401, "type": "string", "value": "kept"},
        {"id": 11402, "type": "int", "value": 1010}]}},
      {"id": 1011, "type": "colour", "value": [1, 2, 3]},
      {"id": 1012, "type": "int", "value": 99999999999}]}}})";
  dir.Write("prefs.json", text);
  for (int session = 0; session < 2; ++session) {
    host::Session s(Options(dir));
    const BaseContainer* presets = GetWorldPluginData(kPresets);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(PresetsOf(*presets), (std::map<Int32, std::string>{{1010, "kept"}}));
    EXPECT_EQ(presets->GetDataPointer(1011), nullptr);
    const std::vector<fs::path> aside = Damaged(dir.Path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(FileBytes(aside[0]), text);
    if (session == 0) {
      const auto notes = NotesWith("damaged in part");
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find("world container 1027288, entry 1011: a value of type \"colour\" "
                              "that cannot be read; world container 1027288, entry 1012"),
                std::string::npos)
          << notes[0];
      EXPECT_NE(notes[0].find("the whole file was copied to " + aside[0].string()),
                std::string::npos);
    } else {
      EXPECT_TRUE(NotesWith("damaged").empty());  // the saved file reads whole
    }
  }
}

TEST(Preferences, AFailedSaveIsSaidAndLeavesTheFileAndTheFolderAsTheyWere) {
  TempDir dir;
  WriteStartingPresets(dir);
  const std::string before = FileBytes(dir.File("prefs.json"));
  const std::set<std::string> names = FileNames(dir.Path());
  {
    host::Session session(Options(dir));
    AddPreset("lost");
    host::InjectFault(host::Fault::FileWrite, "prefs.json");
    EXPECT_FALSE(host::Shutdown());
    EXPECT_EQ(NotesWith("not saved"),
              std::vector<std::string>{"the preferences are not saved: cannot write " +
                                       (dir.File("prefs.json")) + ": No space left on device"});
  }
  EXPECT_EQ(FileBytes(dir.File("prefs.json")), before);
  EXPECT_EQ(FileNames(dir.Path()), names);

  // A folder the user cannot write to (the superuser can).
  if (geteuid() != 0) {
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    {
      host::Session session(Options(dir));
      AddPreset("lost");
      EXPECT_FALSE(host::Shutdown());
      EXPECT_EQ(NotesWith("not saved"),
                std::vector<std::string>{"the preferences are not saved: cannot write " +
                                         (dir.File("prefs.json")) + ": Permission denied"});
    }
    fs::permissions(dir.Path(), fs::perms::owner_all);
    EXPECT_EQ(FileBytes(dir.File("prefs.json")), before);
    EXPECT_EQ(FileNames(dir.Path()), names);
  }

  // A folder that does not exist.
  host::SessionOptions options;
  options.prefsFile = dir.File("missing/prefs.json");
  host::Session session(options);
  AddPreset("lost");
  EXPECT_FALSE(host::Shutdown());
  EXPECT_EQ(NotesWith("not saved"),
            std::vector<std::string>{"the preferences are not saved: cannot write " +
                                     options.prefsFile + ": No such file or directory"});
  EXPECT_EQ(FileNames(dir.Path()), names);
}

// A process of its own that holds an exclusive lock on path (a file or a folder) until it is ended
// (or, given seconds, until they have passed), as a host stopped while it writes would.
pid_t HoldLock(const std::string& path, unsigned seconds = 0) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    alarm(seconds);
    pause();
    _exit(0);
  }
  char c = 0;
  (void)!read(ready[0], &c, 1);
  close(ready[0]);
  close(ready[1]);
  return pid;
}

// The lock is the preferences file's own, and a host waits for it a bounded time: a host that holds
// it too long keeps this one's presets out (said, the file whole, the save false), while locks on
// the folder or on another file in it do not hold anyone up.
TEST(Preferences, TheFilesLockIsWaitedForABoundedTimeAndNothingElseHoldsASaveUp) {
  TempDir dir;
  WriteStartingPresets(dir);
  std::ofstream(dir.File("other.json")) << "{}";
  const struct {
    const char* what;
    std::string locked;
    bool saved;
  } cases[] = {
      {"the folder", dir.Path().string(), true},
      {"another file of the folder", dir.File("other.json"), true},
      {"the preferences file", dir.File("prefs.json"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = FileBytes(dir.File("prefs.json"));
    const pid_t holder = HoldLock(c.locked);
    ASSERT_GT(holder, 0);
    {
      host::SessionOptions options = Options(dir);
      options.prefsLockWaitMs = 100;
      host::Session session(options);
      AddPreset(c.what);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(host::Shutdown(), c.saved);
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(NotesWith("could not be saved").size(), c.saved ? 0u : 1u);
      if (!c.saved) {
        // The save gave up only after the wait it was given.
        EXPECT_GE(took, std::chrono::milliseconds(options.prefsLockWaitMs));
        EXPECT_EQ(NotesWith("could not be saved")[0],
                  "the presets could not be saved: the preferences file " + dir.File("prefs.json") +
                      " is held by another host process (waited 100 ms); it is kept as it is");
        // The session's start read the file without the lock, and said so.
        EXPECT_EQ(NotesWith("read without waiting").size(), 1u);
      }
    }
    kill(holder, SIGKILL);
    Wait(holder);
    if (!c.saved) {
      EXPECT_EQ(FileBytes(dir.File("prefs.json")), before);
    }
  }
  EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"other.json", "prefs.json"}));
}

// A run waits for the lock once at most: its start reads a file that another host holds without
// waiting (and says so), and its save waits for the lock a bounded time. The other host here lets
// go of the lock after some seconds, long before the wait would end: a start that waited would get
// the lock then, and say nothing.
TEST(Preferences, TheStartReadsALockedFileWithoutWaiting) {
  TempDir dir;
  WriteStartingPresets(dir);
  const pid_t holder = HoldLock(dir.File("prefs.json"), 10);
  ASSERT_GT(holder, 0);
  host::SessionOptions options = Options(dir);
  options.prefsLockWaitMs = 600000;
  host::Session session(options);
  EXPECT_EQ(NotesWith("read without waiting"),
            std::vector<std::string>{"preferences file " + dir.File("prefs.json") +
                                     " is held by another host process; it is read without "
                                     "waiting for it"});
  kill(holder, SIGKILL);
  Wait(holder);
  ASSERT_NE(GetWorldPluginData(kPresets), nullptr);
  EXPECT_EQ(PresetsOf(*GetWorldPluginData(kPresets)).size(), 3u);
  AddPreset("after the wait");
  EXPECT_TRUE(host::Shutdown());
  EXPECT_EQ(NotesWith("could not be saved").size(), 0u);
}

// The rules of the merge, with another process saving between this one's start and end.
TEST(Preferences, ASaveMergesWithWhatAnotherProcessSavedMeanwhile) {
  TempDir dir;
  WriteStartingPresets(dir);
  {
    host::Session session(Options(dir));
    BaseContainer a, b, c, d;
    a.SetInt32(1, 1);
    b.SetInt32(1, 1);
    c.SetInt32(1, 1);
    d.SetInt32(1, 1);
    d.SetInt32(2, 2);
    a.SetFloat(2, std::numeric_limits<Float>::quiet_NaN());  // the same each time it is read
    SetWorldPluginData(100, a);
    SetWorldPluginData(200, b);
    SetWorldPluginData(300, c);
    SetWorldPluginData(400, d);
  }
  host::Session session(Options(dir));
  const pid_t other = OtherProcess(Options(dir), [] {
    BaseContainer a = *GetWorldPluginData(100), b = *GetWorldPluginData(200),
                  d = *GetWorldPluginData(400);
    a.SetFloat(2, 5.0);  // changed there only
    b.SetInt32(1, 20);
    d.SetInt32(1, 40);  // both change 400: different entries ...
    d.SetInt32(2, 41);  // ... and the same entry
    SetWorldPluginData(100, a);
    SetWorldPluginData(200, b);
    SetWorldPluginData(400, d);
    AddPreset("there");
  });
  ASSERT_EQ(Wait(other), 0);
  BaseContainer c = *GetWorldPluginData(300), d = *GetWorldPluginData(400);
  c.SetInt32(1, 30);  // changed here only
  d.SetInt32(2, 42);
  d.SetInt32(3, 43);
  SetWorldPluginData(300, c);
  SetWorldPluginData(400, d);
  const Int32 here = AddPreset("here");
  EXPECT_EQ(here, 1011);
  ASSERT_TRUE(host::SavePreferences());

  // What this process holds now is what the file holds.
  for (int reread = 0; reread < 2; ++reread) {
    SCOPED_TRACE(reread);
    EXPECT_EQ(GetWorldPluginData(100)->GetFloat(2), 5.0);
    EXPECT_EQ(GetWorldPluginData(200)->GetInt32(1), 20);
    EXPECT_EQ(GetWorldPluginData(300)->GetInt32(1), 30);
    const BaseContainer* merged = GetWorldPluginData(400);
    EXPECT_EQ(merged->GetInt32(1), 40);
    EXPECT_EQ(merged->GetInt32(2), 42);
    EXPECT_EQ(merged->GetInt32(3), 43);
    EXPECT_EQ(PresetsOf(*GetWorldPluginData(kPresets)),
              (std::map<Int32, std::string>{{1002, "start 1002"},
                                            {1003, "start 1003"},
                                            {1010, "start 1010"},
                                            {1011, "there"},
                                            {1012, "here"}}));
    host::Reset(Options(dir));
  }
}

// Two processes that add presets at the same time, each in many short sessions.
TEST(Preferences, ProcessesSharingTheFileKeepEveryPresetTheyAdd) {
  TempDir dir;
  WriteStartingPresets(dir);
  constexpr int kRounds = 25;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] != 0) continue;
    host::SessionOptions options = Options(dir);
    for (int round = 0; round < kRounds; ++round) {
      host::Reset(options);
      AddPreset("process " + std::to_string(c) + " round " + std::to_string(round));
      if (!host::Shutdown()) _exit(1);
    }
    _exit(0);
  }
  EXPECT_EQ(Wait(children[0]), 0);
  EXPECT_EQ(Wait(children[1]), 0);

  host::Session session(Options(dir));
  ASSERT_NE(GetWorldPluginData(kPresets), nullptr);
  std::set<std::string> names;
  for (const auto& [id, name] : PresetsOf(*GetWorldPluginData(kPresets))) names.insert(name);
  EXPECT_EQ(names.size(), 3u + 2 * kRounds);
  for (int c = 0; c < 2; ++c)
    for (int round = 0; round < kRounds; ++round)
      EXPECT_EQ(names.count("process " + std::to_string(c) + " round " + std::to_string(round)),
                1u);
  EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"prefs.json"});
}

// Processes that all start before the file exists, then each add a preset and save: the first
// save creates the file, every later one merges with it under the folder's lock. The processes
// wait for each other (a pipe) so that every one reads the missing file before any saves.
TEST(Preferences, FirstWritersOfAFileThatDoesNotExistYetKeepEveryPreset) {
  for (const int processes : {2, 12}) {
    SCOPED_TRACE(processes);
    TempDir dir;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < processes; ++c) {
      const pid_t pid = fork();
      if (pid != 0) {
        children.push_back(pid);
        continue;
      }
      close(ready[0]);
      close(go[1]);
      host::SetPrefsFile(std::string());
      host::Reset(Options(dir));
      const bool empty = GetWorldPluginData(kPresets) == nullptr;
      char byte = 0;
      if (!empty || write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 0) _exit(2);
      AddPreset("process " + std::to_string(c));
      _exit(host::Shutdown() ? 0 : 1);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    int started = 0;
    while (started < processes && read(ready[0], &byte, 1) == 1) ++started;
    close(go[1]);  // every process has read the missing file: let them all save
    close(ready[0]);
    EXPECT_EQ(started, processes);
    for (const pid_t child : children) EXPECT_EQ(Wait(child), 0);

    host::Session session(Options(dir));
    ASSERT_NE(GetWorldPluginData(kPresets), nullptr);
    std::set<std::string> names;
    for (const auto& [id, name] : PresetsOf(*GetWorldPluginData(kPresets))) names.insert(name);
    std::set<std::string> expected;
    for (int c = 0; c < processes; ++c) expected.insert("process " + std::to_string(c));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"prefs.json"});
  }
}

TEST(Preferences, NestingIsRefusedWhenReadAndNeverWrittenDeeperThanItCanBeRead) {
  TempDir dir;
  // Files far deeper than a preferences file holds: the rest of the file is read.
  for (const int levels : {10000, 100000}) {
    SCOPED_TRACE(levels);
    std::string deep;
    for (int i = 0; i < levels; ++i)
      deep += R"({"id": 0, "entries": [{"id": 1, "type": "container", "value": )";
    deep += R"({"id": 0, "entries": []})";
    for (int i = 0; i < levels; ++i) deep += "}]}";
    dir.Write("prefs.json", R"({"world": {"1027288": {"id": 0, "entries": [
        {"id": 1006, "type": "int", "value": 4}, {"id": 5, "type": "container", "value": )" +
                                deep + "}]}}}");
    host::Session session(Options(dir));
    const BaseContainer* presets = GetWorldPluginData(kPresets);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->GetInt32(1006), 4);
    EXPECT_EQ(
        NotesWith("nests deeper than " + std::to_string(host::kMaxFileNesting) + " levels").size(),
        1u);
    for (const fs::path& p : Damaged(dir.Path())) fs::remove(p);
  }

  // Containers made in a session, at the deepest level a file holds and one deeper.
  fs::remove(dir.File("prefs.json"));
  for (const int levels :
       {host::kMaxFileNesting - 1, host::kMaxFileNesting, host::kMaxFileNesting + 1}) {
    SCOPED_TRACE(levels);
    const BaseContainer chain = host_test::NestedContainer(levels);
    {
      host::Session session(Options(dir));
      SetWorldPluginData(500 + levels, chain);
      const bool fits = levels <= host::kMaxFileNesting;
      EXPECT_EQ(host::SavePreferences(), fits);
      EXPECT_EQ(
          NotesWith("world container " + std::to_string(500 + levels) + " nests deeper").size(),
          fits ? 0u : 1u);
    }
    host::Session session(Options(dir));
    const BaseContainer* read = GetWorldPluginData(500 + levels);
    if (levels <= host::kMaxFileNesting) {
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(*read, chain);
    } else {
      EXPECT_EQ(read, nullptr);
    }
    EXPECT_TRUE(host::Recorded().notes.empty());
  }
  // Written compactly: no indentation that grows with the nesting.
  EXPECT_LT(fs::file_size(dir.File("prefs.json")), 2u * 80u * host::kMaxFileNesting);
}

TEST(Preferences, NumbersThatJsonCannotHoldComeBackAsTheyWere) {
  TempDir dir;
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  const Float inf = std::numeric_limits<Float>::infinity();
  {
    host::Session session(Options(dir));
    BaseContainer bc;
    bc.SetFloat(1, nan);
    bc.SetFloat(2, -inf);
    bc.SetVector(3, Vector(inf, 1.0, nan));
    SetWorldPluginData(600, bc);
  }
  host::Session session(Options(dir));
  const BaseContainer* bc = GetWorldPluginData(600);
  ASSERT_NE(bc, nullptr);
  EXPECT_TRUE(std::isnan(bc->GetFloat(1)));
  EXPECT_EQ(bc->GetFloat(2), -inf);
  EXPECT_EQ(bc->GetVector(3).x, inf);
  EXPECT_EQ(bc->GetVector(3).y, 1.0);
  EXPECT_TRUE(std::isnan(bc->GetVector(3).z));
  EXPECT_TRUE(host::Recorded().notes.empty());
}

}  // namespace
