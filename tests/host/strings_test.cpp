// Text behaviour the module's output depends on: number formatting, the two comparisons, path
// parts, suffixes, encodings and number parsing.
#include <gtest/gtest.h>

#include <string>

#include "c4d.h"

namespace {

struct FloatCase {
  double value;
  Int32 intDigits;
  Int32 fracDigits;
  const char* text;
};

// The rounding rows show 0.0005 coming out as "0.001" while -0.0004 comes out as "0" with no minus
// sign, so a value that rounds to zero loses its sign.
TEST(Strings, FloatToStringForms) {
  const FloatCase cases[] = {
      // Rounded to 3 decimals, trailing zeros and point dropped (timings, unit factors).
      {1.25, -1, -3, "1.25"},
      {2.0, -1, -3, "2"},
      {0.1234, -1, -3, "0.123"},
      {0.0005, -1, -3, "0.001"},
      {-0.0004, -1, -3, "0"},
      {1234.5678, -1, -3, "1234.568"},
      {100.0, -1, -3, "100"},
      // Exactly 5 decimals.
      {1.0, -1, 5, "1.00000"},
      {0.123456789, -1, 5, "0.12346"},
      {-2.5, -1, 5, "-2.50000"},
      // Padding of the integer part.
      {3.5, 4, -3, "   3.5"},
  };
  for (const FloatCase& c : cases)
    EXPECT_EQ(String::FloatToString(c.value, c.intDigits, c.fracDigits).GetUtf8(), c.text)
        << c.value << " (" << c.intDigits << ", " << c.fracDigits << ")";
  // With the extra arguments false and '0', the width of 3 is filled with zeros instead of spaces,
  // and 0 decimals leave no point: 7.0 gives "007".
  EXPECT_EQ(String::FloatToString(7.0, 3, 0, false, '0').GetUtf8(), "007");
}

struct CompareCase {
  const char* a;
  const char* b;
  int plain;    // sign of Compare(a, b)
  int numbers;  // sign of Compare(a, b, UNICODE_NUMBERS)
};

// Compare results are read as -1, 0 or 1 by a plain cast, so the expected columns hold signs; the
// plain comparison below checks the raw result the same way.
int Sign(COMPARERESULT r) {
  return static_cast<int>(r);
}

// In the number-aware order a run of digits counts as one number, so "a2" sorts before "a10" and
// "2b" before "10a", while the plain order goes by code points and puts '2' after '1'.
TEST(Strings, PlainAndNumberAwareComparison) {
  const CompareCase cases[] = {
      {"a2", "a10", 1, -1},  {"a10", "a2", -1, 1},    {"Wall 9", "Wall 10", 1, -1},
      {"x", "x", 0, 0},      {"a", "B", 1, 1},  // code points, case-sensitive: 'a' > 'B'
      {"a01", "a1", -1, -1},                    // equal as numbers: falls back to the plain order
      {"a", "a1", -1, -1},   {"\xC3\xA9", "e", 1, 1},  // U+00E9 > 'e'
      {"2b", "10a", 1, -1},
  };
  for (const CompareCase& c : cases) {
    const String a(c.a), b(c.b);
    EXPECT_EQ(a.Compare(b), c.plain) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(a.Compare(b, STRINGCOMPARISON::UNICODE_NUMBERS)), c.numbers)
        << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign, which keeps the fallback for equal numbers, as
    // with "a01" against "a1", a consistent order.
    EXPECT_EQ(Sign(b.Compare(a, STRINGCOMPARISON::UNICODE_NUMBERS)), -c.numbers)
        << c.b << " vs " << c.a;
  }
}

struct PathCase {
  const char* path;
  const char* file;
  const char* directory;
  const char* suffix;
  bool isVorpa;  // CheckSuffix("VORPA")
};

