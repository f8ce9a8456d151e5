/*
 * Turns JSON values and numbers into text and reads numbers and booleans back, without consulting
 * the locale. ValueText picks the form by JSON type and hands floating-point values to General,
 * which rearranges the digits that std::to_chars gives. The TryParse functions trim their input
 * and return nullopt unless the whole remaining text is a value in range. AppendJsonString
 * measures its output in one pass and fills it in a second from a table built at compile time.
 */
#include "gm/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace TovanGM {

// The result views the caller's characters and must not outlive them; text of white space alone
// becomes empty.
std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

template <class Int>
std::optional<Int> ParseInteger(std::string_view text) {
  text = Trim(text);
  // from_chars accepts a minus but no plus, so a plus is removed first; "+-5" is refused because
  // the rest would otherwise read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  Int value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, as in "12a"; a number too large for Int, such as
  // 2147483648 for 32 bits, shows up as an error in ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

template <class Real>
std::optional<Real> ParseReal(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  // Only plain decimal and exponent forms: no hexadecimal floats, no "inf" or "nan" words.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return std::nullopt;
  Real value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // A second point, as in "1.2.3", passes the character filter but leaves end short of the text;
  // 1e999 sets ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Writes the shortest round-trip digits of a finite value in the general layout.
template <class Real>
std::string General(Real value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Also catches negative zero, which compares equal to zero, so "-0" is not written.
  if (value == 0) return "0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // sci is "[-]d[.ddd]e[+-]xx"
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  // from_chars refuses a plus, so it is skipped, while a minus is left for it to read: "e+03"
  // gives 3, "e-04" gives -4.
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    // Exponents have at least two digits: 1.5e-6 becomes "1.5E-06".
    if (magnitude < 10) out += "0";
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    // 0.00012 has digits "12" and exponent -4, so three zeros follow the point.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    // 1200 has digits "12" and exponent 3: four integer digits, so two zeros are appended. 1234.5
    // has digits "12345" and is split after the fourth.
    const auto intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return out;
}

}  // namespace

std::string ValueText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    // Read as unsigned because values above the signed 64-bit maximum would not survive a
    // conversion to int64.
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      const double d = value.get<double>();
      return General(d);
    }
    case nlohmann::json::value_t::null:
      return "";
    default:
      return value.dump();
  }
}

std::string FormatGeneral(double value) { return General(value); }
// Kept apart from double: 0.1f gives "0.1", but widened first it would give "0.10000000149011612".
std::string FormatGeneral(float value) { return General(value); }

std::optional<std::int32_t> TryParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }
std::optional<std::int64_t> TryParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }
std::optional<float> TryParseFloat(std::string_view text) { return ParseReal<float>(text); }
std::optional<double> TryParseDouble(std::string_view text) { return ParseReal<double>(text); }

std::optional<bool> TryParseBool(std::string_view text) {
  text = Trim(text);
  const auto equalsIgnoringCase = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      if (x != b[i]) return false;
    }
    return true;
  };
  if (equalsIgnoringCase(text, "true")) return true;
  if (equalsIgnoringCase(text, "false")) return false;
  return std::nullopt;
}

namespace {

// What each ASCII byte becomes inside a JSON string, as the JSON writer writes it: itself, a
// two-byte escape or \u00XX. Width 0 marks the bytes above ASCII, which go to the writer.
struct JsonEscapes {
  unsigned char width[256];
  // Bytes past the width stay zero; AppendJsonString copies all eight and advances by the width
  // alone.
  char code[256][8];
  constexpr JsonEscapes() : width{}, code{} {
    constexpr char kHex[] = "0123456789abcdef";
    for (int c = 0; c < 256; ++c) {
      char* out = code[c];
      if (c >= 0x80) {
        width[c] = 0;
      } else if (c == '"' || c == '\\') {
        width[c] = 2;
        out[0] = '\\';
        out[1] = static_cast<char>(c);
      } else if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
        width[c] = 2;
        out[0] = '\\';
        out[1] = c == '\b' ? 'b' : c == '\f' ? 'f' : c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
      } else if (c < 0x20) {
        width[c] = 6;
        out[0] = '\\';
        out[1] = 'u';
        out[2] = '0';
        out[3] = '0';
        out[4] = kHex[c >> 4];
        out[5] = kHex[c & 0x0F];
      } else {
        width[c] = 1;
        out[0] = static_cast<char>(c);
      }
    }
  }
};
constexpr JsonEscapes kJsonEscapes;

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  // ASCII (a session's impressions held as JSON text, hundreds of kilobytes of quotes): one pass
  // sizes the output, one writes it through a table, every byte a fixed 8-byte store of which
  // the table's width counts. Other bytes go through the writer, which checks the UTF-8 and
  // replaces what is broken.
  std::size_t size = 2;
  bool ascii = true;
  for (const char ch : text) {
    const unsigned char width = kJsonEscapes.width[static_cast<unsigned char>(ch)];
    size += width;
    ascii = ascii && width != 0;
  }
  if (!ascii) {
    // dump adds the quotes itself; its default strict handler would throw on broken UTF-8 instead
    // of replacing it.
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  // An ASCII byte counts at least one, so the sums match only if no byte needs an escape; for a"b
  // the size is 1+2+1+2 = 6 against 5.
  if (size == text.size() + 2) {  // nothing to escape
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  const std::size_t start = out.size();
  // Room for the last store's spare bytes, cut off again below.
  out.resize(start + size + 8);
  char* p = out.data() + start;
  *p++ = '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // A store can run past its own width and the next one overwrites the excess, so the closing
    // quote has to be written last.
    std::memcpy(p, kJsonEscapes.code[c], 8);
    p += kJsonEscapes.width[c];
  }
  *p++ = '"';
  out.resize(start + size);
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1;
  // An exact half: 2.5 has floor 2 and gives 2, 3.5 has floor 3 and gives 4, -2.5 has floor -3 and
  // gives -2.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace TovanGM
