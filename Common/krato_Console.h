// Console output and the String helpers shared by every component of the module.
//
// The functions are free functions without state; only a ConsoleRepeatFilter, while one lives,
// changes what they write.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "c4d.h"

// Formats like printf into a line of at most 2047 bytes (longer output is cut there, and a UTF-8
// character that the cut splits is dropped whole), removes every newline and writes the line on the
// host's console.
void ConsolePrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Writes the String as one console line; its newlines are left as they are.
void ConsolePrintString(const String& text);

// While a filter lives, a console line (of ConsolePrint or ConsolePrintString) that was already
// written during its life is counted instead of written again. When the filter ends, every line that
// came more than once is written once more after "Repeated N more times: ". Filters do not nest: one
// made while another lives does nothing. Main thread only.
class ConsoleRepeatFilter {
 public:
  ConsoleRepeatFilter();
  ~ConsoleRepeatFilter();
  ConsoleRepeatFilter(const ConsoleRepeatFilter&) = delete;
  ConsoleRepeatFilter& operator=(const ConsoleRepeatFilter&) = delete;

  // True when the line is to be written (the first time it comes).
  Bool Admit(const char* line);

 private:
  Bool active = false;
  std::unordered_map<std::string, UInt32> repeats;  // line -> times it came again
  std::vector<const std::string*> repeated;         // lines that came again, in first-repeat order
};

// Removes every newline character (code 10) in place; carriage returns stay. Null is ignored.
void StripNewlines(char* text);

// Clears items, then fills it with the parts of text between the occurrences of delimiter: n
// delimiters give n + 1 items, an empty text one empty item, adjacent delimiters an empty item.
// An empty delimiter gives the whole text as the one item.
void SplitStringInto(const String& text, const String& delimiter, std::vector<String>& items);

// name = the last component of path; stem = that name without its suffix (the text after the last
// "." of the last component, with the ".").
void GetFileNameParts(const Filename& path, String& name, String& stem);

// True when the host's String comparison finds the two equal (case-sensitive).
Bool StringsEqual(const String& a, const String& b);
Bool IsStringEmpty(const String& text);
Bool IsFilenameEmpty(const Filename& path);
// True when part occurs in text.
Bool StringContains(const String& text, const String& part);
// A copy without the C locale's whitespace (space, tab, newline, vertical tab, form feed, carriage
// return); characters above 127 stay.
String RemoveWhitespace(const String& text);

// After a text was cut at length bytes: ends it (a zero byte) before a UTF-8 sequence that the
// cut split, so that a cut text never ends in half a character.
void DropSplitUtf8Sequence(char* text, Int length);

// Conversions from zero-terminated C strings; null or empty gives an empty String.
String StringFromUtf8(const char* text);
String StringFromBit7Hex(const char* text);

String ConcatStrings(const String& a, const String& b);
// a followed by b decoded as UTF-8.
String AppendCString(const String& a, const char* b);
// a decoded as UTF-8, followed by b.
String PrependCString(const char* a, const String& b);

// Drops the text the String holds (it becomes empty).
void ReleaseString(String& text);
// The same for n Strings of an array, the last first.
void ReleaseStrings(String* texts, Int32 n);
