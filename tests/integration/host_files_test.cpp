// The host program's files under faults, as a user and an administrator meet them: files that are
// not regular files, protected files, temporaries of killed runs, a texture that cannot be written
// and update checks at the same time. Permission cases run as the unprivileged user "nobody" when
// the tests run as the superuser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SceneFixtures.h"
#include "SceneWriter.h"
#include "host_program.h"

namespace {

namespace fs = std::filesystem;
using host_program::HostRun;
using host_program::ReadAll;
using host_program::RunHost;

constexpr uid_t kNobody = 65534;

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// The shell words that run the program as "nobody" when the test runs as the superuser (the
// folder then becomes nobody's); "" when it already runs unprivileged. Sets *skip when that
// cannot be had.
std::string Unprivileged(const vtest::TempFolder& dir, std::string* skip) {
  if (geteuid() != 0) return std::string();
  if (std::system("command -v setpriv > /dev/null 2>&1") != 0) {
    *skip = "setpriv is missing, so nothing can run as an unprivileged user";
    return std::string();
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    (void)!lchown(entry.path().c_str(), kNobody, kNobody);
  (void)!chown(dir.Path().c_str(), kNobody, kNobody);
  return "setpriv --reuid=65534 --regid=65534 --clear-groups";
}

// The id of a process that existed and no longer does.
pid_t GoneProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A scene whose material needs the texture "brick.tga" (internal material mode).
std::string TexturedScene(const vtest::TempFolder& dir) {
  vtest::SceneDesc scene = vtest::SmallScene(vtest::kVersion250);
  scene.materialMode = 2;
  scene.shaderInternals.resize(scene.shaders.size());
  const std::string path = dir.File("house.VORPA");
  EXPECT_TRUE(vtest::WriteSceneFile(scene, path));
  return path;
}

// ---- host files that are no regular files ------------------------------------------------------

TEST(HostFiles, WhatIsNotARegularFileIsRefusedAndAScriptStopsAtItsLimit) {
  vtest::TempFolder dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string arguments;
    std::string prefix;
    int code;
    std::string said;  // on the error stream
  } cases[] = {
      {"FIFO as preferences", "--prefs " + Quoted(fifo) + " tree", "", 1,
       fifo + " is a FIFO, not a preferences file"},
      {"device as preferences", "--prefs /dev/zero tree", "", 1,
       "/dev/zero is a device, not a preferences file"},
      {"FIFO as document", "--doc " + Quoted(fifo), "", 1,
       fifo + " is a FIFO, not a document file"},
      {"device as document", "--doc /dev/zero", "", 1,
       "/dev/zero is a device, not a document file"},
      {"endless script", "--script /dev/zero tree", "", 1,
       "script /dev/zero: the script is larger than 16777216 bytes"},
      // A pipe with a writer is read as a script.
      {"script from a pipe", "--script " + Quoted(pipe) + " tree",
       "; (printf '{\"boxes\": []}' > " + Quoted(pipe) + " &) ;", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostRun run = RunHost(dir, c.arguments, host_program::Prefixed(c.prefix));
    EXPECT_EQ(run.code, c.code) << run.err;
    if (!c.said.empty()) {
      EXPECT_NE(run.err.find("vorpa-host: " + c.said), std::string::npos) << run.err;
    }
  }
}

// ---- protected files -------------------------------------------------------------------------

// A document or preferences file the user may not write is not replaced; the run says so and ends
// with 1.
TEST(HostFiles, AFileTheUserMayNotWriteIsKept) {
  vtest::TempFolder dir;
  const std::string doc = dir.Write("doc.json", "{\"kept\": true}\n");
  const std::string prefs = dir.Write("prefs.json", "{\"world\": {}}\n");
  fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(prefs, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string skip;
  const std::string prefix = Unprivileged(dir, &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  const struct {
    const char* what;
    std::string arguments;
    std::string file;
    std::string said;
  } cases[] = {
      {"document", "tree --save " + Quoted(doc), doc,
       "vorpa-host: cannot write " + doc + ": Permission denied"},
      {"preferences", "--prefs " + Quoted(prefs) + " tree", prefs,
       "vorpa-host: the preferences are not saved: cannot write " + prefs + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadAll(c.file);
    const HostRun run = RunHost(dir, c.arguments, host_program::Prefixed(prefix));
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(c.file), before);
    EXPECT_EQ(fs::status(c.file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
}

// Saving over a document the user may write keeps its mode and, where the system allows (here the
// superuser), its owner.
TEST(HostFiles, ASavedDocumentKeepsItsModeAndOwner) {
  vtest::TempFolder dir;
  const std::string doc = dir.Write("doc.json", "{}\n");
  fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(doc.c_str(), kNobody, kNobody), 0);
  }
  const HostRun run = RunHost(dir, "tree --save " + Quoted(doc));
  ASSERT_EQ(run.code, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(stat(doc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, root ? kNobody : geteuid());
  EXPECT_NE(ReadAll(doc), "{}\n");
}

// ---- temporaries of killed runs ----------------------------------------------------------------

// A save removes the host's temporaries of processes that no longer exist from the folder it
// writes into, and nothing else: not a live process's, not names that only look alike.
TEST(HostFiles, ASaveRemovesOnlyTheTemporariesOfGoneProcesses) {
  vtest::TempFolder dir;
  const std::string gone = std::to_string(GoneProcess());
  const std::string live = std::to_string(getpid());
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".doc.json.vorpa-tmp-" + gone + "-a1B2c3", true},
      {".other.json.vorpa-tmp-" + gone + "-XyZ789", true},
      {".doc.json.vorpa-tmp-" + live + "-a1B2c3", false},
      {".doc.json.vorpa-tmp-" + gone + "-a1B2c", false},
      {".doc.json.vorpa-tmp-" + gone + "-a1B2c3.bak", false},
      {"doc.json.vorpa-tmp-" + gone + "-a1B2c3", false},
      {".doc.json.vorpa-tmp--a1B2c3", false},
      {".doc.json.XXXXXX", false},
  };
  for (const auto& c : cases) dir.Write(c.name, "left over");
  const HostRun run = RunHost(dir, "tree --save " + Quoted(dir.File("doc.json")));
  ASSERT_EQ(run.code, 0) << run.err;
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.File(c.name)), !c.removed) << c.name;
}

// ---- a texture that cannot be written ----------------------------------------------------------

// The import stops with one box that names the texture file and the system's reason; the box is
// also on the error stream.
TEST(HostFiles, ATextureThatCannotBeWrittenIsNamedInTheBox) {
  const struct {
    const char* what;
    bool unprivileged;
    const char* reason;
  } cases[] = {
      {"a file in the texture folder's place", false, "File exists"},
      {"a read-only texture folder", true, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempFolder dir;
    const std::string scene = TexturedScene(dir);
    if (c.unprivileged) {
      fs::create_directories(dir.Path() / "tex");
      fs::permissions(dir.Path() / "tex", fs::perms::owner_read | fs::perms::owner_exec);
    } else {
      dir.Write("tex", "in the way");
    }
    std::string skip;
    const std::string prefix = c.unprivileged ? Unprivileged(dir, &skip) : std::string();
    if (!skip.empty()) GTEST_SKIP() << skip;
    const HostRun run = RunHost(dir, "open " + Quoted(scene), host_program::Prefixed(prefix));
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("vorpa-host: warning: Cannot write texture file " + dir.File("tex") +
                           "/brick.tga: " + c.reason + "\n"),
              std::string::npos)
        << run.err;
  }
}

// ---- the update check ------------------------------------------------------------------------

// Checks that share one user folder at the same time each succeed.
TEST(HostFiles, UpdateChecksAtTheSameTimeEachSucceed) {
  vtest::TempFolder dir;
  dir.Write("server/files/updates/VORPA_importer_for_C4D_R2025_version.ini", "version=2.62\n");
  const std::string run = "VORPA_UPDATE_SERVER=file://" + dir.File("server") + " \"" +
                          std::string(VORPA_BINARY_DIR) + "/host/vorpa-host\" --plugins \"" +
                          fs::path(VORPA_PLUGIN_DIR).parent_path().string() + "\" --user-dir \"" +
                          dir.File("user") + "\" --quiet check-update > /dev/null 2>&1";
  fs::create_directories(dir.File("user"));
  std::string command;
  for (int i = 0; i < 4; ++i)
    command += "(" + run + "; echo $? > \"" + dir.File("code" + std::to_string(i)) + "\") & ";
  command += "wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadAll(dir.File("code" + std::to_string(i))), "0\n") << i;
  EXPECT_TRUE(fs::is_empty(dir.File("user")));
}

// A user folder that exists but cannot be written is named with the reason.
TEST(HostFiles, AnUnwritableUserFolderIsNamedWithTheReason) {
  vtest::TempFolder dir;
  fs::create_directories(dir.Path() / "user");
  fs::permissions(dir.Path() / "user", fs::perms::owner_read | fs::perms::owner_exec);
  std::string skip;
  const std::string prefix = Unprivileged(dir, &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  const HostRun run = RunHost(dir, "--user-dir " + Quoted(dir.File("user")) + " check-update",
                              host_program::Prefixed(prefix));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("per-user folder " + dir.File("user") +
                         " (--user-dir), which cannot be written: Permission denied"),
            std::string::npos)
      << run.err;
}

}  // namespace
