// The host program's files under faults, as a user and an administrator meet them: files that are
// not regular files, protected files, temporaries of killed runs, a texture that cannot be written
// and update checks at the same time. Permission cases run as the unprivileged user "nobody" when
// the tests run as the superuser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KilledSave.h"
#include "SceneFixtures.h"
#include "SceneWriter.h"
#include "host_program.h"

namespace {

namespace fs = std::filesystem;
using host_program::HostRun;
using host_program::ReadAll;
using host_program::RunHost;

constexpr uid_t kNobody = 65534;
// The least that reads as a saved document.
constexpr const char* kSmallDocument = "{\"format\": \"vorpa-host-document\"}\n";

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

// ---- what is not the host's to replace ---------------------------------------------------------

// What is at a path, as far as a run could change it: the kind of file, its inode, and the target
// of a link or the bytes of a regular file.
std::string Shape(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "nothing";
  std::string shape = std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_ino);
  if (S_ISLNK(st.st_mode)) return shape + " -> " + fs::read_symlink(path).string();
  if (S_ISREG(st.st_mode)) return shape + " " + ReadAll(path);
  return shape;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The text with every {T} replaced by the quoted target and every {S} by the quoted scene.
std::string Filled(std::string text, const std::string& target, const std::string& scene) {
  for (const auto& [mark, path] : {std::pair{"{T}", target}, std::pair{"{S}", scene}})
    for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += path.size() + 2)
      text.replace(at, 3, Quoted(path));
  return text;
}

// --save replaces only a document the host saved, also through a link to one; --prefs moves
// aside only the host's own preferences, damaged. Anything else is named and left as it is, with
// nothing written beside it, and the run ends with 1. As the test's user and, for the superuser,
// also as "nobody".
TEST(HostFiles, SaveAndPrefsReplaceOnlyTheHostsOwnFiles) {
  vtest::TempFolder dir;
  ASSERT_EQ(RunHost(dir, "tree --save " + Quoted(dir.File("saved.json"))).code, 0);
  const std::string document = ReadAll(dir.File("saved.json"));
  const std::string sceneFile = dir.File("scene.VORPA");
  ASSERT_TRUE(vtest::WriteSceneFile(vtest::SmallScene(vtest::kVersion250), sceneFile));
  const std::string scene = ReadAll(sceneFile);

  // Each case makes the file at the path it is given; "t.VORPA" in a folder of the case's own is
  // the target, directly or through a link. Devices are the test's own (made by the superuser only).
  using Make = std::function<void(const std::string& path)>;
  auto file = [](const std::string& bytes) -> Make {
    return [bytes](const std::string& path) { std::ofstream(path) << bytes; };
  };
  const Make fifo = [](const std::string& path) { mkfifo(path.c_str(), 0600); };
  const Make device = [](const std::string& path) {
    mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));
  };
  const Make nothing = [](const std::string&) {};
  const std::string notReplaced = "--save does not replace {T}: ";
  const struct {
    const char* what;
    Make make;
    bool linked;            // the target is a link to the file made
    bool device;            // the file made is a device (skipped where it cannot be made)
    std::string arguments;  // {T} stands for the target, {S} for the scene
    int code;
    std::string said;  // on the error stream; {T} stands for the target
  } cases[] = {
      {"a FIFO", fifo, false, false, "tree --save {T}", 1, notReplaced + "it is a FIFO"},
      {"a device", device, false, true, "tree --save {T}", 1, notReplaced + "it is a device"},
      {"a link to a FIFO", fifo, true, false, "tree --save {T}", 1, notReplaced + "it is a FIFO"},
      {"a link to a device", device, true, true, "tree --save {T}", 1,
       notReplaced + "it is a device"},
      {"a link to nothing", nothing, true, false, "tree --save {T}", 1,
       notReplaced + "it is a link to nothing"},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, false, false,
       "tree --save {T}", 1, notReplaced + "it is a folder"},
      {"the scene just opened", file(scene), false, false, "open {T} --save {T}", 1,
       notReplaced + "it is not a saved document"},
      {"another JSON file", file("{\"kept\": true}\n"), false, false, "tree --save {T}", 1,
       notReplaced + "it is not a saved document"},
      {"a document as preferences", file(document), false, false, "--prefs {T} tree", 1,
       "preferences file {T} is not a preferences file"},
      {"a scene as preferences", file(scene), false, false, "--prefs {T} tree", 1,
       "preferences file {T} is not a preferences file"},
      // What is the host's is replaced, and a link stays a link.
      {"a link to a document", file(document), true, false, "open {S} --save {T}", 0, ""},
      {"a document cut short", file(document.substr(0, document.find("\"name\""))), false, false,
       "tree --save {T}", 0, ""},
      {"damaged preferences", file("{\"world\": {\"1\": "), false, false, "--prefs {T} tree", 0,
       "preferences file {T} is not readable"},
  };
  std::vector<std::string> users = {""};
  if (geteuid() == 0) users.push_back("nobody");
  for (const std::string& user : users) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(std::string(c.what) + (user.empty() ? "" : " as " + user));
      const std::string folder = dir.File(user + "case" + std::to_string(i));
      const std::string target = folder + "/t.VORPA";
      fs::create_directories(folder);
      c.make(c.linked ? folder + "/linked" : target);
      if (c.linked) fs::create_symlink("linked", target);
      if (c.device && !fs::is_character_file(target)) {
        EXPECT_NE(geteuid(), 0u) << "the superuser could not make a device";
        continue;
      }
      std::string prefix;
      if (!user.empty()) {
        std::string skip;
        prefix = Unprivileged(dir, &skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
      }
      const std::string before = Shape(target);
      const std::string linkedBefore = Shape(folder + "/linked");
      const std::set<std::string> names = Names(folder);
      const HostRun run =
          RunHost(dir, Filled(c.arguments, target, sceneFile), host_program::Prefixed(prefix));
      EXPECT_EQ(run.code, c.code) << run.err;
      if (!c.said.empty()) {
        std::string said = c.said;
        said.replace(said.find("{T}"), 3, target);
        EXPECT_NE(run.err.find("vorpa-host: " + said), std::string::npos) << run.err;
      }
      if (c.code != 0) {
        EXPECT_EQ(Shape(target), before);
        EXPECT_EQ(Shape(folder + "/linked"), linkedBefore);
        EXPECT_EQ(Names(folder), names);
      } else if (c.linked) {
        EXPECT_EQ(Shape(target), before);
        EXPECT_NE(Shape(folder + "/linked"), linkedBefore);
      } else {
        EXPECT_NE(Shape(target), before);
      }
    }
  }
}