// Both '/' and '\' separate directories, and the directory keeps no trailing separator. The suffix
// comes from the last dot of the file part only, so "dir.d/noext" has none and "b.Vorpa.bak" has
// "bak". CheckSuffix ignores case, so "name.vorpa" matches.
TEST(Strings, FilenamePartsOverBothSeparators) {
  const PathCase cases[] = {
      {"/home/u/house.VORPA", "house.VORPA", "/home/u", "VORPA", true},
      {"C:\\Projects\\tex\\brick.jpg", "brick.jpg", "C:\\Projects\\tex", "jpg", false},
      {"mixed/dir\\name.vorpa", "name.vorpa", "mixed/dir", "vorpa", true},
      {"plain", "plain", "", "", false},
      {"dir.d/noext", "noext", "dir.d", "", false},
      {"a/b.Vorpa.bak", "b.Vorpa.bak", "a", "bak", false},
  };
  for (const PathCase& c : cases) {
    const Filename f(c.path);
    EXPECT_EQ(f.GetFile().GetUtf8(), c.file) << c.path;
    EXPECT_EQ(f.GetDirectory().GetUtf8(), c.directory) << c.path;
    EXPECT_EQ(f.GetSuffix().GetUtf8(), c.suffix) << c.path;
    EXPECT_EQ(f.CheckSuffix("VORPA"), c.isVorpa) << c.path;
  }
  // ClearSuffix and SetSuffix touch only the file part, so the backslash directory stays as
  // written.
  Filename f("tex\\brick.jpg");
  f.ClearSuffix();
  EXPECT_EQ(f.GetFile().GetUtf8(), "brick");
  f.SetSuffix("c4d");
  EXPECT_EQ(f.GetUtf8(), "tex\\brick.c4d");
  // Appending joins with '/' and adds none when the left side already ends in one; an empty
  // Filename yields the right side alone.
  EXPECT_EQ((Filename("a") + "res" + "x.tif").GetUtf8(), "a/res/x.tif");
  EXPECT_EQ((Filename("a/") + "b").GetUtf8(), "a/b");
  EXPECT_EQ((Filename() + "b").GetUtf8(), "b");
}

TEST(Strings, EncodingsInAndOut) {
  String s;
  s.SetCString("Vorpa \\u00E9t\\u00E9 \\U0001F600 \\x", -1, STRINGENCODING::BIT7HEX);
  EXPECT_EQ(s.GetLength(), 14);
  EXPECT_EQ(s[6], Utf32Char(0xE9));
  EXPECT_EQ(s[10], Utf32Char(0x1F600));
  Char* hex = s.GetCStringCopy(STRINGENCODING::BIT7HEX);
  EXPECT_STREQ(hex, "Vorpa \\u00E9t\\u00E9 \\U0001F600 \\x");
  DeleteMem(hex);
  EXPECT_EQ(hex, nullptr);

  const String text("\xC3\xA9\xE2\x82\xAC");  // U+00E9 U+20AC
  // XBIT writes one byte per character: U+00E9 fits as 0xE9, U+20AC does not and becomes '?', and
  // a zero ends the copy.
  Char* xbit = text.GetCStringCopy(STRINGENCODING::XBIT);
  EXPECT_EQ(static_cast<unsigned char>(xbit[0]), 0xE9);
  EXPECT_EQ(xbit[1], '?');
  EXPECT_EQ(xbit[2], 0);
  DeleteMem(xbit);
  EXPECT_EQ(text.GetCStringLen(STRINGENCODING::UTF8), 5);
  EXPECT_EQ(text.GetCStringLen(STRINGENCODING::BIT7), 2);

  char buf[4];
  // Four bytes hold three bytes of text plus the terminator. After the 2 bytes of é, the 3-byte
  // euro sign would not fit, so it is left out whole and 2 is returned.
  EXPECT_EQ(text.GetCString(buf, sizeof(buf)), 2);  // the euro sign does not fit whole
  EXPECT_STREQ(buf, "\xC3\xA9");

  String bad;
  // The invalid byte becomes one U+FFFD character and the bytes around it are kept, so "a", U+FFFD
  // and "b" give a length of 3.
  bad.SetCString(
      "a\xFF"
      "b");
  EXPECT_EQ(bad.GetLength(), 3);
  EXPECT_EQ(bad[1], Utf32Char(0xFFFD));
  EXPECT_TRUE(String(static_cast<const char*>(nullptr)).IsEmpty());

  EXPECT_EQ(String("straße é").ToUpper().GetUtf8(), "STRAßE É");
}

