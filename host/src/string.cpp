// String and Filename.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "c4d_string.h"
#include "host_runtime.h"

namespace {

// Put in place of each malformed sequence or out-of-range code point, both when decoding input and
// when encoding to UTF-8.
constexpr Utf32Char kReplacement = 0xFFFD;

// Widens n ASCII bytes, the usual names, into out: into its own room, or into one block made at
// their length.
void WidenAscii(const unsigned char* p, std::size_t n, Utf32Text& out) {
  // Reuses the text's existing room when the bytes fit. Otherwise it assigns a freshly built text
  // of exactly n elements instead of growing the old one.
  if (n <= out.capacity()) {
    out.resize(n);
    std::copy(p, p + n, out.begin());
  } else {
    out = Utf32Text(p, p + n);
  }
}

// Replaces out with the decoded text. A malformed sequence yields one kReplacement and advances by
// a single byte, so its trailing bytes are looked at again. A stray continuation byte (0x80 to
// 0xBF) matches no lead pattern and also becomes kReplacement.
void DecodeUtf8(const char* s, std::size_t n, Utf32Text& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  // Text that is all ASCII skips the per-byte decoder entirely.
  if (std::all_of(p, p + n, [](unsigned char c) { return c < 0x80; })) {
    WidenAscii(p, n, out);
    return;
  }
  out.clear();
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t min;
    // Each lead byte keeps its payload bits, and min is the smallest value its length may encode.
    // For C3 A9: cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Checks that every continuation byte lies inside the input. For example, i = 3, extra = 2, n
    // = 6 puts the last one at index 5, which is valid.
    bool ok = i + static_cast<std::size_t>(extra) < n;
    if (ok) {
      for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = p[i + static_cast<std::size_t>(k)];
        if ((cc & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    // The min test rejects overlong forms, such as C0 80 giving cp 0 < 0x80. The other tests
    // reject values above 0x10FFFF and UTF-16 surrogates.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
}

// Appends the shortest UTF-8 form, so 0xE9 becomes C3 A9. Surrogates are swapped for kReplacement
// in the three-byte branch. Values above 0x10FFFF recurse once with kReplacement, which always
// takes the three-byte branch.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    AppendUtf8(kReplacement, out);
  }
}

// Answers -1 for anything that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void DecodeBit7Hex(const char* s, std::size_t n, Utf32Text& out) {
  out.clear();
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' && i + 1 < n && (s[i + 1] == 'u' || s[i + 1] == 'U')) {
      const std::size_t digits = s[i + 1] == 'u' ? 4 : 8;
      if (i + 2 + digits <= n) {
        char32_t cp = 0;
        bool ok = true;
        for (std::size_t k = 0; k < digits; ++k) {
          const int h = HexValue(s[i + 2 + k]);
          if (h < 0) {
            ok = false;
            break;
          }
          cp = (cp << 4) | static_cast<char32_t>(h);
        }
        if (ok && cp <= 0x10FFFF) {
          out.push_back(cp);
          i += 2 + digits;
          continue;
        }
      }
    }
    out.push_back(c < 0x80 ? c : static_cast<char32_t>('?'));
    ++i;
  }
}

