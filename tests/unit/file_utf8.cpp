// Files named by UTF-8 paths, as the module hands them to the operating system.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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

// The id of a process that existed and no longer does.
unsigned long GoneProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<unsigned long>(child);
}

// Temporaries of the module's naming whose process is gone go when the folder is next written
// into; anything else stays: a live process's temporary, names that only look alike, other kinds.
TEST(FileTemporaries, OnlyThoseOfGoneProcessesAreRemoved) {
  vtest::TempFolder folder;
  const std::string gone = std::to_string(GoneProcessId());
  const std::string live = std::to_string(getppid());
  const struct {
    std::string name;
    bool folder;  // made as a folder, not a file
    bool removed;
  } cases[] = {
      {".vorpa-part-" + gone + "-0", false, true},
      {".vorpa-version-" + gone + "-12", false, true},
      {".vorpa-part-" + live + "-0", false, false},
      {".vorpa-part-" + gone + "-0x", false, false},
      {".vorpa-part-" + gone + "-", false, false},
      {"vorpa-part-" + gone + "-0", false, false},
      {".vorpa-Part-" + gone + "-0", false, false},
      {".vorpa-probe-" + gone + "-0", true, false},
      {".vorpa-part-" + gone + "-1-2", false, false},
  };
  size_t removed = 0;
  for (const auto& c : cases) {
    const std::string path = folder.File(c.name);
    if (c.folder) {
      std::filesystem::create_directories(path);
    } else {
      folder.Write(c.name, "x");
    }
    removed += c.removed;
  }
  EXPECT_EQ(RemoveStaleTemporaries(folder.Path().string()), static_cast<int>(removed));
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(folder.File(c.name)), !c.removed) << c.name;
}

// A private folder carries its process's id; those of gone processes go when the next is made.
TEST(FileTemporaries, PrivateFoldersOfGoneProcessesGoWhenTheNextIsMade) {
  vtest::TempFolder parent;
  const std::string gone = std::to_string(GoneProcessId());
  const std::string stale = "VorpaTest-" + gone + "-AbC123";
  const std::string kept[] = {"VorpaTest-" + std::to_string(getppid()) + "-AbC123",
                              "VorpaTest-" + gone + "-AbC12", "Other-" + gone + "-AbC123"};
  parent.Write(stale + "/material.c4d", "m");
  for (const std::string& name : kept) parent.Write(name + "/keep", "k");
  int error = -1;
  const std::string made = MakePrivateFolder(parent.Path().string(), "VorpaTest-", &error);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(std::filesystem::path(made).filename().string().rfind(
                "VorpaTest-" + std::to_string(getpid()) + "-", 0),
            0u);
  EXPECT_FALSE(std::filesystem::exists(parent.File(stale)));
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(parent.File(name)));

  // A parent that is no folder: no private folder, and the system's reason.
  EXPECT_TRUE(MakePrivateFolder(parent.File("keep-not-there/x"), "VorpaTest-", &error).empty());
  EXPECT_EQ(SystemErrorText(error), "No such file or directory");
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