// UTF-8 bytes with a count: the text ends at the count or at a zero byte before it, whatever the
// text held before (shorter, longer, empty) and whether the bytes are ASCII or not.
TEST(Strings, Utf8WithACountEndsAtTheCountOrAZeroByte) {
  struct Case {
    const char* bytes;
    Int count;
    const char* expected;  // as UTF-8
  };
  // In the last row a zero byte after one three-byte character ends the text before the count of 5
  // is reached.
  const Case cases[] = {
      {"Wall", 4, "Wall"},
      {"Wall", 2, "Wa"},
      {"Wall", 0, ""},
      {"Wa\0ll", 5, "Wa"},
      {"A longer element name than fits", 31, "A longer element name than fits"},
      {"M\xC3\xB6"
       "bel 3",
       8,
       "M\xC3\xB6"
       "bel 3"},
      {"Ab\xC3\xB6", 3, "Ab\xEF\xBF\xBD"},  // the count cuts a character: replaced
      {"\xE2\x86\x92\0x", 5, "\xE2\x86\x92"},
  };
  // Each case runs over three earlier contents, so anything left over from a longer old text would
  // show in the result.
  for (const char* before : {"", "Old", "An old text longer than the new ones"}) {
    for (const Case& c : cases) {
      String s(before);
      s.SetCString(c.bytes, c.count, STRINGENCODING::UTF8);
      EXPECT_EQ(s.GetUtf8(), c.expected) << '"' << before << "\" then " << c.bytes;
    }
  }
}

// A start index of 2 makes FindFirst search from there, so it finds the '_' at 3; a start past the
// end finds nothing. SubStr clamps its count to the end, and a start equal to the length of 7
// gives an empty text.
TEST(Strings, SearchAndSubstrings) {
  const String s("a_b__c_");
  Int32 pos = -1;
  EXPECT_TRUE(s.FindFirst("_", &pos));
  EXPECT_EQ(pos, 1);
  EXPECT_TRUE(s.FindFirst("_", &pos, 2));
  EXPECT_EQ(pos, 3);
  EXPECT_FALSE(s.FindFirst("x", &pos));
  EXPECT_FALSE(s.FindFirst("_", &pos, 99));
  EXPECT_EQ(s.SubStr(2, 100).GetUtf8(), "b__c_");
  EXPECT_EQ(s.SubStr(7, 1).GetUtf8(), "");
}

struct NumberCase {
  const char* text;
  double value;
  bool error;
};

// ToFloat accepts surrounding spaces and an exponent. It rejects an empty text, a second point,
// "nan" and hex, answering 0 with the error flag set.
TEST(Strings, TextToNumbers) {
  const NumberCase cases[] = {
      {"2.62", 2.62, false}, {" 3 ", 3.0, false},  {"-1e3", -1000.0, false}, {"UNKNOWN", 0.0, true},
      {"", 0.0, true},       {"1.2.3", 0.0, true}, {"nan", 0.0, true},       {"0x10", 0.0, true},
  };
  for (const NumberCase& c : cases) {
    // The flag starts as the opposite of what is expected, so the check proves that ToFloat writes
    // it on success and on failure.
    Bool error = !c.error;
    EXPECT_EQ(String(c.text).ToFloat(&error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  Bool error = false;
  EXPECT_EQ(String("42").ToInt32(&error), 42);
  EXPECT_FALSE(error);
  EXPECT_EQ(String("4.2").ToInt32(&error), 0);
  EXPECT_TRUE(error);
  EXPECT_EQ(String("99999999999").ToInt32(&error), 0);
  EXPECT_TRUE(error);
}

}  // namespace