// XBIT keeps code points up to 0xFF as single bytes and BIT7 keeps only ASCII; both write '?' for
// the rest. BIT7HEX writes the escapes that DecodeBit7Hex reads back. UTF8 and any other value go
// through AppendUtf8.
std::string Encode(const Utf32Text& text, STRINGENCODING enc) {
  std::string out;
  out.reserve(text.size());
  switch (enc) {
    case STRINGENCODING::XBIT:
      for (char32_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
      break;
    case STRINGENCODING::BIT7:
      for (char32_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      break;
    case STRINGENCODING::BIT7HEX:
      for (char32_t c : text) {
        if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else {
          char buf[16];
          // Values up to 0xFFFF get four uppercase hex digits and larger ones get eight, so
          // 0x1F600 becomes \U0001F600. The longest form, ten characters plus the terminator, fits
          // buf.
          if (c <= 0xFFFF)
            std::snprintf(buf, sizeof(buf), "\\u%04X", static_cast<unsigned>(c));
          else
            std::snprintf(buf, sizeof(buf), "\\U%08X", static_cast<unsigned>(c));
          out += buf;
        }
      }
      break;
    case STRINGENCODING::UTF8:
    default:
      for (char32_t c : text) AppendUtf8(c, out);
      break;
  }
  return out;
}

// Only ASCII and the Latin-1 letters change. 0xF7 is skipped because it is not a letter. 0xFF maps
// outside Latin-1 to 0x178, and every other code point is returned as it is.
char32_t UpperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  return c;
}

// Mirrors UpperOf: 0xD7 is skipped, and 0x178 maps back to 0xFF.
char32_t LowerOf(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  return c;
}

bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}
// The six ASCII blanks that isspace accepts in the C locale; no other Unicode spaces are included.
bool IsBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Compares runs of digits by value. Answers <0, 0, >0.
int CompareNumbers(const Utf32Text& a, const Utf32Text& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // When both sides are at a digit, the whole runs are compared by value as text, so runs of any
    // length work without overflow. "a10" vs "a9" compares run lengths 2 and 1, so the answer is
    // 1.
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      // Leading zeros are skipped but the last digit is kept, so "000" counts as "0" and "007"
      // equals "7".
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      const std::size_t la = ie - is, lb = je - js;
      if (la != lb) return la < lb ? -1 : 1;
      for (std::size_t k = 0; k < la; ++k)
        if (a[is + k] != b[js + k]) return a[is + k] < b[js + k] ? -1 : 1;
      i = ie, j = je;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i, ++j;
  }
  // When one text is a prefix of the other, the longer one is greater.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Trims blanks; answers the UTF-8 text of the rest, or false when it holds non-ASCII.
bool TrimmedAscii(const Utf32Text& text, std::string& out) {
  // Returns false as soon as a non-ASCII character appears between the trimmed ends. Out may then
  // hold a partial copy.
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  out.clear();
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] >= 0x80) return false;
    out.push_back(static_cast<char>(text[i]));
  }
  return true;
}

