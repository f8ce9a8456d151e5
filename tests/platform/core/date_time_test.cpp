// DateTime: the calendar against known dates, Unix time, text in and out, saturating arithmetic
// and the process clock.

#include "platform/core/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "platform/core/clock.h"

namespace {

using engine::DateTime;
using engine::DayOfWeek;
using engine::TimeSpan;

// The two ends of the 64-bit range are fed in below as ticks, Unix seconds, Unix milliseconds and
// clock microseconds, where plain scaling or adding would overflow a signed integer.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Builds a date that the test takes to be valid. It uses EXPECT because ASSERT can't return from a
// function with a result; a refused date marks the test failed and yields MinValue, so the caller
// goes on without reading an empty optional.
DateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  const auto value = DateTime::TryMake(y, mo, d, h, mi, s, ms);
  EXPECT_TRUE(value.has_value()) << y << "-" << mo << "-" << d;
  return value.value_or(DateTime::MinValue());
}

TEST(DateTime, KnownDatesMatchTheirTicksAndUnixTimes) {
  // One moment in each of its forms. Ticks are 100 ns steps from the start of year 1 and Unix
  // seconds count from 1970, so unixSeconds is ticks / 10'000'000 - 62135596800: the 1970 row has
  // 621355968000000000 ticks, which gives 0.
  struct Case {
    int year, month, day, hour, minute, second;
    std::int64_t ticks;
    std::int64_t unixSeconds;
    DayOfWeek weekday;
    const char* text;
  };
  // Ticks, Unix times and weekdays worked out independently of this code.
  const Case cases[] = {
      {1, 1, 1, 0, 0, 0, 0, -62135596800, DayOfWeek::Monday, "01/01/0001 00:00:00"},
      {1900, 2, 28, 23, 59, 59, 599317055990000000, -2203891201, DayOfWeek::Wednesday, "02/28/1900 23:59:59"},
      // 1900 is not a leap year: the day after 28 February is 1 March.
      {1900, 3, 1, 0, 0, 0, 599317056000000000, -2203891200, DayOfWeek::Thursday, "03/01/1900 00:00:00"},
      {1970, 1, 1, 0, 0, 0, 621355968000000000, 0, DayOfWeek::Thursday, "01/01/1970 00:00:00"},
      {2000, 2, 29, 12, 0, 0, 630874224000000000, 951825600, DayOfWeek::Tuesday, "02/29/2000 12:00:00"},
      {2024, 2, 29, 0, 0, 0, 638447616000000000, 1709164800, DayOfWeek::Thursday, "02/29/2024 00:00:00"},
      {2024, 3, 1, 0, 0, 0, 638448480000000000, 1709251200, DayOfWeek::Friday, "03/01/2024 00:00:00"},
      {2026, 3, 7, 14, 5, 9, 639084891090000000, 1772892309, DayOfWeek::Saturday, "03/07/2026 14:05:09"},
      {9999, 12, 31, 23, 59, 59, 3155378975990000000, 253402300799, DayOfWeek::Friday, "12/31/9999 23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DateTime made = Make(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(made.Ticks(), c.ticks);
    EXPECT_EQ(made.ToUnixSeconds(), c.unixSeconds);
    // The rows hold whole seconds, so the millisecond form is exactly a thousand times the second
    // form, also for the negative times before 1970.
    EXPECT_EQ(made.ToUnixMilliseconds(), c.unixSeconds * 1000);
    EXPECT_EQ(DateTime::FromUnixSeconds(c.unixSeconds), made);
    EXPECT_EQ(DateTime::FromUnixMilliseconds(c.unixSeconds * 1000), made);

    // The fields are read from the table's ticks and not from `made`, so an error in TryMake can't
    // be hidden by the opposite error in the accessors.
    const DateTime fromTicks = DateTime::FromTicks(c.ticks);
    EXPECT_EQ(fromTicks.Year(), c.year);
    EXPECT_EQ(fromTicks.Month(), c.month);
    EXPECT_EQ(fromTicks.Day(), c.day);
    EXPECT_EQ(fromTicks.Hour(), c.hour);
    EXPECT_EQ(fromTicks.Minute(), c.minute);
    EXPECT_EQ(fromTicks.Second(), c.second);
    EXPECT_EQ(fromTicks.DayOfWeek(), c.weekday);
    EXPECT_EQ(fromTicks.ToString(), c.text);
  }
  EXPECT_EQ(DateTime::MinValue().Ticks(), 0);
  // The last value is the final row's 3155378975990000000 plus 9'999'999 ticks. One tick more
  // would be the start of year 10000.
  EXPECT_EQ(DateTime::MaxValue().Ticks(), 3155378975999999999);
  EXPECT_EQ(DateTime::MaxValue().Millisecond(), 999);
  EXPECT_EQ(DateTime::MaxValue().ToString(), "12/31/9999 23:59:59");
}

// Walks every day of the calendar next to a plain day counter, so any slip at a month, year,
// century or 400-year boundary shows up at the first day it happens.
TEST(DateTime, EveryDayFollowsTheDayBefore) {
  // The expected date is kept by hand and moved on one day per pass. Month lengths come from
  // DaysInMonth, so this walk also checks that DaysInMonth agrees with the tick conversions.
  int year = 1, month = 1, day = 1;
  int weekday = static_cast<int>(DayOfWeek::Monday);
  // Each pass starts at midnight, the last one at 9999-12-31. The step after it gives kMaxTicks +
  // 1, which still fits in 64 bits, so the loop ends without overflow.
  for (std::int64_t ticks = 0; ticks <= DateTime::kMaxTicks; ticks += TimeSpan::kTicksPerDay) {
    const DateTime d = DateTime::FromTicks(ticks);
    // ASSERT stops at the first wrong day; with EXPECT, one slip could repeat its message for
    // millions of later days.
    ASSERT_EQ(d.Year(), year) << "ticks " << ticks;
    ASSERT_EQ(d.Month(), month) << year << "-" << month << "-" << day;
    ASSERT_EQ(d.Day(), day) << year << "-" << month << "-" << day;
    ASSERT_EQ(static_cast<int>(d.DayOfWeek()), weekday) << year << "-" << month << "-" << day;
    // TryMake returns an optional, which equals a DateTime only if it holds one, so a refused date
    // fails here just as a wrong one does.
    ASSERT_EQ(DateTime::TryMake(year, month, day), d) << year << "-" << month << "-" << day;
    // The wrap needs DayOfWeek to number the days 0 to 6 in calendar order.
    weekday = (weekday + 1) % 7;
    // The length is looked up before the month moves on: on 2024-02-29 the day becomes 30, which
    // is over 29, so the counter goes to 1 March. Only a month past 12 then moves the year.
    if (++day > DateTime::DaysInMonth(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  // The step after 9999-12-31 rolls the counter over, so 10000 shows that the walk covered the
  // whole calendar. If kMaxTicks were a day short, the year would still be 9999.
  EXPECT_EQ(year, 10000);
}

// The years cover each branch of the Gregorian rule: 2000 divides by 400, 1900 by 100 but not 400,
// 2024 by 4 only, and 2023 by none of them.
TEST(DateTime, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(DateTime::IsLeapYear(2000));
  EXPECT_TRUE(DateTime::IsLeapYear(2024));
  EXPECT_FALSE(DateTime::IsLeapYear(1900));
  EXPECT_FALSE(DateTime::IsLeapYear(2023));
  EXPECT_EQ(DateTime::DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DateTime::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DateTime::DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DateTime::DaysInMonth(2023, 12), 31);
  // A month or year outside the calendar has length 0, so no day from 1 up can fit in it.
  EXPECT_EQ(DateTime::DaysInMonth(2023, 13), 0);
  EXPECT_EQ(DateTime::DaysInMonth(0, 1), 0);
}

// Each row breaks a single field and keeps the others valid, so a missing check on that field
// can't be covered by another one. Second 60 is refused too, which leaves no way to write a leap
// second.
TEST(DateTime, TryMakeRejectsOutOfRangeFields) {
  struct Case {
    int year, month, day, hour, minute, second, millisecond;
  };
  const Case cases[] = {
      {0, 1, 1, 0, 0, 0, 0},        {10000, 1, 1, 0, 0, 0, 0},  {2024, 0, 1, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0, 0},    {2024, 1, 0, 0, 0, 0, 0},   {2024, 1, 32, 0, 0, 0, 0},
      {2024, 4, 31, 0, 0, 0, 0},    {2023, 2, 29, 0, 0, 0, 0},  {1900, 2, 29, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0},    {2024, 1, 1, -1, 0, 0, 0},  {2024, 1, 1, 0, 60, 0, 0},
      {2024, 1, 1, 0, 0, 60, 0},    {2024, 1, 1, 0, 0, -1, 0},  {2024, 1, 1, 0, 0, 0, 1000},
      {2024, 1, 1, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    // The rows have no names, so the trace spells out the fields to tell which one was wrongly
    // accepted.
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute
                                    << ":" << c.second << "." << c.millisecond);
    EXPECT_FALSE(DateTime::TryMake(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond).has_value());
  }
}

// Going to a coarser unit takes the floor, not the nearest value and not the one closer to zero.
// After 1970 that simply drops the 123 ms; before 1970 it moves away from zero.
TEST(DateTime, MillisecondsAndUnixTimeBeforeTheEpochRoundDown) {
  const DateTime d = Make(2026, 3, 7, 14, 5, 9, 123);
  EXPECT_EQ(d.Millisecond(), 123);
  EXPECT_EQ(d.ToUnixMilliseconds(), 1772892309123);
  EXPECT_EQ(d.ToUnixSeconds(), 1772892309);
  EXPECT_EQ(DateTime::FromUnixMilliseconds(1772892309123), d);

  // A single tick before the epoch is -0.0000001 s. Cutting toward zero would give 0, the same
  // second as the epoch itself; the floor gives -1 in seconds and in milliseconds.
  const DateTime justBefore = DateTime::FromTicks(DateTime::kUnixEpochTicks - 1);
  EXPECT_EQ(justBefore.ToUnixSeconds(), -1);
  EXPECT_EQ(justBefore.ToUnixMilliseconds(), -1);
  // A millisecond is 10'000 ticks, so -1 lands at 23:59:59.999 on the last day of 1969, and the
  // text leaves out the fraction.
  EXPECT_EQ(DateTime::FromUnixMilliseconds(-1).Ticks(), DateTime::kUnixEpochTicks - 10'000);
  EXPECT_EQ(DateTime::FromUnixMilliseconds(-1).ToString(), "12/31/1969 23:59:59");
}

TEST(DateTime, UnixTimesOutsideTheCalendarSaturate) {
  // The rows sit on both sides of each limit. The last valid second is 253402300799, so
  // 253402300800 is the first to be clamped, while -62135596800 reaches MinValue exactly, without
  // clamping.
  struct Case {
    std::int64_t seconds;
    DateTime expected;
  };
  const Case cases[] = {
      {kInt64Max, DateTime::MaxValue()},
      {kInt64Min, DateTime::MinValue()},
      {253402300800, DateTime::MaxValue()},  // 10000-01-01
      {-62135596801, DateTime::MinValue()},  // a second before year 1
      {-62135596800, DateTime::MinValue()},  // exactly year 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(DateTime::FromUnixSeconds(c.seconds), c.expected);
  }
  // Milliseconds are scaled by 10'000 to get ticks, which would overflow at these inputs just as
  // seconds would. Raw ticks need no scaling but are clamped to 0 and kMaxTicks as well.
  EXPECT_EQ(DateTime::FromUnixMilliseconds(kInt64Max), DateTime::MaxValue());
  EXPECT_EQ(DateTime::FromUnixMilliseconds(kInt64Min), DateTime::MinValue());
  EXPECT_EQ(DateTime::FromTicks(-5), DateTime::MinValue());
  EXPECT_EQ(DateTime::FromTicks(kInt64Max), DateTime::MaxValue());
}

TEST(DateTime, ToStringParsesBackToTheSameSecond) {
  const DateTime values[] = {
      DateTime::MinValue(),       Make(1900, 3, 1),          Make(2000, 2, 29, 12, 0, 0),
      Make(2026, 3, 7, 14, 5, 9), Make(1999, 12, 31, 23, 59, 59),
  };
  for (const DateTime& value : values) {
    SCOPED_TRACE(value.ToString());
    // The parsed optional must hold a value equal to the original. That matters for MinValue,
    // which has to come back as a real result and not be taken for a failed parse.
    EXPECT_EQ(DateTime::TryParse(value.ToString()), value);
  }
  // The text has no fraction, so the round trip keeps whole seconds only.
  EXPECT_EQ(DateTime::TryParse(DateTime::MaxValue().ToString()), Make(9999, 12, 31, 23, 59, 59));
  // The 250 ms are missing from the text, so the date comes back at the whole second below.
  EXPECT_EQ(DateTime::TryParse(Make(2026, 3, 7, 14, 5, 9, 250).ToString()), Make(2026, 3, 7, 14, 5, 9));
}

TEST(DateTime, TryParseAcceptsTheGeneralAndIsoForms) {
  // Most rows are written as an offset from this moment, in ticks. Fraction digits count by their
  // place: .5 adds 5'000'000, .123 adds 1'230'000 and .0000001 adds 1. The row with hour 4 is ten
  // hours earlier than 14.
  const std::int64_t base = Make(2026, 3, 7, 14, 5, 9).Ticks();
  struct Case {
    const char* text;
    std::int64_t ticks;
  };
  const Case cases[] = {
      {"03/07/2026 14:05:09", base},
      {"3/7/2026 14:05:09", base},
      {"3/07/2026 14:05:09", base},
      {"03/07/2026 14:05:09.5", base + 5'000'000},
      {"03/07/2026 14:05:09.1234567", base + 1'234'567},
      {"3/7/2026 4:05:09", base - 10 * TimeSpan::kTicksPerHour},
      {"2026-03-07T14:05:09", base},
      {"2026-03-07T14:05:09Z", base},
      {"2026-03-07T14:05:09.123Z", base + 1'230'000},
      {"2026-03-07T14:05:09.0000001", base + 1},
      {"2026-03-07 14:05:09", base},
      {"2026-03-07", Make(2026, 3, 7).Ticks()},
      {"  2026-03-07T14:05:09Z\t", base},
      {"2024-02-29", Make(2024, 2, 29).Ticks()},
      {"0001-01-01T00:00:00", 0},
      {"9999-12-31T23:59:59.9999999", DateTime::kMaxTicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = DateTime::TryParse(c.text);
    // The next line reads through the optional, so an empty one has to end the test here.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Ticks(), c.ticks);
  }
}

// The forms are strict inside, though blanks around the text are accepted: a second space between
// date and time, a sign or leftover characters make it fail. Month 13 is refused rather than read
// as a day with the month second.
TEST(DateTime, TryParseRejectsEverythingElse) {
  const char* cases[] = {
      "",
      "   ",
      "garbage",
      "03/07/2026",                     // the general form needs a time
      "03/07/2026 14:05",               // and seconds
      "13/07/2026 14:05:09",            // month 13
      "02/29/2023 14:05:09",            // not a leap year
      "02/29/1900 00:00:00",            // nor is 1900
      "00/07/2026 14:05:09",
      "03/32/2026 14:05:09",
      "03/07/2026 24:00:00",
      "03/07/2026 14:60:09",
      "03/07/2026 14:05:60",
      "03/07/2026 14:5:09",             // minutes take two digits
      "003/07/2026 14:05:09",
      "03/07/26 14:05:09",              // two-digit year
      "03/07/2026 14:05:09 PM",
      "03/07/2026 14:05:09x",
      "03/07/2026  14:05:09",
      "03/07/2026 14:05:09.",           // a dot needs digits
      "03/07/2026 14:05:09.12345678",   // more digits than ticks hold
      "2026-03-07T14:05:09+02:00",      // offsets are not taken
      "2026-03-07T14:05:09ZZ",
      "2026-03-07Z",
      "2026-03-07T",
      "2026-03-07T14:05",
      "2026-3-7",
      "2026-13-01",
      "2026-02-30",
      "0000-01-01",
      "10000-01-01",
      "2026-03-07T14:05:09.",
      "2026-03-07x",
      "2026/03/07 14:05:09",
      "-2026-03-07",
      "+3/7/2026 14:05:09",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(DateTime::TryParse(text).has_value());
  }
  // A view that stops before the end of its buffer is read only up to its end.
  const std::string longer = "2026-03-07T14:05:09Z trailing";
  // The first 20 characters are exactly the text up to and including Z. A parser that looked for a
  // terminating null instead of the view's length would run into " trailing" and refuse it.
  EXPECT_EQ(DateTime::TryParse(std::string_view(longer).substr(0, 20)), Make(2026, 3, 7, 14, 5, 9));
}

// Amounts may be negative or fractional, and a carry runs through as many fields as it needs: one
// second before 2026 changes everything from the second up to the year.
TEST(DateTime, AddsFieldsAcrossCalendarBoundaries) {
  EXPECT_EQ(Make(2024, 2, 28).AddDays(1), Make(2024, 2, 29));
  EXPECT_EQ(Make(2023, 2, 28).AddDays(1), Make(2023, 3, 1));
  EXPECT_EQ(Make(2026, 1, 1).AddSeconds(-1), Make(2025, 12, 31, 23, 59, 59));
  EXPECT_EQ(Make(2026, 1, 1).AddHours(-0.5), Make(2025, 12, 31, 23, 30, 0));
  EXPECT_EQ(Make(2026, 1, 1).AddMinutes(90), Make(2026, 1, 1, 1, 30, 0));
  EXPECT_EQ(Make(2026, 1, 1).AddMilliseconds(1500), Make(2026, 1, 1, 0, 0, 1, 500));
  // Fractions are rounded to the nearest tick rather than cut.
  EXPECT_EQ(Make(2026, 1, 1).AddSeconds(1.5).Ticks() - Make(2026, 1, 1).Ticks(), 15'000'000);
  // 0.00006 ms is 0.6 of a tick, so rounding gives 1 where cutting would give 0.
  EXPECT_EQ(Make(2026, 1, 1).AddMilliseconds(0.00006).Ticks() - Make(2026, 1, 1).Ticks(), 1);
  EXPECT_EQ(Make(2026, 1, 1).AddTicks(-1).ToString(), "12/31/2025 23:59:59");
}

// Results past either end stop at that end. For int64 extremes the limit has to be applied without
// first forming the overflowing sum. Some rows fit in 64 bits and still leave the calendar: 9000
// years of hours is about 2.84e18 ticks, which added to 2026 passes kMaxTicks. Infinity goes to
// the end of its sign, and NaN changes nothing.
TEST(DateTime, ArithmeticSaturatesAtBothEnds) {
  const double inf = std::numeric_limits<double>::infinity();
  const DateTime mid = Make(2026, 3, 7);
  // The results are computed while the table is built, so the trace in the loop labels only the
  // comparisons.
  struct Case {
    const char* what;
    DateTime result;
    DateTime expected;
  };
  const Case cases[] = {
      {"max + 1 tick", DateTime::MaxValue().AddTicks(1), DateTime::MaxValue()},
      {"min - 1 tick", DateTime::MinValue().AddTicks(-1), DateTime::MinValue()},
      {"mid + int64 max ticks", mid.AddTicks(kInt64Max), DateTime::MaxValue()},
      {"mid + int64 min ticks", mid.AddTicks(kInt64Min), DateTime::MinValue()},
      {"max + int64 min ticks", DateTime::MaxValue().AddTicks(kInt64Min), DateTime::MinValue()},
      {"min + int64 max ticks", DateTime::MinValue().AddTicks(kInt64Max), DateTime::MaxValue()},
      {"max - its own ticks", DateTime::MaxValue().AddTicks(-DateTime::kMaxTicks), DateTime::MinValue()},
      {"max + 1 ms", DateTime::MaxValue().AddMilliseconds(1), DateTime::MaxValue()},
      {"min - 1 s", DateTime::MinValue().AddSeconds(-1), DateTime::MinValue()},
      {"mid + 1e300 s", mid.AddSeconds(1e300), DateTime::MaxValue()},
      {"mid - 1e300 s", mid.AddSeconds(-1e300), DateTime::MinValue()},
      {"mid + 1e12 days", mid.AddDays(1e12), DateTime::MaxValue()},
      {"mid - 1e12 days", mid.AddDays(-1e12), DateTime::MinValue()},
      {"mid + 9000 years of hours", mid.AddHours(9000.0 * 365 * 24), DateTime::MaxValue()},
      {"mid - 3000 years of minutes", mid.AddMinutes(-3000.0 * 365 * 24 * 60), DateTime::MinValue()},
      {"mid + inf days", mid.AddDays(inf), DateTime::MaxValue()},
      {"mid - inf ms", mid.AddMilliseconds(-inf), DateTime::MinValue()},
      {"mid + NaN s", mid.AddSeconds(std::nan("")), mid},
      {"max - 1 tick", DateTime::MaxValue().AddTicks(-1), DateTime::FromTicks(DateTime::kMaxTicks - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST(DateTime, DifferencesAndOrder) {
  const DateTime start = Make(2026, 3, 7, 12, 0, 0);
  const DateTime end = start.AddHours(36).AddMilliseconds(250);
  // The difference is signed: end - start is positive here, and the reverse is its exact negative.
  const TimeSpan span = end - start;
  EXPECT_EQ(span.ticks, 36 * TimeSpan::kTicksPerHour + 2'500'000);
  EXPECT_DOUBLE_EQ(span.TotalMilliseconds(), 36 * 3600 * 1000.0 + 250);
  // Each Total gives the whole span in one unit, not the part left over from larger units:
  // TotalHours is a little over 36, not 12. The values are fractional, so they are compared as
  // doubles with a small tolerance.
  EXPECT_DOUBLE_EQ(span.TotalSeconds(), 36 * 3600 + 0.25);
  EXPECT_DOUBLE_EQ(span.TotalMinutes(), (36 * 3600 + 0.25) / 60);
  EXPECT_DOUBLE_EQ(span.TotalHours(), (36 * 3600 + 0.25) / 3600);
  EXPECT_DOUBLE_EQ(span.TotalDays(), (36 * 3600 + 0.25) / 86400);
  EXPECT_EQ((start - end).ticks, -span.ticks);
  EXPECT_LT(start - end, span);
  // The widest possible difference is about 3.16e18 ticks, well inside 64 bits, so subtracting two
  // dates needs no clamping.
  EXPECT_EQ((DateTime::MaxValue() - DateTime::MinValue()).ticks, DateTime::kMaxTicks);
  EXPECT_EQ((DateTime::MinValue() - DateTime::MaxValue()).ticks, -DateTime::kMaxTicks);

  EXPECT_LT(start, end);
  EXPECT_GT(end, start);
  EXPECT_LE(start, start);
  // Equality goes down to the tick, although these two dates print the same text.
  EXPECT_NE(start, start.AddTicks(1));
  EXPECT_EQ(start, Make(2026, 3, 7, 12, 0, 0));
  EXPECT_LT(DateTime::MinValue(), DateTime::MaxValue());
  EXPECT_EQ(DateTime(), DateTime::MinValue());
}

TEST(DateTime, UtcNowFollowsTheProcessClock) {
  const DateTime set = Make(2026, 3, 7, 14, 5, 9);
  // The clock counts microseconds, each worth 10 ticks, so the extra 123'456 shows up as 1'234'560
  // ticks. It is declared before `scoped`, so it is destroyed after it.
  engine::ManualClock clock(set.ToUnixSeconds() * 1'000'000 + 123'456);
  engine::ScopedProcessClock scoped(clock);
  EXPECT_EQ(DateTime::UtcNow().Ticks(), set.Ticks() + 1'234'560);
  // Advance takes seconds, so 1.5 adds 15'000'000 ticks to the reading.
  clock.Advance(1.5);
  EXPECT_EQ(DateTime::UtcNow().Ticks(), set.Ticks() + 1'234'560 + 15'000'000);
  clock.SetUnixMicroseconds(0);
  EXPECT_EQ(DateTime::UtcNow(), DateTime::FromUnixSeconds(0));
  // Turning this many microseconds into ticks would overflow, so UtcNow has to saturate as the
  // Unix conversions do. The last case is one microsecond before year 1.
  clock.SetUnixMicroseconds(kInt64Max);
  EXPECT_EQ(DateTime::UtcNow(), DateTime::MaxValue());
  clock.SetUnixMicroseconds(-62135596800LL * 1'000'000 - 1);
  EXPECT_EQ(DateTime::UtcNow(), DateTime::MinValue());
}

// The stream gets the same text as ToString. GoogleTest also prints values through this operator
// when a comparison fails.
TEST(DateTime, StreamsItsText) {
  std::ostringstream out;
  out << Make(2026, 3, 7, 14, 5, 9);
  EXPECT_EQ(out.str(), "03/07/2026 14:05:09");
}

}  // namespace
