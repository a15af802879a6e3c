// String and Filename.
//
// String holds Unicode code points (UTF-32), so that character access is O(1). Text comes in and
// goes out as UTF-8 unless an encoding is named:
//   XBIT     8 bit, one byte per code point; code points above 255 become '?'
//   BIT7     7-bit ASCII; code points above 127 become '?'
//   BIT7HEX  7-bit ASCII; other code points are written as \uXXXX (\UXXXXXXXX above U+FFFF) and
//            such escapes are decoded when reading; any other backslash passes unchanged
//   UTF8     UTF-8; malformed bytes are read as U+FFFD
// C strings returned by GetCStringCopy are freed with DeleteMem.
//
// Comparison: Compare(s) is the plain comparison by code points (case-sensitive); <0, 0, >0.
// Compare(s, STRINGCOMPARISON::UNICODE_NUMBERS) compares runs of decimal digits as numbers
// ("a2" < "a10"); strings that are equal that way but differ in leading zeros fall back to the
// plain comparison, so the result is a total order.
//
// FloatToString(v, intDigits, fracDigits, exp, fill):
//   fracDigits >= 0: exactly that many decimals (rounded half away from zero on the decimal text);
//   fracDigits < 0:  rounded to -fracDigits decimals, then trailing zeros and a trailing point are
//                    dropped (FloatToString(2.5, -1, -3) == "2.5", (2.0, -1, -3) == "2");
//   intDigits > 0:   the integer part is padded on the left with `fill` to that many characters;
//   exp:             scientific notation (d.ddde+XX) with the same decimal rules;
//   "-0" is written as "0"; NaN as "nan", infinities as "inf" / "-inf".
// ToFloat / ToInt32 / ToInt64 read a base-10 number (leading and trailing blanks allowed; ToFloat
// also takes a fraction and an exponent); anything else gives 0 and sets *error to true.
#pragma once

#include <string>
#include <string_view>

#include "c4d_memory.h"
#include "c4d_types.h"
#include "host_small_blocks.h"

// The code points of a String, in the host's small blocks.
using Utf32Text = std::basic_string<char32_t, std::char_traits<char32_t>,
                                    vorpa::host::SmallBlockAllocator<char32_t>>;

class String {
 public:
  String() = default;
  String(const char* utf8);         // NOLINT: implicit like the host's
  String(const std::string& utf8);  // NOLINT
  explicit String(Utf32Text text) : m_text(std::move(text)) {}
  String(Int count, Utf32Char fill);
  String(const String&) = default;
  String(String&&) noexcept = default;
  String& operator=(const String&) = default;
  String& operator=(String&&) noexcept = default;
  String& operator=(const char* utf8);

  // Length in code points.
  Int GetLength() const { return static_cast<Int>(m_text.size()); }
  Bool IsEmpty() const { return m_text.empty(); }
  Bool IsPopulated() const { return !m_text.empty(); }

  // Character access; out-of-range reads give 0.
  Utf32Char operator[](Int i) const {
    return (i >= 0 && i < GetLength()) ? m_text[static_cast<std::size_t>(i)] : Utf32Char(0);
  }
  Utf32Char& operator[](Int i) { return m_text[static_cast<std::size_t>(i)]; }
  void AppendChar(Utf32Char c) { m_text.push_back(c); }

  String& operator+=(const String& s) {
    m_text += s.m_text;
    return *this;
  }
  String& operator+=(const char* utf8);
  friend String operator+(const String& a, const String& b) {
    String r(a);
    r += b;
    return r;
  }
  friend String operator+(const String& a, const char* b) { return a + String(b); }
  friend String operator+(const char* a, const String& b) { return String(a) + b; }

  Bool operator==(const String& s) const { return m_text == s.m_text; }
  Bool operator!=(const String& s) const { return m_text != s.m_text; }
  Bool operator<(const String& s) const { return m_text < s.m_text; }
  Bool operator>(const String& s) const { return m_text > s.m_text; }
  Bool operator==(const char* s) const { return *this == String(s); }
  Bool operator!=(const char* s) const { return *this != String(s); }

  // Plain comparison by code points: <0, 0 or >0.
  Int32 Compare(const String& s) const;
  COMPARERESULT Compare(const String& s, STRINGCOMPARISON mode) const;

