/*
 * Converts dates to and from the long English form used for stored dates. Reading trims the text
 * and tries the long form first; whatever that refuses goes to the platform's own parser, so the
 * strict checks here only decide which reader applies.
 */
#include "gm/date_text.h"

#include <array>
#include <cctype>
#include <charconv>

#include "gm/value_text.h"

namespace TovanGM {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};

// The casts to unsigned char are needed: std::tolower is undefined for a negative char, which a
// non-ASCII byte can be.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The digit cap keeps the value far inside int range. Checking the end pointer refuses trailing
// characters, so "1x" is no number.
std::optional<int> Whole(std::string_view text, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "17 December 2025": day, month name (full, any letter case), four-digit year.
std::optional<engine::DateTime> ParseLongDate(std::string_view text) {
  const std::size_t first = text.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto day = Whole(text.substr(0, first), 2);
  const std::string_view monthName = text.substr(first + 1, second - first - 1);
  const auto year = Whole(text.substr(second + 1), 4);
  // Whole accepts shorter years, so the length is checked too: "7 May 25" stops here.
  if (!day || !year || text.size() - second - 1 != 4) return std::nullopt;
  for (std::size_t m = 0; m < kMonths.size(); ++m)
    if (EqualsNoCase(monthName, kMonths[m])) return engine::DateTime::TryMake(*year, static_cast<int>(m) + 1, *day);
  return std::nullopt;
}

}  // namespace

std::string FormatLongDate(const engine::DateTime& date) {
  // Year 987 becomes "0987", because ParseLongDate takes only four-character years.
  std::string year = std::to_string(date.Year());
  while (year.size() < 4) year.insert(year.begin(), '0');
  return std::to_string(date.Day()) + " " + std::string(kMonths[static_cast<std::size_t>(date.Month() - 1)]) + " " + year;
}

std::optional<engine::DateTime> ParseDateText(std::string_view text) {
  text = Trim(text);
  if (auto longDate = ParseLongDate(text)) return longDate;
  return engine::DateTime::TryParse(text);
}

}  // namespace TovanGM
