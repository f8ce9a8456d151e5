/*
 * Converts timestamps, the argument's width choosing the unit: 1000 means 1000 seconds as a 32-bit
 * value but one second as a 64-bit one.
 */
#include "foundation/date_time_extensions.h"

namespace TovanUtils {

engine::DateTime DateTimeExtensions::FromUnixTimestamp(std::int32_t timestamp) {
  return timestamp <= 0 ? engine::DateTime::MinValue() : engine::DateTime::FromUnixSeconds(timestamp);
}

engine::DateTime DateTimeExtensions::FromUnixTimestamp(std::int64_t timestamp) {
  return timestamp <= 0 ? engine::DateTime::MinValue() : engine::DateTime::FromUnixMilliseconds(timestamp);
}

}  // namespace TovanUtils
