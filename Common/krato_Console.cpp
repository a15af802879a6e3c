/*
 * Formats text into console lines, hands them to the host through ApplicationOutputLine, and
 * supplies small helpers for the host's String and Filename types. ConsolePrint formats into a
 * fixed stack buffer, trims a UTF-8 character that the cut split, and strips newlines. It then
 * asks the live ConsoleRepeatFilter, reached through a file-level pointer, whether to write the
 * line. ConsolePrintString skips formatting and stripping but uses the same filter. A filter
 * registers itself on construction only if no other is registered. Its destructor clears the
 * pointer before reporting repeats through ConsolePrint, so those reports are never filtered.
 */
#include "krato_Console.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

// Source location under which the console lines are handed to the host.
constexpr const char* kConsoleSource = "krato_Console";
// Passed as the source line with kConsoleSource, so ConsolePrint and ConsolePrintString output can
// be told apart.
constexpr Int32 kConsolePrintLine = 70;
constexpr Int32 kConsolePrintStringLine = 79;

// Includes the terminator, leaving 2047 bytes of text.
constexpr Int kConsoleLineSize = 2048;

// The filter that counts repeated lines, while one lives.
ConsoleRepeatFilter* activeRepeatFilter = nullptr;

Bool IsCWhitespace(Utf32Char c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r';
}

String StringFromCString(const char* text, STRINGENCODING encoding) {
  String result;
  if (text && text[0] != 0) result.SetCString(text, -1, encoding);
  return result;
}

}  // namespace

// Walks back over at most three continuation bytes (10xxxxxx) to the lead byte, then compares the
// bytes present with the count the lead announces. Example: a text ending in E2 82 gives start =
// length - 1 and lead E2, so three bytes are needed. Only two are present, so E2 becomes the
// terminator.
void DropSplitUtf8Sequence(char* text, Int length) {
  Int start = length;
  while (start > 0 && length - start < 3 &&
         (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
    --start;
  // Only continuation bytes were found back to the start, so there is no lead byte to judge by.
  if (start == 0) return;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  Int needed = 1;
  if ((lead & 0xE0) == 0xC0)
    needed = 2;
  else if ((lead & 0xF0) == 0xE0)
    needed = 3;
  else if ((lead & 0xF8) == 0xF0)
    needed = 4;
  if (needed > 1 && length - (start - 1) < needed) text[start - 1] = 0;
}

void ConsolePrint(const char* format, ...) {
  char line[kConsoleLineSize];
  line[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the output at sizeof(line) - 1 bytes and terminates it.
    const int written = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0)
      line[0] = 0;
    else if (written >= kConsoleLineSize)
      DropSplitUtf8Sequence(line, kConsoleLineSize - 1);
  }
  StripNewlines(line);
  // The filter sees the line after newline stripping, so lines that differ only in newlines count
  // as the same line.
  if (activeRepeatFilter && !activeRepeatFilter->Admit(line)) return;
  ApplicationOutputLine(line, kConsoleSource, kConsolePrintLine);
}

void ConsolePrintString(const String& text) {
  const std::string utf8 = text.GetUtf8();
  if (activeRepeatFilter && !activeRepeatFilter->Admit(utf8.c_str())) return;
  ApplicationOutputLine(utf8.c_str(), kConsoleSource, kConsolePrintStringLine);
}

ConsoleRepeatFilter::ConsoleRepeatFilter() {
  if (activeRepeatFilter) return;
  activeRepeatFilter = this;
  active = true;
}

ConsoleRepeatFilter::~ConsoleRepeatFilter() {
  if (!active) return;
  // Cleared first so that the report lines below pass straight to the host.
  activeRepeatFilter = nullptr;
  for (const std::string* line : repeated)
    ConsolePrint("Repeated %u more times: %s", static_cast<unsigned>(repeats[*line]),
                 line->c_str());
}

Bool ConsoleRepeatFilter::Admit(const char* line) {
  // A null line is counted as the empty line; a new entry starts at zero repeats.
  auto [entry, added] = repeats.try_emplace(line ? line : "", 0u);
  if (added) return true;
  // Only the first repeat records the line, keeping report order; keys of an unordered_map keep
  // their address across rehashing.
  if (entry->second == 0) repeated.push_back(&entry->first);
  // The count stops at UINT32_MAX instead of wrapping to zero.
  if (entry->second < UINT32_MAX) ++entry->second;
  return false;
}

void StripNewlines(char* text) {
  if (!text) return;
  char* write = text;
  for (const char* read = text; *read; ++read)
    if (*read != '\n') *write++ = *read;
  *write = 0;
}

void SplitStringInto(const String& text, const String& delimiter, std::vector<String>& items) {
  items.clear();
  if (delimiter.IsEmpty()) {
    items.push_back(text);
    return;
  }
  String rest = text;
  Int32 pos = 0;
  while (rest.FindFirst(delimiter, &pos, 0)) {
    items.push_back(rest.SubStr(0, pos));
    rest = rest.SubStr(pos + 1, rest.GetLength() - pos - 1);
  }
  items.push_back(rest);
}

void GetFileNameParts(const Filename& path, String& name, String& stem) {
  name = path.GetFile().GetString();
  Filename withoutSuffix = path;
  // A copy is stripped, so the caller's path keeps its suffix.
  withoutSuffix.ClearSuffix();
  stem = withoutSuffix.GetFile().GetString();
}

Bool StringsEqual(const String& a, const String& b) {
  return a.Compare(b) == 0;
}

Bool IsStringEmpty(const String& text) {
  return text.GetLength() == 0;
}

Bool IsFilenameEmpty(const Filename& path) {
  return path.GetString().IsEmpty();
}

Bool StringContains(const String& text, const String& part) {
  Int32 pos = 0;
  return text.FindFirst(part, &pos, 0);
}

String RemoveWhitespace(const String& text) {
  String result;
  const Int length = text.GetLength();
  for (Int i = 0; i < length; ++i) {
    // Compared as a UTF-32 value, so only the six ASCII whitespace codes are dropped.
    const Utf32Char c = text[i];
    if (!IsCWhitespace(c)) result.AppendChar(c);
  }
  return result;
}

String StringFromUtf8(const char* text) {
  return StringFromCString(text, STRINGENCODING::UTF8);
}

String StringFromBit7Hex(const char* text) {
  return StringFromCString(text, STRINGENCODING::BIT7HEX);
}

String ConcatStrings(const String& a, const String& b) {
  return a + b;
}

String AppendCString(const String& a, const char* b) {
  return a + StringFromUtf8(b);
}

String PrependCString(const char* a, const String& b) {
  return StringFromUtf8(a) + b;
}

void ReleaseString(String& text) {
  text = String();
}

void ReleaseStrings(String* texts, Int32 n) {
  if (!texts) return;
  // A count of zero or less releases nothing.
  for (Int32 i = n - 1; i >= 0; --i) ReleaseString(texts[i]);
}