// ---- protected files -------------------------------------------------------------------------

// A document or preferences file the user may not write is not replaced; the run says so and ends
// with 1.
TEST(HostFiles, AFileTheUserMayNotWriteIsKept) {
  vtest::TempFolder dir;
  const std::string doc = dir.Write("doc.json", kSmallDocument);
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
  const std::string doc = dir.Write("doc.json", kSmallDocument);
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
  EXPECT_NE(ReadAll(doc), kSmallDocument);
}

// A document or preferences file that did not exist gets the mode the umask leaves.
TEST(HostFiles, ANewFileFollowsTheUmask) {
  vtest::TempFolder dir;
  const struct {
    const char* umask;
    mode_t mode;
  } cases[] = {{"077", 0600}, {"027", 0640}, {"002", 0664}, {"022", 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const std::string doc = dir.File(std::string("doc-") + c.umask + ".json");
    const std::string prefs = dir.File(std::string("prefs-") + c.umask + ".json");
    const HostRun run = RunHost(dir, "--prefs " + Quoted(prefs) + " tree --save " + Quoted(doc),
                                host_program::Prefixed(std::string("; umask ") + c.umask + ";"));
    ASSERT_EQ(run.code, 0) << run.err;
    for (const std::string& file : {doc, prefs}) {
      struct stat st {};
      ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 07777, c.mode) << file;
    }
  }
}

// ---- temporaries of killed runs ----------------------------------------------------------------

// A save of the program removes from the folder it writes into the host's temporaries of saves
// that were killed once they are at least the minimum age, and nothing else: not a fresh one, not
// names that only look alike.
TEST(HostFiles, ASaveRemovesOnlyTheOldTemporariesOfKilledSaves) {
  vtest::TempFolder dir;
  const long old = vorpa::host::kStaleTemporarySeconds + 60;
  const struct {
    const char* target;  // of the killed save
    long age;
    const char* suffix;  // appended to the name it left
    bool removed;
  } cases[] = {
      {"a.json", old, "", true},
      {"b.json", 0, "", false},
      {"c.json", old, ".bak", false},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const vtest::ChildEnd end =
        vtest::RunInChild([&] { return vtest::KilledHostSave(dir.File(c.target)); });
    ASSERT_EQ(end.signal, SIGXFSZ);
    std::string left;
    for (const std::string& name : vtest::HostTemporaries(dir.Path()))
      if (name.rfind(std::string(".") + c.target, 0) == 0) left = name;
    ASSERT_FALSE(left.empty());
    fs::rename(dir.Path() / left, dir.Path() / (left + c.suffix));
    names.push_back(left + c.suffix);
    ASSERT_TRUE(vtest::SetTimesBack(dir.File(names.back()), c.age));
  }
  const HostRun run = RunHost(dir, "tree --save " + Quoted(dir.File("doc.json")));
  ASSERT_EQ(run.code, 0) << run.err;
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(fs::exists(dir.File(names[i])), !cases[i].removed) << names[i];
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
      {"a file in the texture folder's place", false, "the texture folder is not a folder"},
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
