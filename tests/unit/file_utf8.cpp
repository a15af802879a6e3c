// Files named by UTF-8 paths, as the module hands them to the operating system.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "krato_File.h"

namespace {

TEST(FileUtf8, WritesAFileWhoseNameIsNotAscii) {
  vtest::TempFolder folder;
  const std::string path = folder.File("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac.txt");
  FILE* file = OpenFileUtf8(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite("abc", 1, 3, file), 3u);
  EXPECT_EQ(std::fclose(file), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
}

TEST(FileUtf8, NullArgumentsOpenNothing) {
  EXPECT_EQ(OpenFileUtf8(nullptr, "rb"), nullptr);
  EXPECT_EQ(OpenFileUtf8("x", nullptr), nullptr);
}

TEST(FileUtf8, MissingFileIsNotOpenedForReading) {
  vtest::TempFolder folder;
  EXPECT_EQ(OpenFileUtf8(folder.File("missing").c_str(), "rb"), nullptr);
}

// Names that Windows would not keep as a plain file of that name: the Windows build refuses them.
TEST(FileNames, WindowsDeviceNamesStreamsAndChangedNamesAreReserved) {
  const struct {
    const char* name;
    bool reserved;
  } cases[] = {
      {"NUL.jpg", true},
      {"nul", true},
      {"CON", true},
      {"con.tar.gz", true},
      {"COM1", true},
      {"lpt9.png", true},
      {"AUX .jpg", true},
      {"COM\xC2\xB9.jpg", true},
      {"CONIN$", true},
      {"wood.jpg:s", true},
      {"C:wood.jpg", true},
      {"wood.jpg.", true},
      {"wood.jpg ", true},
      {"a?b.jpg", true},
      {"tab\t.jpg", true},
      {"wood.jpg", false},
      {"nullable.jpg", false},
      {"CONSOLE.jpg", false},
      {"COM10.jpg", false},
      {"LPT.jpg", false},
      {"my nul.jpg", false},
      {".hidden", false},
      {"Gr\xc3\xbc\xc3\x9f"
       "e.jpg",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWindowsReservedName(c.name), c.reserved) << c.name;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// How old a leftover must be to be taken for one, and a little more.
constexpr long kOld = kStaleTemporarySeconds + 60;

// The only entry of a folder; empty when it holds none or several.
fs::path OnlyEntry(const fs::path& folder) {
  fs::path found;
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    found = entry.path();
    ++count;
  }
  return count == 1 ? found : fs::path();
}

// In a child process: a texture write into folder that the file-size limit ends, as a run killed
// while it writes; its temporary is left.
int KilledTextureWrite(const fs::path& folder) {
  vtest::EndAtWritesPast(1);
  WriteNewFile((folder / "wood.jpg").string(), "OAK OAK", 7);
  return 0;
}

// A file or folder of the name, made by the test.
std::function<void(const fs::path&)> Named(const std::string& name, bool folder = false) {
  return [name, folder](const fs::path& in) {
    if (folder)
      fs::create_directory(in / name);
    else
      std::ofstream(in / name) << "left over";
  };
}

// A leftover of a table: how it is made in an empty folder, how old it is made, and whether the
// clean-up removes it.
struct LeftoverCase {
  const char* what;
  std::function<void(const fs::path&)> make;
  long age;
  bool removed;
};

// Makes the case's leftover in a new folder "n" inside folder and sets it back by its age; answers
// it (empty when it was not made).
fs::path MakeLeftover(const fs::path& folder, int n, const LeftoverCase& c) {
  const fs::path in = folder / std::to_string(n);
  fs::create_directory(in);
  c.make(in);
  const fs::path entry = OnlyEntry(in);
  if (!entry.empty() && !vtest::SetTimesBack(entry.string(), c.age)) return fs::path();
  return entry;
}

// In a folder that a later run writes into, a temporary of the module's naming goes only when it
// carries this system's mark, is at least the minimum age and its process is gone; anything else
// stays: a live process's, another system's, one of the naming without a mark, names that only
// look alike.
TEST(FileTemporaries, OnlyThisSystemsOldOnesOfGoneProcessesAreRemoved) {
  const std::string mark = SystemMark();
  ASSERT_EQ(mark.size(), 16u);
  const std::string gone = std::to_string(vtest::GoneProcessId());
  const std::string own = std::to_string(getpid());
  const std::function<void(const fs::path&)> killed = [](const fs::path& in) {
    EXPECT_EQ(vtest::RunInChild([&] { return KilledTextureWrite(in); }).signal, SIGXFSZ);
  };
  const std::string other = mark == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
  const LeftoverCase cases[] = {
      {"a write killed an hour ago", killed, kOld, true},
      {"a write killed just now", killed, 0, false},
      {"a killed check's version file", Named(".vorpa-version-" + mark + "-" + gone + "-12"), kOld,
       true},
      {"this live process's", Named(".vorpa-part-" + mark + "-" + own + "-0"), kOld, false},
      {"another system's", Named(".vorpa-part-" + other + "-" + gone + "-0"), kOld, false},
      {"no mark", Named(".vorpa-part-" + gone + "-0"), kOld, false},
      {"a letter after the number", Named(".vorpa-part-" + mark + "-" + gone + "-0x"), kOld, false},
      {"no number", Named(".vorpa-part-" + mark + "-" + gone + "-"), kOld, false},
      {"not hidden", Named("vorpa-part-" + mark + "-" + gone + "-0"), kOld, false},
      {"a capital in the kind", Named(".vorpa-Part-" + mark + "-" + gone + "-0"), kOld, false},
      {"a folder", Named(".vorpa-probe-" + mark + "-" + gone + "-0", true), kOld, false},
      {"two numbers", Named(".vorpa-part-" + mark + "-" + gone + "-1-2"), kOld, false},
  };
  vtest::TempFolder folder;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path entry = MakeLeftover(folder.Path(), n++, c);
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(RemoveStaleTemporaries(entry.parent_path().string()), c.removed ? 1 : 0);
    EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !c.removed);
  }
}

// A private folder carries its system's mark and process id; those of this system's gone
// processes, at least the minimum age, go when the next is made.
TEST(FileTemporaries, PrivateFoldersOfThisSystemsGoneProcessesGoWhenTheNextIsMade) {
  const std::string mark = SystemMark();
  const std::string gone = std::to_string(vtest::GoneProcessId());
  // A folder made by a run that ended, with a file in it.
  const std::function<void(const fs::path&)> ended = [](const fs::path& parent) {
    EXPECT_EQ(vtest::RunInChild([&] {
                const std::string made = MakePrivateFolder(parent.string(), "VorpaTest-");
                std::ofstream(fs::path(made) / "material.c4d") << "m";
                return made.empty() ? 1 : 0;
              }).code,
              0);
  };
  const LeftoverCase cases[] = {
      {"of a run that ended an hour ago", ended, kOld, true},
      {"of a run that ended just now", ended, 0, false},
      {"of this live process",
       Named("VorpaTest-" + mark + "-" + std::to_string(getpid()) + "-AbC123", true), kOld, false},
      {"a short ending", Named("VorpaTest-" + mark + "-" + gone + "-AbC12", true), kOld, false},
      {"another prefix", Named("Other-" + mark + "-" + gone + "-AbC123", true), kOld, false},
      {"no mark", Named("VorpaTest-" + gone + "-AbC123", true), kOld, false},
  };
  vtest::TempFolder folder;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path entry = MakeLeftover(folder.Path(), n++, c);
    ASSERT_FALSE(entry.empty());
    int error = -1;
    const std::string made = MakePrivateFolder(entry.parent_path().string(), "VorpaTest-", &error);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(fs::path(made).filename().string().rfind(
                  "VorpaTest-" + mark + "-" + std::to_string(getpid()) + "-", 0),
              0u);
    EXPECT_EQ(fs::exists(entry), !c.removed);
  }

