// Reading the host's own JSON files (documents, preferences, scripts, dialog resources and
// descriptions): the nesting of arrays and objects is counted while the text is parsed, and no
// value deeper than kMaxJsonDepth is ever held: the parse stops at the first one (the file is
// refused), or such values are left out (a null stands in their place) and the parse goes on. So
// nothing that walks the result afterwards (printing it in a message, copying it, comparing it)
// can recurse without bound.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_runtime.h"

namespace vorpa::host::detail {

// What happens to arrays and objects deeper than kMaxJsonDepth.
enum class DeepJson { Refuse, LeaveOut };

// The refusal of a text that nests too deep.
inline std::string JsonTooDeepText() {
  return "arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

// Builds the value of a JSON text from the parser's events; an array or object that would open a
// level below kMaxJsonDepth ends the parse, or is left out with all it holds.
template <typename J>
class DepthLimitedBuilder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  DepthLimitedBuilder(J& root, DeepJson deep) : m_root(root), m_deep(deep) {}

  bool null() { return Add(J(nullptr)); }
  bool boolean(bool v) { return Add(J(v)); }
  bool number_integer(number_integer_t v) { return Add(J(v)); }
  bool number_unsigned(number_unsigned_t v) { return Add(J(v)); }
  bool number_float(number_float_t v, const string_t&) { return Add(J(v)); }
  bool string(string_t& v) { return Add(J(std::move(v))); }
  bool binary(binary_t& v) { return Add(J::binary(std::move(v))); }
  bool start_object(std::size_t) { return Open(J::object()); }
  bool start_array(std::size_t) { return Open(J::array()); }
  bool key(string_t& k) {
    if (m_skipping == 0) m_member = &(*m_open.back())[k];
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const std::exception& e) {
    m_error = e.what();
    return false;
  }

  bool TooDeep() const { return m_tooDeep; }
  const std::string& Error() const { return m_error; }

 private:
  // Places the value in the array or object open last; answers where it went.
  J* Place(J&& v) {
    if (m_open.empty()) {
      m_root = std::move(v);
      return &m_root;
    }
    J& parent = *m_open.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *m_member = std::move(v);
    return m_member;
  }
  bool Add(J&& v) {
    if (m_skipping == 0) Place(std::move(v));
    return true;
  }
  bool Open(J&& v) {
    if (m_skipping > 0) {
      ++m_skipping;
      return true;
    }
    if (m_open.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
      m_tooDeep = true;
      if (m_deep == DeepJson::Refuse) return false;
      Place(J(nullptr));
      m_skipping = 1;
      return true;
    }
    m_open.push_back(Place(std::move(v)));
    return true;
  }
  bool Close() {
    if (m_skipping > 0)
      --m_skipping;
    else
      m_open.pop_back();
    return true;
  }

  J& m_root;
  const DeepJson m_deep;
  std::size_t m_skipping = 0;  // the levels of a left-out array or object the parse is inside
  std::vector<J*> m_open;      // the arrays and objects not closed yet, outermost first
  J* m_member = nullptr;       // the object member whose key came last
  bool m_tooDeep = false;
  std::string m_error;
};

// Parses the text into *out. False (and *error) when it is not JSON, or when it nests deeper than
// kMaxJsonDepth and `deep` refuses that; *out is then null. With DeepJson::LeaveOut, *leftOut
// tells whether something was left out.
// The input is a text or a stream.
template <typename Input, typename J>
bool ParseJsonLimited(Input&& input, J* out, std::string* error, DeepJson deep = DeepJson::Refuse,
                      bool* leftOut = nullptr) {
  J value;
  DepthLimitedBuilder<J> builder(value, deep);
  const bool parsed = J::sax_parse(std::forward<Input>(input), &builder);
  if (leftOut) *leftOut = builder.TooDeep();
  if (parsed) {
    *out = std::move(value);
    return true;
  }
  if (error) *error = builder.Error().empty() ? JsonTooDeepText() : builder.Error();
  *out = J();
  return false;
}

// Looks for the member `key` of a JSON text's outermost object as the parser meets it, and stops
// there: a file that is damaged or cut short after the member is still known by it.
class TopLevelMemberFinder {
 public:
  using J = nlohmann::json;
  using number_integer_t = J::number_integer_t;
  using number_unsigned_t = J::number_unsigned_t;
  using number_float_t = J::number_float_t;
  using string_t = J::string_t;
  using binary_t = J::binary_t;

  explicit TopLevelMemberFinder(const std::string& key) : m_key(key) {}

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(number_integer_t) { return Value(); }
  bool number_unsigned(number_unsigned_t) { return Value(); }
  bool number_float(number_float_t, const string_t&) { return Value(); }
  bool string(string_t& v) {
    if (m_depth == 1 && m_atMember) m_text = v;
    return Value();
  }
  bool binary(binary_t&) { return Value(); }
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool key(string_t& k) {
    if (m_depth == 1 && k == m_key) m_atMember = true;
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const std::exception&) { return false; }

  bool Found() const { return m_found; }
  // The member's value when that is a string.
  const std::string& Text() const { return m_text; }

 private:
  // A value ends the search when it is the member's, or when it is the whole text.
  bool Value() {
    if (m_depth == 1 && m_atMember) m_found = true;
    return m_depth > 0 && !m_found;
  }
  bool Open(bool object) {
    if (m_depth == 0 && !object) return false;
    if (m_depth == 1 && m_atMember) {
      m_found = true;
      return false;
    }
    ++m_depth;
    return true;
  }
  bool Close() {
    --m_depth;
    return m_depth > 0;
  }

  const std::string m_key;
  std::size_t m_depth = 0;  // the arrays and objects open
  bool m_atMember = false;  // the key came last at the outermost level
  bool m_found = false;
  std::string m_text;
};

// Whether the text (a text or a stream) is a JSON object whose member `key` comes before anything
// that cannot be read; *text gets the member's value when that is a string. Nothing after the
// member is read.
template <typename Input>
bool FindTopLevelMember(Input&& input, const std::string& key, std::string* text = nullptr) {
  TopLevelMemberFinder finder(key);
  nlohmann::json::sax_parse(std::forward<Input>(input), &finder);
  if (text) *text = finder.Text();
  return finder.Found();
}

}  // namespace vorpa::host::detail
