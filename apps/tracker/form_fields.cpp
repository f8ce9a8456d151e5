/*
 * Splits a form body into decoded pairs and offers strict checks for whole texts such as their
 * values. Parse cuts the body at each "&" and each pair at its first "=", and only then lets
 * Decode undo the escapes, so an escaped "&" or "=" stays data. The first bad pair refuses the
 * whole body.
 */
#include "apps/tracker/form_fields.h"

#include <charconv>
#include <string>
#include <unordered_set>

namespace tracker {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Two characters must follow the "%": "%41" gives 4 * 16 + 1 = 65, the letter A, while "%4"
      // is refused.
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return true;
}

// Callers strip a minus sign first. "0" passes; "07" and an empty text do not.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return text.size() == 1 || text[0] != '0';
}

}  // namespace

std::optional<FormFields> FormFields::Parse(std::string_view body, std::string& error) {
  FormFields form;
  // Names seen so far, so that a large body of tiny fields stays linear. Messages never quote a
  // name or a value: a confused client may put anything there, its secret included.
  std::unordered_set<std::string> seen;
  std::size_t start = 0;
  // For "a=1" the only pass sets start to 4, past the size of 3, and the loop ends. An empty body
  // makes one pass over an empty pair and yields a form without fields.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) continue;  // tolerate "a=1&&b=2" and a trailing "&"
    const std::size_t equals = pair.find('=');
    std::string name;
    std::string value;
    // Without an "=", npos makes substr take the whole pair as the name, and the value stays
    // empty.
    if (!Decode(pair.substr(0, equals), name) ||
        (equals != std::string_view::npos && !Decode(pair.substr(equals + 1), value))) {
      error = "malformed percent escape in the form";
      return std::nullopt;
    }
    if (name.empty()) {
      error = "form field without a name";
      return std::nullopt;
    }
    // Decoded names are compared, so "a" and "%61" clash.
    if (!seen.insert(name).second) {
      error = "a field name appears more than once";
      return std::nullopt;
    }
    form.fields_.emplace_back(std::move(name), std::move(value));
  }
  return form;
}

// The pointer leads into this form's own storage, so it must not outlive the form.
const std::string* FormFields::Find(std::string_view name) const {
  for (const auto& [key, value] : fields_)
    if (key == name) return &value;
  return nullptr;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  if (!AllDigits(digits)) return std::nullopt;
  std::int64_t value = 0;
  // Parsed with its sign, so that -9223372036854775808 fits; a number out of range sets ec and
  // gives nullopt.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A dot needs digits on both sides: "-0.50" passes, while "1.", ".5" and "1e5" fail.
bool IsDecimal(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return AllDigits(text);
  const std::string_view fraction = text.substr(dot + 1);
  if (fraction.empty()) return false;
  for (const char c : fraction)
    if (c < '0' || c > '9') return false;
  return AllDigits(text.substr(0, dot));
}

bool IsBatchId(std::string_view text) {
  constexpr std::size_t kMaxLength = 64;
  if (text.empty() || text.size() > kMaxLength) return false;
  for (const char c : text) {
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace tracker