  // Searches; positions are code point indices. A negative or too large start finds nothing.
  Bool FindFirst(const String& s, Int32* pos, Int32 start = 0) const;
  Bool FindFirst(Utf32Char c, Int32* pos, Int32 start = 0) const;
  Bool FindLast(const String& s, Int32* pos, Int32 start = -1) const;
  Bool FindLast(Utf32Char c, Int32* pos, Int32 start = -1) const;

  // Substrings; the range is clipped to the string.
  String SubStr(Int start, Int count) const;
  String Left(Int count) const { return SubStr(0, count); }
  String Right(Int count) const { return SubStr(GetLength() - count, count); }
  void Delete(Int start, Int count);
  void Insert(Int pos, const String& s);

  // Case conversion of ASCII and Latin-1 letters; other code points stay.
  String ToUpper() const;
  String ToLower() const;

  // C string conversions.
  void SetCString(const Char* cstr, Int count = -1, STRINGENCODING enc = STRINGENCODING::UTF8);
  Char* GetCStringCopy(STRINGENCODING enc = STRINGENCODING::UTF8) const;
  // Writes at most max-1 bytes plus a terminator (never splits a UTF-8 sequence); returns the
  // number of bytes written without the terminator.
  Int GetCString(Char* buf, Int max, STRINGENCODING enc = STRINGENCODING::UTF8) const;
  // Bytes needed without the terminator.
  Int GetCStringLen(STRINGENCODING enc = STRINGENCODING::UTF8) const;
  std::string GetUtf8() const;
  const Utf32Text& GetUtf32() const { return m_text; }

  // Numbers.
  static String IntToString(Int32 v);
  static String IntToString(Int64 v);
  static String UIntToString(UInt32 v);
  static String UIntToString(UInt64 v);
  static String FloatToString(Float v, Int32 intDigits = -1, Int32 fracDigits = -1,
                              Bool exp = false, Utf32Char fill = ' ');
  Float ToFloat(Bool* error = nullptr) const;
  Int32 ToInt32(Bool* error = nullptr) const;
  Int64 ToInt64(Bool* error = nullptr) const;

 private:
  Utf32Text m_text;
};

// A path. Both '/' and '\' separate components; joining uses '/'.
class Filename {
 public:
  Filename() = default;
  Filename(const String& path) : m_path(path) {}  // NOLINT: implicit like the host's
  Filename(const char* path) : m_path(path) {}    // NOLINT

  const String& GetString() const { return m_path; }
  void SetString(const String& path) { m_path = path; }
  std::string GetUtf8() const { return m_path.GetUtf8(); }

  Bool IsEmpty() const { return m_path.IsEmpty(); }
  Bool IsPopulated() const { return m_path.IsPopulated(); }

  // The last component ("c.txt" of "a/b\c.txt"); the whole path when it has no separator.
  Filename GetFile() const;
  String GetFileString() const { return GetFile().GetString(); }
  // Everything before the last separator ("" when there is none).
  Filename GetDirectory() const;
  void SetFile(const Filename& file);
  void SetDirectory(const Filename& dir);

  // The suffix is the text after the last '.' of the last component, without the '.'.
  String GetSuffix() const;
  // Case-insensitive (ASCII and Latin-1) suffix test; the argument is given without the '.'.
  Bool CheckSuffix(const String& suffix) const;
  void ClearSuffix();
  void SetSuffix(const String& suffix);

  // Joins with '/', unless this path is empty or already ends in a separator.
  Filename operator+(const Filename& f) const;
  Filename operator+(const String& s) const { return *this + Filename(s); }
  Filename operator+(const char* s) const { return *this + Filename(s); }
  Filename& operator+=(const Filename& f) { return *this = *this + f; }

  Bool operator==(const Filename& f) const { return m_path == f.m_path; }
  Bool operator!=(const Filename& f) const { return m_path != f.m_path; }

  // The host's file dialog. Headless: answered from the scripted queue (see host_runtime.h); with
  // nothing queued the dialog counts as cancelled. On true the chosen path is in this Filename.
  Bool FileSelect(FILESELECTTYPE type, FILESELECT flags, const String& title,
                  const String& forceSuffix = String());

 private:
  String m_path;
};
