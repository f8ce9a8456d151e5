// Unix timestamps to date-times, and the device facts the SDK reports.

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/date_time_extensions.h"
#include "foundation/device_utility.h"
#include "platform/device/system_info.h"

namespace {

using engine::DateTime;
using TovanUtils::DateTimeExtensions;

// A stamp of zero or below gives DateTime::MinValue() in both widths, so the epoch itself has no
// date-time of its own. The smallest positive stamp already counts from 1970: 1 is one second past
// midnight in seconds and one millisecond past it in milliseconds.
TEST(DateTimeExtensions, TimestampsOfBothWidths) {
  struct Case {
    std::int64_t stamp;
    bool milliseconds;
    DateTime expected;
  };
  const Case cases[] = {
      {0, false, DateTime::MinValue()},
      {0, true, DateTime::MinValue()},
      {-1, false, DateTime::MinValue()},
      {-1, true, DateTime::MinValue()},
      {1, false, *DateTime::TryMake(1970, 1, 1, 0, 0, 1)},
      {1, true, *DateTime::TryMake(1970, 1, 1, 0, 0, 0, 1)},
      {2147483647, false, *DateTime::TryMake(2038, 1, 19, 3, 14, 7)},
      {1767225600123LL, true, *DateTime::TryMake(2026, 1, 1, 0, 0, 0, 123)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stamp << (c.milliseconds ? " ms" : " s"));
    // The argument's type picks the overload: 64 bits are read as milliseconds, 32 bits as
    // seconds. Without the cast a seconds row such as 2147483647 would be taken as milliseconds
    // and land in January 1970.
    const DateTime got = c.milliseconds ? DateTimeExtensions::FromUnixTimestamp(c.stamp)
                                        : DateTimeExtensions::FromUnixTimestamp(static_cast<std::int32_t>(c.stamp));
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(std::int32_t{-2147483647 - 1}), DateTime::MinValue());
}

TEST(DeviceUtility, ReportsThePlatformsFacts) {
  EXPECT_EQ(TovanUtils::DeviceUtility::GetDeviceOs(), engine::SystemInfo::operatingSystem());
  EXPECT_EQ(TovanUtils::DeviceUtility::GetDeviceModel(), engine::SystemInfo::deviceModel());
  // The id has no known value to compare with, so only its length and its being the same on a
  // second read are checked.
  const std::string id = TovanUtils::DeviceUtility::GetDeviceUniqueId();
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id, TovanUtils::DeviceUtility::GetDeviceUniqueId());
  EXPECT_FALSE(TovanUtils::DeviceUtility::GetDeviceOs().empty());
}

}  // namespace
