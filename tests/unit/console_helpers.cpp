// Console output and the String helpers of the common library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "krato_Console.h"

namespace {

// Each test holds a vorpa::host::Session for its whole run, and reads what the console recorded
// through OnlyLine.
class ConsoleTest : public ::testing::Test {
 protected:
  vorpa::host::Session session;

  // Expects exactly one recorded line and returns the last one. On an empty record it returns a
  // static default line, so callers can still read its fields without touching an empty vector
  // after the EXPECT has failed.
  static const vorpa::host::ConsoleLine& OnlyLine() {
    const auto& console = vorpa::host::Recorded().console;
    EXPECT_EQ(console.size(), 1u);
    static const vorpa::host::ConsoleLine none;
    return console.empty() ? none : console.back();
  }
};

// The 3000 characters printed through "%s" come out cut to 2047. The recorded file and line are
// those of the print inside krato_Console, not of this test.
TEST_F(ConsoleTest, PrintFormatsCutsAt2047AndNamesItsSource) {
  const std::string long3000(3000, 'x');
  ConsolePrint("%s", long3000.c_str());
  EXPECT_EQ(OnlyLine().text, std::string(2047, 'x'));
  EXPECT_EQ(OnlyLine().file, "krato_Console");
  EXPECT_EQ(OnlyLine().line, 70);
}

TEST_F(ConsoleTest, PrintRemovesNewlinesAfterTheCut) {
  // 2046 characters, a newline and more: the newline is inside the cut and is removed, so the line
  // ends after the 2046 characters and the first one after the newline is lost to the cut.
  const std::string text = std::string(2046, 'a') + "\nbcd";
  ConsolePrint("%s", text.c_str());
  EXPECT_EQ(OnlyLine().text, std::string(2046, 'a'));
}

// The cut at 2047 bytes never leaves half a UTF-8 character at the end of the line.
TEST_F(ConsoleTest, PrintCutDropsASplitUtf8Character) {
  struct Case {
    size_t before;  // ASCII bytes before the character
    const char* character;
    std::string line;
  } cases[] = {
      {2046, "\xC3\xA9", std::string(2046, 'a')},               // e acute cut after its first byte
      {2045, "\xC3\xA9", std::string(2045, 'a') + "\xC3\xA9"},  // ends exactly at the cut: kept
      {2045, "\xE2\x82\xAC", std::string(2045, 'a')},           // euro sign cut after two bytes
      {2044, "\xF0\x9F\x98\x80", std::string(2044, 'a')},  // four-byte character cut after three
      {2043, "\xF0\x9F\x98\x80", std::string(2043, 'a') + "\xF0\x9F\x98\x80"},
  };
  // The recording is cleared for each case, because OnlyLine expects exactly one line and every
  // pass prints one.
  for (const Case& c : cases) {
    vorpa::host::ClearRecording();
    // "tail" makes every text run past the cut, so the character either fits or straddles it. For
    // example, 2044 bytes plus a four-byte character reach 2048, so all four bytes go; 2043 plus
    // four reach 2047, so it stays.
    const std::string text = std::string(c.before, 'a') + c.character + "tail";
    ConsolePrint("%s", text.c_str());
    EXPECT_EQ(OnlyLine().text, c.line) << c.before;
  }
}

struct NewlineCase {
  const char* format;
  const char* argument;
  const char* line;
};

// Runs each NewlineCase with ConsoleTest's session and OnlyLine.
class ConsoleNewlines : public ConsoleTest, public ::testing::WithParamInterface<NewlineCase> {};

TEST_P(ConsoleNewlines, PrintWritesOneLineWithoutNewlines) {
  ConsolePrint(GetParam().format, GetParam().argument);
  EXPECT_EQ(OnlyLine().text, GetParam().line);
}

// Newlines are dropped whether they come from the format or from an argument. A carriage return
// stays, a text of only newlines leaves an empty line, and "%%" is formatted to one percent sign
// before anything is removed.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleNewlines,
                         ::testing::Values(NewlineCase{"%s\n", "Sorting....", "Sorting...."},
                                           NewlineCase{"two%swords", "\n", "twowords"},
                                           NewlineCase{"%s", "a\r\nb", "a\rb"},
                                           NewlineCase{"%s", "\n\n\n", ""},
                                           NewlineCase{"100%% %s", "done\n", "100% done"}));

