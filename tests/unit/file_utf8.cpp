// Files named by UTF-8 paths, as the module hands them to the operating system.
#include <gtest/gtest.h>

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
