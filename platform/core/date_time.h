#pragma once
// DateTime: a calendar date and time in UTC, for cooldowns, server time and stored dates.
// It counts ticks of 100 ns since 0001-01-01 00:00:00 on the proleptic Gregorian calendar and
// covers years 1 to 9999. Arithmetic saturates at MinValue/MaxValue: a game that adds a huge
// cooldown gets the far end of the calendar, never a wrapped date in the past.

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace engine {

// A length of time in 100 ns ticks; negative when the end came before the start.
struct TimeSpan {
  static constexpr std::int64_t kTicksPerMillisecond = 10'000;
  static constexpr std::int64_t kTicksPerSecond = 1'000 * kTicksPerMillisecond;
  static constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
  static constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
  static constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;

  std::int64_t ticks = 0;

  [[nodiscard]] double TotalMilliseconds() const { return static_cast<double>(ticks) / kTicksPerMillisecond; }
  [[nodiscard]] double TotalSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }
  [[nodiscard]] double TotalMinutes() const { return static_cast<double>(ticks) / kTicksPerMinute; }
  [[nodiscard]] double TotalHours() const { return static_cast<double>(ticks) / kTicksPerHour; }
  [[nodiscard]] double TotalDays() const { return static_cast<double>(ticks) / kTicksPerDay; }

  friend auto operator<=>(const TimeSpan&, const TimeSpan&) = default;
};

enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class DateTime {
 public:
  static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
  static constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01 00:00:00

  // MinValue.
  constexpr DateTime() = default;

  [[nodiscard]] static constexpr DateTime MinValue() { return DateTime(); }
  [[nodiscard]] static constexpr DateTime MaxValue() { return FromTicks(kMaxTicks); }
  // Ticks outside [0, kMaxTicks] are clamped to the nearer end.
  [[nodiscard]] static constexpr DateTime FromTicks(std::int64_t ticks) {
    DateTime d;
    d.ticks_ = ticks < 0 ? 0 : (ticks > kMaxTicks ? kMaxTicks : ticks);
    return d;
  }

  // The process clock's wall-clock time, so tests control it with a ManualClock.
  [[nodiscard]] static DateTime UtcNow();

  // Out-of-range Unix times saturate to MinValue/MaxValue.
  [[nodiscard]] static DateTime FromUnixSeconds(std::int64_t seconds);
  [[nodiscard]] static DateTime FromUnixMilliseconds(std::int64_t milliseconds);
  // Rounded down (towards the past), so a time before 1970 never reads as a later second.
  [[nodiscard]] std::int64_t ToUnixSeconds() const;
  [[nodiscard]] std::int64_t ToUnixMilliseconds() const;

  // A date-time from calendar fields, or nullopt when any field is out of range
  // (year 1-9999, month 1-12, day within the month, hour 0-23, minute and second 0-59,
  // millisecond 0-999).
  [[nodiscard]] static std::optional<DateTime> TryMake(int year, int month, int day, int hour = 0, int minute = 0,
                                                       int second = 0, int millisecond = 0);

  [[nodiscard]] static bool IsLeapYear(int year);
  // 0 when the year or month is out of range.
  [[nodiscard]] static int DaysInMonth(int year, int month);

  [[nodiscard]] std::int64_t Ticks() const { return ticks_; }
  [[nodiscard]] int Year() const;
  [[nodiscard]] int Month() const;
  [[nodiscard]] int Day() const;
  [[nodiscard]] int Hour() const;
  [[nodiscard]] int Minute() const;
  [[nodiscard]] int Second() const;
  [[nodiscard]] int Millisecond() const;
  [[nodiscard]] engine::DayOfWeek DayOfWeek() const;

  // Fractional amounts are rounded to the nearest tick. Results saturate at MinValue/MaxValue;
  // a not-a-number amount leaves the value unchanged.
  [[nodiscard]] DateTime AddTicks(std::int64_t ticks) const;
  [[nodiscard]] DateTime AddMilliseconds(double milliseconds) const;
  [[nodiscard]] DateTime AddSeconds(double seconds) const;
  [[nodiscard]] DateTime AddMinutes(double minutes) const;
  [[nodiscard]] DateTime AddHours(double hours) const;
  [[nodiscard]] DateTime AddDays(double days) const;

  // "MM/dd/yyyy HH:mm:ss", e.g. "03/07/2026 14:05:09". Fractions of a second are not written.
  [[nodiscard]] std::string ToString() const;

  // Accepts, after trimming surrounding spaces and tabs:
  //   "M/d/yyyy H:mm:ss[.f]"               the ToString form; month, day, hour with 1 or 2 digits
  //   "yyyy-MM-ddTHH:mm:ss[.f][Z]"         ISO 8601, T or a space between date and time
  //   "yyyy-MM-dd"                         midnight
  // where [.f] is 1 to 7 digits of fraction. Values are UTC. Anything else, including
  // out-of-range fields, UTC offsets and trailing text, gives nullopt.
  [[nodiscard]] static std::optional<DateTime> TryParse(std::string_view text);

  friend auto operator<=>(const DateTime&, const DateTime&) = default;
  friend TimeSpan operator-(const DateTime& end, const DateTime& start) { return TimeSpan{end.ticks_ - start.ticks_}; }

 private:
  // Adds a tick count given as a double, saturating; the double may be far out of range.
  [[nodiscard]] DateTime AddScaled(double amount, std::int64_t ticksPerUnit) const;

  std::int64_t ticks_ = 0;
};

std::ostream& operator<<(std::ostream& out, const DateTime& value);

}  // namespace engine