  // A parent that is no folder: no private folder, and the system's reason.
  int error = -1;
  EXPECT_TRUE(MakePrivateFolder(folder.File("not-there/x"), "VorpaTest-", &error).empty());
  EXPECT_EQ(SystemErrorText(error), "No such file or directory");
}

// A host in another container (a process id namespace of its own) writing into the same folder
// keeps its temporaries and private folders, also when its process id names no process here.
TEST(FileTemporaries, ThoseOfAnotherContainerStay) {
  const pid_t id = vtest::GoneProcessId();
  vtest::TempFolder files, folders;
  vtest::ChildEnd end;
  std::string skip = vtest::RunInNewPidNamespace(
      id, [&] { return KilledTextureWrite(files.Path()); }, &end);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(end.signal, SIGXFSZ);
  skip = vtest::RunInNewPidNamespace(
      id, [&] { return MakePrivateFolder(folders.Path().string(), "VorpaTest-").empty() ? 1 : 0; },
      &end);
  EXPECT_EQ(end.code, 0);
  const fs::path file = OnlyEntry(files.Path());
  const fs::path folder = OnlyEntry(folders.Path());
  for (const fs::path& entry : {file, folder}) {
    ASSERT_FALSE(entry.empty());
    EXPECT_NE(entry.filename().string().find("-" + std::to_string(id) + "-"), std::string::npos);
    ASSERT_TRUE(vtest::SetTimesBack(entry.string(), kOld));
  }
  EXPECT_EQ(RemoveStaleTemporaries(files.Path().string()), 0);
  EXPECT_FALSE(MakePrivateFolder(folders.Path().string(), "VorpaTest-").empty());
  EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
  EXPECT_TRUE(fs::exists(folder));
}

