#include "screens/kilo_formatter.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

// A magnitude written in decimal digits, with a dot between groups of three when `grouped`.
std::string Digits(std::uint64_t value, bool grouped) {
  std::string reversed;
  int inGroup = 0;
  do {
    if (grouped && inGroup == 3) {
      reversed.push_back('.');
      inGroup = 0;
    }
    reversed.push_back(static_cast<char>('0' + value % 10));
    value /= 10;
    ++inGroup;
  } while (value != 0);
  return {reversed.rbegin(), reversed.rend()};
}

struct Unit {
  std::uint64_t below;    // the first magnitude too large for this unit
  std::uint64_t divisor;  // one of this unit
  char suffix;
};

// Sizes as unsigned magnitudes, so that the most negative numbers need no negation that overflows.
std::string FormatMagnitude(std::uint64_t magnitude) {
  if (magnitude < 10'000) return Digits(magnitude, true);
  static constexpr std::array<Unit, 3> kUnits = {
      Unit{1'000'000, 1'000, 'K'}, Unit{1'000'000'000, 1'000'000, 'M'}, Unit{1'000'000'000'000, 1'000'000'000, 'B'}};
  Unit unit{0, 1'000'000'000'000, 'T'};
  for (const Unit& u : kUnits) {
    if (magnitude < u.below) {
      unit = u;
      break;
    }
  }
  // Tenths of the unit, cut: exact in integers, so 12399 is 12.3K and never 12.4K.
  const std::uint64_t tenths = magnitude / (unit.divisor / 10);
  std::string out = Digits(tenths / 10, false);
  if (tenths % 10 != 0) {
    out.push_back('.');
    out.push_back(static_cast<char>('0' + tenths % 10));
  }
  out.push_back(unit.suffix);
  return out;
}

}  // namespace

// Every int lies below the trillions, where the two sets of thresholds agree.
std::string KiloFormatter::KiloFormat(int num) { return KiloFormat(static_cast<std::int64_t>(num)); }

std::string KiloFormatter::KiloFormat(std::int64_t num) {
  if (num >= 0) return FormatMagnitude(static_cast<std::uint64_t>(num));
  const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(num);
  return "-" + FormatMagnitude(magnitude);
}
