#pragma once

#include <cstdint>

namespace TovanLog {

// Message levels, spaced so that thresholds compare numerically: a logger prints a message of
// level L only when its threshold is at most L.
enum class DebugLevels : std::int32_t {
  None = 0,
  Debug = 5,
  Info = 10,
  Warning = 20,
  Exception = 30,
  Error = 40,
  Special = 50,
};

}  // namespace TovanLog