// Unlike ConsolePrint, ConsolePrintString neither cuts nor removes newlines, so all 3013
// characters (13 before the y's) arrive.
TEST_F(ConsoleTest, PrintStringKeepsNewlinesAndLength) {
  const String text = String("first\nsecond ") + String(std::string(3000, 'y'));
  ConsolePrintString(text);
  EXPECT_EQ(OnlyLine().text, "first\nsecond " + std::string(3000, 'y'));
  EXPECT_EQ(OnlyLine().file, "krato_Console");
  EXPECT_EQ(OnlyLine().line, 79);
}

// Inside the outer filter, "A 1" is printed once, and then its text comes again three times: from
// the format with its newline stripped, from ConsolePrintString, and under the inner filter. That
// gives "Repeated 2 more times". "B" repeats once. The summaries are written when the outer filter
// ends.
TEST_F(ConsoleTest, ARepeatFilterPrintsEachLineOnceAndItsRepeatsAtTheEnd) {
  {
    const ConsoleRepeatFilter repeats;
    ConsolePrint("A %d\n", 1);
    ConsolePrint("B");
    ConsolePrintString(String("A 1"));
    {
      // A second filter while one lives changes nothing.
      const ConsoleRepeatFilter inner;
      ConsolePrint("A 1");
      ConsolePrint("C");
    }
    ConsolePrint("B");
  }
  // With no filter alive, a repeat is printed again.
  ConsolePrint("A 1");
  EXPECT_EQ(vorpa::host::ConsoleTexts(),
            (std::vector<std::string>{"A 1", "B", "C", "Repeated 2 more times: A 1",
                                      "Repeated 1 more times: B", "A 1"}));
}

// Only '\n' is removed, so the '\r' of "\r\n" stays. A null pointer must be accepted without
// effect.
TEST(StripNewlines, RemovesOnlyLineFeedsAndIgnoresNull) {
  char text[] = "\na\nb\r\n\nc\n";
  StripNewlines(text);
  EXPECT_STREQ(text, "ab\rc");
  StripNewlines(nullptr);
}

struct SplitCase {
  const char* text;
  const char* delimiter;
  std::vector<std::string> items;
};

class SplitStringIntoTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringIntoTest, ItemsBetweenDelimiters) {
  // The "stale" item shows that SplitStringInto replaces what items held instead of appending to
  // it.
  std::vector<String> items = {String("stale")};
  SplitStringInto(String(GetParam().text), String(GetParam().delimiter), items);
  std::vector<std::string> texts;
  for (const String& item : items) texts.push_back(item.GetUtf8());
  EXPECT_EQ(texts, GetParam().items);
}

// Empty items are kept at the start, the end and between delimiters. Empty text gives one empty
// item, and an empty delimiter returns the whole text as a single item.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStringIntoTest,
    ::testing::Values(SplitCase{"a,b,c", ",", {"a", "b", "c"}},
                      SplitCase{"word,,word", ",", {"word", "", "word"}}, SplitCase{"", ",", {""}},
                      SplitCase{"end,", ",", {"end", ""}}, SplitCase{",start", ",", {"", "start"}},
                      SplitCase{"GROUP_SHADER_NAME", "_", {"GROUP", "SHADER", "NAME"}},
                      SplitCase{"none", ",", {"none"}}, SplitCase{"äö,ü", ",", {"äö", "ü"}},
                      SplitCase{"a,b", "", {"a,b"}}));

