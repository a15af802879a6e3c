// The version file reader: line ends, blank lines, blanks around keys and values, long lines taken in
// pieces, lines across the reader's blocks, keys matched exactly, and the version numbers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "VORPA_import_c4d_VersionCheck.h"
#include "frame_test_support.h"

namespace {

namespace fs = std::filesystem;
using vtest::TempFolder;

// The values of keys read from a file with the given bytes ("<missing>" for a key not found).
std::vector<std::string> Read(const std::string& bytes, const std::vector<std::string>& keys) {
  vorpa::host::Session session;
  TempFolder folder;
  const fs::path path = folder.Path() / "version.ini";
  {
    // Binary mode writes each "\r\n" and "\r" byte exactly as given, and the inner block closes
    // the stream so the whole file is on disk before the reader opens it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  IniReader reader{Filename(path.string().c_str())};
  // Every case here expects the file to open; a file that does not open is tested separately
  // below, where the reader reports a nonzero error.
  EXPECT_EQ(reader.error, 0);
  std::vector<std::string> values;
  for (const std::string& key : keys)
    values.push_back(reader.IniGetString(key.c_str(), String("<missing>")).GetUtf8());
  // The values are copied out as UTF-8 strings before the reader is closed.
  reader.IniClose();
  return values;
}

// keys and values run in parallel, so values[i] is the expected value for keys[i]; label becomes
// the test's name.
struct IniCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> keys;
  std::vector<std::string> values;
};

class IniRead : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniRead, ReadsTheValues) {
  EXPECT_EQ(Read(GetParam().bytes, GetParam().keys), GetParam().values);
}

const std::vector<std::string> kFour = {"name", "version", "date", "download"};
const std::vector<std::string> kFourValues = {"Vorpa", "2.7", "2026-03-01", "https://d.example/"};

// The first match wins and keys are compared exactly after trimming. In exact_keys, "version =3"
// trims to the key version and comes before " version=4", so version gives 3. VERSION is missing,
// and versions does not match version.
INSTANTIATE_TEST_SUITE_P(
    Files, IniRead,
    ::testing::Values(
        IniCase{"lf", "name=Vorpa\nversion=2.7\ndate=2026-03-01\ndownload=https://d.example/\n",
                kFour, kFourValues},
        IniCase{"crlf_other_order_blank_lines",
                "\r\n\r\ndownload=https://d.example/"
                "\r\n\r\ndate=2026-03-01\r\nversion=2.7\r\n\r\nname=Vorpa",
                kFour, kFourValues},
        IniCase{"cr_and_byte_23",
                "name=Vorpa\rversion=2.7\x17"
                "date=2026-03-01\x17\x17\rdownload=https://d.example/",
                kFour, kFourValues},
        IniCase{"blanks_trimmed_tabs_kept",
                "  version  =  2.7  \ndate=\t1\t\nname = a = b \n",
                {"version", "date", "name"},
                {"2.7", "\t1\t", "a = b"}},
        IniCase{"empty_value_first_match_wins",
                "download=\ndownload=https://late.example/\nversion=\n",
                {"download", "version"},
                {"", ""}},
        IniCase{"exact_keys",
                "Version=2.7\nversion =3\n version=4\nversions=5\n",
                {"version", "Version", "VERSION"},
                {"3", "2.7", "<missing>"}},
        IniCase{"lines_without_equals_ignored",
                "just text\n=\nversion\nversion=1.5\n",
                {"version", ""},
                {"1.5", ""}},
        IniCase{"utf8_value",
                "name=Vorpa \xc3\xa9"
                "dition\n",
                {"name"},
                {"Vorpa \xc3\xa9"
                 "dition"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The reader takes a line in pieces of at most 255 bytes. The first 255 bytes, "pad=" plus 251
// p's, form one piece, and the remaining 45 bytes, "tail=" plus 40 t's, are read as a line of
// their own.
TEST(IniReadLong, A300ByteLineIsReadAsA255ByteLineAndA45ByteLine) {
  const std::string first = "pad=" + std::string(251, 'p');   // 255 bytes
  const std::string second = "tail=" + std::string(40, 't');  // 45 bytes
  ASSERT_EQ(first.size() + second.size(), 300u);
  EXPECT_EQ(Read(first + second + "\n", {"pad", "tail"}),
            (std::vector<std::string>{std::string(251, 'p'), std::string(40, 't')}));
}

TEST(IniReadLong, LinesAcrossTheReadersBlocksAndTheLastLineWithoutEnd) {
  std::string bytes;
  while (bytes.size() < 4090) bytes += "# filler line\n";
  // resize pads or cuts the filler to exactly 4090 bytes, so the newline is byte 4090 and
  // "version=3.14" fills bytes 4091 to 4102, crossing byte 4096.
  bytes.resize(4090, '#');
  bytes += "\nversion=3.14\n";  // crosses byte 4096
  while (bytes.size() < 3 * 4096 + 5) bytes += "name=ignored later duplicate\n";
  // The last line has no line end and must still be read.
  bytes += "date=end";
  EXPECT_EQ(Read(bytes, {"version", "name", "date", "download"}),
            (std::vector<std::string>{"3.14", "ignored later duplicate", "end", "<missing>"}));
}

TEST(IniReadLong, AFileThatDoesNotOpenReportsItsError) {
  vorpa::host::Session session;
  TempFolder folder;
  IniReader reader{Filename((folder.Path() / "none.ini").string().c_str())};
  EXPECT_NE(reader.error, 0);
  EXPECT_EQ(reader.IniGetString("version", String("UNKNOWN")), String("UNKNOWN"));
  reader.IniClose();
  // Closing twice is expected to cause no failure.
  reader.IniClose();
}

TEST(IniSplit, KeyAndValue) {
  char key[256];
  char value[256];
  EXPECT_FALSE(IniSplitLine("", key, value));
  EXPECT_FALSE(IniSplitLine("no equals sign", key, value));
  // Only the outer blanks are trimmed, so the inner spaces of "a b" and "c d" stay.
  ASSERT_TRUE(IniSplitLine(" a b = c d ", key, value));
  EXPECT_STREQ(key, "a b");
  EXPECT_STREQ(value, "c d");
  char text[256] = "   ";
  TrimSpaces(text);
  EXPECT_STREQ(text, "");
}

// Unparsable and non-finite texts give 0, and "1e400" overflows to infinity and so also gives 0.
// Texts beyond the Int32 range clamp to its maximum or minimum.
TEST(VersionNumbers, TimesAHundredTruncated) {
  const std::vector<std::pair<std::string, Int32>> cases = {
      {"2.62", 262},
      {"2.7", 270},
      {"2.615", 261},
      {" 2.62 ", 262},
      {"3", 300},
      {"UNKNOWN", 0},
      {"", 0},
      {"-1.5", -149},
      {"1e400", 0},
      {"nan", 0},
      {"inf", 0},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  vorpa::host::Session session;
  // The text is streamed into each failure so the failing case can be seen.
  for (const auto& [text, number] : cases) EXPECT_EQ(VersionNumber(String(text)), number) << text;
}

}  // namespace
