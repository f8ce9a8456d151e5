#pragma once
// DateTimeExtensions: Unix timestamps to UTC date-times. Zero and negative stamps give the
// minimum date-time.

#include <cstdint>

#include "platform/core/date_time.h"

namespace TovanUtils {

class DateTimeExtensions {
 public:
  // Seconds since 1970-01-01 00:00:00 UTC.
  [[nodiscard]] static engine::DateTime FromUnixTimestamp(std::int32_t timestamp);
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  [[nodiscard]] static engine::DateTime FromUnixTimestamp(std::int64_t timestamp);
};

}  // namespace TovanUtils