// Both slash kinds end the folder part, and the stem loses only what follows the last dot.
TEST(FileNameParts, NameAndStem) {
  struct Case {
    const char* path;
    const char* name;
    const char* stem;
  } cases[] = {
      {"/textures/brick wall.jpg", "brick wall.jpg", "brick wall"},
      {"C:\\Project\\tex\\Wood.Oak.jpg", "Wood.Oak.jpg", "Wood.Oak"},
      {"plain", "plain", "plain"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Both start as "x", so the empty path shows that both outputs are overwritten.
    String name("x"), stem("x");
    GetFileNameParts(Filename(c.path), name, stem);
    EXPECT_EQ(name.GetUtf8(), c.name) << c.path;
    EXPECT_EQ(stem.GetUtf8(), c.stem) << c.path;
  }
}

// StringsEqual and StringContains are case-sensitive, and a needle longer than the text is not
// contained. A single space makes a String non-empty.
TEST(StringTests, EqualityEmptinessAndContains) {
  EXPECT_TRUE(StringsEqual(String(), String()));
  EXPECT_TRUE(StringsEqual(String("Name"), String("Name")));
  EXPECT_FALSE(StringsEqual(String("Name"), String("NAME")));
  EXPECT_TRUE(IsStringEmpty(String()));
  EXPECT_TRUE(IsStringEmpty(String("")));
  EXPECT_FALSE(IsStringEmpty(String(" ")));
  EXPECT_TRUE(IsFilenameEmpty(Filename()));
  EXPECT_FALSE(IsFilenameEmpty(Filename("a")));
  EXPECT_TRUE(StringContains(String("Inverse Volumetric"), String("Volume")));
  EXPECT_TRUE(StringContains(String("abc"), String("a")));
  EXPECT_FALSE(StringContains(String("abc"), String("abcd")));
  EXPECT_FALSE(StringContains(String("abc"), String("B")));
}

TEST(StringTests, RemoveWhitespaceKeepsEverythingElse) {
  EXPECT_EQ(RemoveWhitespace(String("Inverse Volumetric")).GetUtf8(), "InverseVolumetric");
  EXPECT_EQ(RemoveWhitespace(String(" a\tb\nc\vd\fe\rf ")).GetUtf8(), "abcdef");
  // A no-break space (U+00A0) is above 127 and stays.
  EXPECT_EQ(RemoveWhitespace(String("a\u00a0b ü")).GetUtf8(), "a\u00a0bü");
}

TEST(StringTests, ConversionsAndConcatenation) {
  // GetLength counts characters, so "Größe" is 5 although its UTF-8 form takes 7 bytes.
  EXPECT_EQ(StringFromUtf8("Größe").GetLength(), 5);
  EXPECT_TRUE(StringFromUtf8(nullptr).IsEmpty());
  EXPECT_TRUE(StringFromUtf8("").IsEmpty());
  EXPECT_EQ(StringFromBit7Hex("plain ASCII").GetUtf8(), "plain ASCII");
  EXPECT_TRUE(StringFromBit7Hex(nullptr).IsEmpty());
  // Escapes written in ASCII as backslash, u and four hex digits become the characters they name.
  EXPECT_EQ(StringFromBit7Hex("Gr\\u00f6\\u00dfe").GetUtf8(), "Größe");
  EXPECT_EQ(ConcatStrings(String("ab"), String("cd")).GetUtf8(), "abcd");
  EXPECT_EQ(AppendCString(String("Größe"), " m²").GetUtf8(), "Größe m²");
  EXPECT_EQ(PrependCString("→ ", String("x")).GetUtf8(), "→ x");
  EXPECT_EQ(AppendCString(String("a"), nullptr).GetUtf8(), "a");
}

TEST(StringTests, ReleaseEmptiesTheStrings) {
  String one("one");
  ReleaseString(one);
  EXPECT_TRUE(one.IsEmpty());
  String many[3] = {String("a"), String("b"), String("c")};
  // Only the first count entries are emptied. A null array is accepted even with a non-zero count.
  ReleaseStrings(many, 2);
  EXPECT_TRUE(many[0].IsEmpty());
  EXPECT_TRUE(many[1].IsEmpty());
  EXPECT_EQ(many[2].GetUtf8(), "c");
  ReleaseStrings(nullptr, 3);
}

}  // namespace