// Accepts an optional sign and digits. With allowFraction it also accepts a '.' fraction and an
// exponent that needs at least one digit. Accepted: "-12", ".5", "1.", "1e5". Rejected: "", "+",
// "1e", "0x10", "inf". Nothing may follow.
bool IsDecimalNumber(const std::string& s, bool allowFraction) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (allowFraction && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // At least one digit is needed across the integer and fraction parts together.
  if (digits == 0) return false;
  if (allowFraction && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

// ------------------------------------------------------------------------------------------------

String::String(const char* utf8) {
  // A null pointer leaves the text empty.
  if (utf8) DecodeUtf8(utf8, std::strlen(utf8), m_text);
}

String::String(const std::string& utf8) {
  DecodeUtf8(utf8.data(), utf8.size(), m_text);
}

// A count of zero or less leaves the text empty.
String::String(Int count, Utf32Char fill) {
  if (count > 0) m_text.assign(static_cast<std::size_t>(count), fill);
}

// A null pointer clears the text, while other input replaces it.
String& String::operator=(const char* utf8) {
  if (utf8)
    DecodeUtf8(utf8, std::strlen(utf8), m_text);
  else
    m_text.clear();
  return *this;
}

String& String::operator+=(const char* utf8) {
  if (utf8) *this += String(utf8);
  return *this;
}

Int32 String::Compare(const String& s) const {
  // Compares code point values in order and normalizes the answer to -1, 0 or 1.
  const int r = m_text.compare(s.m_text);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

COMPARERESULT String::Compare(const String& s, STRINGCOMPARISON mode) const {
  int r = 0;
  // Both Unicode modes fall back to the exact comparison when they tie, so distinct texts never
  // answer EQUAL. In letters mode, "a" vs "A" ties after ToUpper, then 'a' (0x61) > 'A' (0x41)
  // gives GREATER.
  switch (mode) {
    case STRINGCOMPARISON::UNICODE_NUMBERS:
      r = CompareNumbers(m_text, s.m_text);
      if (r == 0) r = Compare(s);
      break;
    case STRINGCOMPARISON::UNICODE_LETTERS: {
      r = ToUpper().Compare(s.ToUpper());
      if (r == 0) r = Compare(s);
      break;
    }
    case STRINGCOMPARISON::MEMORY:
    default: r = Compare(s); break;
  }
  return r < 0 ? COMPARERESULT::LESS : (r > 0 ? COMPARERESULT::GREATER : COMPARERESULT::EQUAL);
}

Bool String::FindFirst(const String& s, Int32* pos, Int32 start) const {
  // A start equal to the length is allowed, so an empty s is found there. Out-of-range starts
  // answer false and leave *pos untouched.
  if (start < 0 || static_cast<std::size_t>(start) > m_text.size()) return false;
  const std::size_t p = m_text.find(s.m_text, static_cast<std::size_t>(start));
  if (p == Utf32Text::npos) return false;
  if (pos) *pos = static_cast<Int32>(p);
  return true;
}

Bool String::FindFirst(Utf32Char c, Int32* pos, Int32 start) const {
  if (start < 0 || static_cast<std::size_t>(start) > m_text.size()) return false;
  const std::size_t p = m_text.find(c, static_cast<std::size_t>(start));
  if (p == Utf32Text::npos) return false;
  if (pos) *pos = static_cast<Int32>(p);
  return true;
}

Bool String::FindLast(const String& s, Int32* pos, Int32 start) const {
  // A negative start searches the whole text. Otherwise start is the last index where a match may
  // begin.
  const std::size_t from = start < 0 ? Utf32Text::npos : static_cast<std::size_t>(start);
  const std::size_t p = m_text.rfind(s.m_text, from);
  if (p == Utf32Text::npos) return false;
  if (pos) *pos = static_cast<Int32>(p);
  return true;
}

Bool String::FindLast(Utf32Char c, Int32* pos, Int32 start) const {
  const std::size_t from = start < 0 ? Utf32Text::npos : static_cast<std::size_t>(start);
  const std::size_t p = m_text.rfind(c, from);
  if (p == Utf32Text::npos) return false;
  if (pos) *pos = static_cast<Int32>(p);
  return true;
}

String String::SubStr(Int start, Int count) const {
  const Int len = GetLength();
  // A negative start shortens the count: start -2 with count 5 becomes start 0 with count 3. The
  // count is then clamped to the characters that remain.
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (start >= len || count <= 0) return String();
  if (count > len - start) count = len - start;
  return String(m_text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

void String::Delete(Int start, Int count) {
  const Int len = GetLength();
  // Unlike SubStr, a negative start deletes nothing.
  if (start < 0 || start >= len || count <= 0) return;
  if (count > len - start) count = len - start;
  m_text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

void String::Insert(Int pos, const String& s) {
  // Positions outside the text are clamped, so the insert lands at the start or the end.
  pos = std::clamp<Int>(pos, 0, GetLength());
  m_text.insert(static_cast<std::size_t>(pos), s.m_text);
}

String String::ToUpper() const {
  Utf32Text t(m_text);
  for (char32_t& c : t) c = UpperOf(c);
  return String(std::move(t));
}

String String::ToLower() const {
  Utf32Text t(m_text);
  for (char32_t& c : t) c = LowerOf(c);
  return String(std::move(t));
}

// A negative count means the input ends at a zero byte. Otherwise a zero byte or count, whichever
// comes first, ends it.
void String::SetCString(const Char* cstr, Int count, STRINGENCODING enc) {
  m_text.clear();
  if (!cstr) return;
  std::size_t n = 0;
  if (count >= 0 && enc == STRINGENCODING::UTF8) {
    // ASCII up to the count or a zero byte is found and widened without a second pass.
    const auto* p = reinterpret_cast<const unsigned char*>(cstr);
    const std::size_t most = static_cast<std::size_t>(count);
    while (n < most && p[n] != 0 && p[n] < 0x80) ++n;
    // Reached when the ASCII scan stopped at count or at a zero byte. For "abc\xC3\xA9" with count
    // 5, the scan stops at index 3 on 0xC3 and takes the full decoding path.
    if (n == most || p[n] == 0) {
      WidenAscii(p, n, m_text);
      return;
    }
  }
  if (count < 0)
    n = std::strlen(cstr);
  else
    n = strnlen(cstr, static_cast<std::size_t>(count));
  switch (enc) {
    case STRINGENCODING::XBIT:
      m_text.reserve(n);
      for (std::size_t i = 0; i < n; ++i) m_text.push_back(static_cast<unsigned char>(cstr[i]));
      break;
    case STRINGENCODING::BIT7:
      m_text.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(cstr[i]);
        m_text.push_back(c < 0x80 ? c : static_cast<char32_t>('?'));
      }
      break;
    case STRINGENCODING::BIT7HEX: DecodeBit7Hex(cstr, n, m_text); break;
    case STRINGENCODING::UTF8:
    default: DecodeUtf8(cstr, n, m_text); break;
  }
}

Char* String::GetCStringCopy(STRINGENCODING enc) const {
  const std::string s = Encode(m_text, enc);
  // Allocates the encoded length plus one terminator byte, and answers nullptr when that
  // allocation fails.
  Char* buf = NewMemClear(Char, static_cast<Int>(s.size()) + 1);
  if (!buf) return nullptr;
  std::memcpy(buf, s.data(), s.size());
  buf[s.size()] = 0;
  return buf;
}

Int String::GetCString(Char* buf, Int max, STRINGENCODING enc) const {
  if (!buf || max <= 0) return 0;
  const std::string s = Encode(m_text, enc);
  // Writes at most max - 1 bytes plus a terminating zero and answers the bytes written.
  std::size_t n = std::min(s.size(), static_cast<std::size_t>(max - 1));
  if (enc == STRINGENCODING::UTF8 && n < s.size()) {
    // do not cut a sequence: step back over continuation bytes
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return static_cast<Int>(n);
}

Int String::GetCStringLen(STRINGENCODING enc) const {
  switch (enc) {
    case STRINGENCODING::XBIT:
    // These encodings write one byte per code point, so the length needs no encoding pass.
    case STRINGENCODING::BIT7: return GetLength();
    default: return static_cast<Int>(Encode(m_text, enc).size());
  }
}

std::string String::GetUtf8() const {
  std::string out;
  out.reserve(m_text.size());
  for (char32_t c : m_text) AppendUtf8(c, out);
  return out;
}

String String::IntToString(Int32 v) {
  return String(std::to_string(v));
}
String String::IntToString(Int64 v) {
  return String(std::to_string(v));
}
String String::UIntToString(UInt32 v) {
  return String(std::to_string(v));
}
String String::UIntToString(UInt64 v) {
  return String(std::to_string(v));
}

// A negative fracDigits means that many decimals, capped at 17, with trailing zeros trimmed. For
// example, 2.5 with -3 gives "2.500" and then "2.5". With exp, the exponent is split off first so
// only the mantissa is trimmed: "1.5000e+03" becomes "1.5e+03".
String String::FloatToString(Float v, Int32 intDigits, Int32 fracDigits, Bool exp, Utf32Char fill) {
  if (std::isnan(v)) return String("nan");
  if (std::isinf(v)) return String(v < 0 ? "-inf" : "inf");
  const bool trim = fracDigits < 0;
  const int decimals = std::min(trim ? -fracDigits : fracDigits, 17);
  char buf[512];
  std::snprintf(buf, sizeof(buf), exp ? "%.*e" : "%.*f", decimals, v);
  std::string s(buf);
  std::string expPart;
  if (exp) {
    const std::size_t e = s.find('e');
    if (e != std::string::npos) {
      expPart = s.substr(e);
      s.resize(e);
    }
  }
  if (trim && s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // "-0", "-0.00" -> without the sign
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  s += expPart;
  String r(s);
  // Left-pads with fill until the part before '.' (or before 'e' when there is no dot) reaches
  // intDigits characters, counting any sign. For example, 3.25 with intDigits 3 and fill '0' gives
  // "003.25".
  if (intDigits > 0) {
    Int32 dot = 0;
    Int intLen = r.FindFirst(Utf32Char('.'), &dot) ? dot : r.GetLength();
    if (!expPart.empty() && !r.FindFirst(Utf32Char('.'), &dot)) {
      Int32 e = 0;
      if (r.FindFirst(Utf32Char('e'), &e)) intLen = e;
    }
    if (intLen < intDigits) r = String(intDigits - intLen, fill) + r;
  }
  return r;
}

Float String::ToFloat(Bool* error) const {
  std::string s;
  // Only trimmed ASCII text in decimal form reaches strtod. Anything else answers 0.0 with *error
  // set.
  if (!TrimmedAscii(m_text, s) || !IsDecimalNumber(s, true)) {
    if (error) *error = true;
    return 0.0;
  }
  errno = 0;
  const double v = std::strtod(s.c_str(), nullptr);
  if (error) *error = false;
  return v;
}

Int64 String::ToInt64(Bool* error) const {
  std::string s;
  if (!TrimmedAscii(m_text, s) || !IsDecimalNumber(s, false)) {
    if (error) *error = true;
    return 0;
  }
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  // Too-large input, such as "9223372036854775808", makes strtoll set ERANGE and is reported as an
  // error with the value 0.
  if (errno == ERANGE) {
    if (error) *error = true;
    return 0;
  }
  if (error) *error = false;
  return v;
}

Int32 String::ToInt32(Bool* error) const {
  Bool err = false;
  const Int64 v = ToInt64(&err);
  // Values outside the Int32 range, such as "3000000000", are errors that answer 0.
  if (err || v < std::numeric_limits<Int32>::min() || v > std::numeric_limits<Int32>::max()) {
    if (error) *error = true;
    return 0;
  }
  if (error) *error = false;
  return static_cast<Int32>(v);
}

// ------------------------------------------------------------------------------------------------

namespace {
bool IsSeparator(char32_t c) {
  // Both slash kinds count as separators, whatever the platform.
  return c == '/' || c == '\\';
}

// Index of the last separator, or -1.
Int LastSeparator(const String& s) {
  for (Int i = s.GetLength() - 1; i >= 0; --i)
    if (IsSeparator(s[i])) return i;
  return -1;
}

// Index of the '.' that starts the suffix of the last component, or -1.
Int SuffixDot(const String& s) {
  // Only dots after the last separator count, so "a.b/c" has no suffix while "x.tar.gz" gives
  // "gz". A leading dot, as in ".hidden", is treated as a suffix dot.
  const Int sep = LastSeparator(s);
  for (Int i = s.GetLength() - 1; i > sep; --i)
    if (s[i] == '.') return i;
  return -1;
}
}  // namespace

Filename Filename::GetFile() const {
  const Int sep = LastSeparator(m_path);
  // A path with no separator is all file name.
  if (sep < 0) return *this;
  return Filename(m_path.SubStr(sep + 1, m_path.GetLength() - sep - 1));
}

// "a/b/c" gives "a/b" and "/a" keeps the root "/". A path with no separator gives an empty
// directory.
Filename Filename::GetDirectory() const {
  const Int sep = LastSeparator(m_path);
  if (sep < 0) return Filename();
  if (sep == 0) return Filename(m_path.SubStr(0, 1));  // the root folder
  return Filename(m_path.SubStr(0, sep));
}

void Filename::SetFile(const Filename& file) {
  *this = GetDirectory() + file;
}

void Filename::SetDirectory(const Filename& dir) {
  *this = dir + GetFile();
}

String Filename::GetSuffix() const {
  const Int dot = SuffixDot(m_path);
  if (dot < 0) return String();
  return m_path.SubStr(dot + 1, m_path.GetLength() - dot - 1);
}

Bool Filename::CheckSuffix(const String& suffix) const {
  const Int dot = SuffixDot(m_path);
  if (dot < 0) return false;
  // A name without a dot never matches, but "x." matches an empty suffix. The comparison is
  // case-insensitive only for the letters that UpperOf maps.
  return GetSuffix().ToUpper() == suffix.ToUpper();
}

void Filename::ClearSuffix() {
  const Int dot = SuffixDot(m_path);
  if (dot >= 0) m_path = m_path.SubStr(0, dot);
}

void Filename::SetSuffix(const String& suffix) {
  ClearSuffix();
  // An empty suffix only removes the old one.
  if (suffix.IsPopulated()) m_path += String(".") + suffix;
}

Filename Filename::operator+(const Filename& f) const {
  // An empty side yields the other unchanged. Otherwise a '/' is inserted unless the left side
  // already ends in a separator.
  if (m_path.IsEmpty()) return f;
  if (f.m_path.IsEmpty()) return *this;
  if (IsSeparator(m_path[m_path.GetLength() - 1])) return Filename(m_path + f.m_path);
  return Filename(m_path + String("/") + f.m_path);
}

namespace vorpa::host {

std::string TerminalText(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += {'\\', 'u', '0', '0', kHex[next >> 4], kHex[next & 15]};
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vorpa::host
