#pragma once
// KiloFormatter: coin amounts in a few characters. From ten thousand on a number is cut (never
// rounded up) to one decimal of thousands, millions, billions or trillions ("12.3K", "2B");
// below that it is written whole with its thousands grouped by dots ("9.999"). Negative numbers
// take a minus in front of the format of their size.
//
// The result is the same on every device: it never reads the process locale.

#include <cstdint>
#include <string>

class KiloFormatter {
 public:
  [[nodiscard]] static std::string KiloFormat(int num);
  // The same rules; 64-bit amounts also reach the trillions ("T").
  [[nodiscard]] static std::string KiloFormat(std::int64_t num);
};