// A leftover folder goes with everything in it, but a link in it is removed, never followed, and
// a folder mounted inside it (a bind mount of the same device) keeps what it holds.
TEST(FileTemporaries, AFolderTreeIsRemovedWithoutFollowingLinksOrLeavingItsMount) {
  // Exit codes of the child that mounts: what the removal answered, or that it cannot mount.
  constexpr int kRemoved = 0, kNotRemoved = 1, kCannotMount = 2;
  const struct {
    const char* what;
    bool mount;   // the victim is bind-mounted at tree/sub/inner (else linked there)
    bool toFile;  // the link leads to the victim's file
  } cases[] = {
      {"a link to a folder", false, false},
      {"a link to a file", false, true},
      {"a bind mount", true, false},
  };
  std::string skip;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempFolder folder;
    const fs::path tree = folder.Path() / "tree";
    const fs::path victim = folder.Path() / "victim";
    folder.Write("tree/sub/mine.txt", "mine");
    folder.Write("victim/keep.txt", "keep");
    const fs::path inner = tree / "sub" / "inner";
    if (!c.mount) {
      if (c.toFile)
        fs::create_symlink(victim / "keep.txt", inner);
      else
        fs::create_directory_symlink(victim, inner);
      EXPECT_TRUE(RemoveFolderTree(tree.string()));
      EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    } else {
      fs::create_directory(inner);
      // The mount lives in a mount namespace of the child's own and goes with it.
      const vtest::ChildEnd end = vtest::RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(victim.c_str(), inner.c_str(), nullptr, MS_BIND, nullptr) != 0)
          return kCannotMount;
        return RemoveFolderTree(tree.string()) ? kRemoved : kNotRemoved;
      });
      if (end.code == kCannotMount) {
        skip = "no folder can be mounted here (a mount namespace needs CAP_SYS_ADMIN)";
        continue;
      }
      EXPECT_EQ(end.code, kNotRemoved);
      EXPECT_FALSE(fs::exists(tree / "sub" / "mine.txt"));
    }
    std::ifstream kept(victim / "keep.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  }
  if (!skip.empty()) GTEST_SKIP() << skip;
}

// Names over the file systems' limit are shortened between characters, keep their suffix and stay
// apart; names within it stay as they are.
TEST(FileNames, NamesOverTheLimitAreShortenedKeepingTheSuffix) {
  const std::string ascii = std::string(300, 'a') + ".tga";
  const std::string euro = std::string(1, 'x') + [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xE2\x82\xAC";
    return s;
  }() + ".jpeg";
  EXPECT_EQ(FileNameWithin("wood.jpg"), "wood.jpg");
  for (const std::string& name : {ascii, euro, std::string(300, 'b')}) {
    const std::string shortened = FileNameWithin(name);
    EXPECT_LE(shortened.size(), kMaxFileNameBytes) << name;
    EXPECT_EQ(shortened.substr(0, 1), name.substr(0, 1));
    const size_t tilde = shortened.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ(shortened.substr(tilde + 17),
              name.find('.') == std::string::npos ? "" : name.substr(name.rfind('.')));
  }
  EXPECT_EQ((FileNameWithin(euro).find('~') - 1) % 3, 0u);  // no character cut
  EXPECT_NE(FileNameWithin(ascii), FileNameWithin(std::string(300, 'a') + "b.tga"));
}

}  // namespace
