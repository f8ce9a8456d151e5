/*
 * Holds a date-time as a count of ticks since 0001-01-01 and converts it to and from calendar
 * fields, Unix time and text. Both parsers read through a Cursor and pass their fields to
 * MakeFromFields, which checks them before any arithmetic. Going the other way, the date getters
 * and ToString split the day count with CivilFromDays. Additions and Unix conversions that would
 * leave the calendar stop at its first or last value instead of overflowing.
 */
#include "platform/core/date_time.h"

#include <cmath>
#include <cstdio>

#include "platform/core/clock.h"

namespace engine {
namespace {

// Cycle lengths with their leap days: 1461 is 4 * 365 + 1; 36524 is 25 * 1461 - 1, as a century
// year is usually not leap; 146097 is 4 * 36524 + 1, for the year divisible by 400.
constexpr std::int64_t kDaysPer400Years = 146'097;
constexpr std::int64_t kDaysPer100Years = 36'524;
constexpr std::int64_t kDaysPer4Years = 1'461;
constexpr std::int64_t kTicksPerMicrosecond = 10;
// Larger than any distance between two representable date-times, and still far from the int64
// limits, so a double amount beyond it can be saturated without converting it.
constexpr double kBeyondAnyDelta = 4e18;

// The row is chosen by leap year. The thirteenth entry is the length of the year, which lets
// DaysInMonth subtract neighbours for December too.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

struct CivilDate {
  int year;
  int month;
  int day;
};

// Days since 0001-01-01 of a valid date.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Leap days are counted over the full years before this one. For 2024-03-01, y is 2023: 738395 +
  // 505 - 20 + 5 gives 738885, and the 60 days before March make it 738945.
  const std::int64_t y = year - 1;
  const int leap = DateTime::IsLeapYear(year) ? 1 : 0;
  return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[leap][month - 1] + day - 1;
}

// Undoes DaysFromCivil by taking off the largest cycles first. 738945 holds 5 cycles of 400 years,
// leaving 8460; no century; 5 cycles of four years, leaving 1155; and 3 years, leaving 60. That is
// year 2000 + 20 + 3 + 1, and day 60 of a leap year is March 1.
CivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t y400 = days / kDaysPer400Years;
  days -= y400 * kDaysPer400Years;
  std::int64_t y100 = days / kDaysPer100Years;
  // Day 146096 divides to 4. Held at 3, it ends up as 0400-12-31 rather than in a fifth century.
  if (y100 == 4) y100 = 3;  // the last day of a 400-year cycle is the leap day of its fourth century
  days -= y100 * kDaysPer100Years;
  const std::int64_t y4 = days / kDaysPer4Years;
  days -= y4 * kDaysPer4Years;
  std::int64_t y1 = days / 365;
  if (y1 == 4) y1 = 3;  // likewise the last day of a 4-year cycle
  days -= y1 * 365;
  const int year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  const int* before = kDaysBeforeMonth[DateTime::IsLeapYear(year) ? 1 : 0];
  // The search ends by December, because the days left are fewer than the year's length in the
  // last entry.
  int month = 1;
  while (days >= before[month]) ++month;
  return {year, month, static_cast<int>(days - before[month - 1]) + 1};
}

std::optional<DateTime> MakeFromFields(int year, int month, int day, int hour, int minute, int second,
                                       std::int64_t fractionTicks) {
  // Year and month are checked first, since DaysFromCivil uses the month as a table index.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > DateTime::DaysInMonth(year, month)) return std::nullopt;
  // A leap second written as 60 is refused.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
  if (fractionTicks < 0 || fractionTicks >= TimeSpan::kTicksPerSecond) return std::nullopt;
  const std::int64_t ticks = DaysFromCivil(year, month, day) * TimeSpan::kTicksPerDay +
                             hour * TimeSpan::kTicksPerHour + minute * TimeSpan::kTicksPerMinute +
                             second * TimeSpan::kTicksPerSecond + fractionTicks;
  return DateTime::FromTicks(ticks);
}

// Reads fixed-shape fields off the front of a text; every read fails once one has failed.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  bool Expect(char c) {
    // A mismatch leaves the position alone, so ParseIso can try a space where it found no T.
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }

  // Between minDigits and maxDigits decimal digits, and no more digits after them.
  bool Number(int minDigits, int maxDigits, int& value) {
    int count = 0;
    value = 0;
    while (count < maxDigits && pos_ < text_.size() && IsDigit(text_[pos_])) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++count;
    }
    // With a limit of 2, "123" reads 12 and then fails on the 3 instead of leaving it for the next
    // field.
    return count >= minDigits && !(pos_ < text_.size() && IsDigit(text_[pos_]));
  }

  // An optional "." and 1 to 7 digits, as ticks.
  bool Fraction(std::int64_t& ticks) {
    ticks = 0;
    // No point means no fraction, which is a success with 0 ticks; a point without digits fails
    // below.
    if (!Expect('.')) return true;
    int count = 0;
    std::int64_t scale = TimeSpan::kTicksPerSecond;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      if (++count > 7) return false;
      // Each digit is worth a tenth of the one before: ".25" adds 2000000 and then 500000 ticks.
      // An eighth digit is refused, not rounded.
      scale /= 10;
      ticks += (text_[pos_] - '0') * scale;
      ++pos_;
    }
    return count > 0;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string_view Trim(std::string_view text) {
  // Line breaks are not trimmed, so a text ending in one fails to parse.
  const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// "yyyy-MM-dd", optionally followed by "THH:mm:ss[.f][Z]" or " HH:mm:ss[.f][Z]".
std::optional<DateTime> ParseIso(std::string_view text) {
  Cursor in(text);
  int year, month, day, hour = 0, minute = 0, second = 0;
  std::int64_t fraction = 0;
  if (!in.Number(4, 4, year) || !in.Expect('-') || !in.Number(2, 2, month) || !in.Expect('-') ||
      !in.Number(2, 2, day)) {
    return std::nullopt;
  }
  // A date alone is midnight, from the zeros set above.
  if (!in.AtEnd()) {
    if (!in.Expect('T') && !in.Expect(' ')) return std::nullopt;
    if (!in.Number(2, 2, hour) || !in.Expect(':') || !in.Number(2, 2, minute) || !in.Expect(':') ||
        !in.Number(2, 2, second) || !in.Fraction(fraction)) {
      return std::nullopt;
    }
    // The result is ignored because the Z is optional. An offset such as "+02:00" stays unread and
    // fails the end check.
    in.Expect('Z');
  }
  if (!in.AtEnd()) return std::nullopt;
  return MakeFromFields(year, month, day, hour, minute, second, fraction);
}

// "M/d/yyyy H:mm:ss[.f]".
std::optional<DateTime> ParseGeneral(std::string_view text) {
  Cursor in(text);
  int year, month, day, hour, minute, second;
  std::int64_t fraction = 0;
  // The month comes first, so "3/4/2024 5:06:07" is March 4. Unlike in the ISO form, the time is
  // required.
  if (!in.Number(1, 2, month) || !in.Expect('/') || !in.Number(1, 2, day) || !in.Expect('/') ||
      !in.Number(4, 4, year) || !in.Expect(' ') || !in.Number(1, 2, hour) || !in.Expect(':') ||
      !in.Number(2, 2, minute) || !in.Expect(':') || !in.Number(2, 2, second) || !in.Fraction(fraction) ||
      !in.AtEnd()) {
    return std::nullopt;
  }
  return MakeFromFields(year, month, day, hour, minute, second, fraction);
}

// `units` of `ticksPerUnit` after `originTicks`, saturated to the calendar.
DateTime FromUnits(std::int64_t originTicks, std::int64_t units, std::int64_t ticksPerUnit) {
  // Bounds worked out in units first, so the multiplication cannot overflow.
  if (units > (DateTime::kMaxTicks - originTicks) / ticksPerUnit) return DateTime::MaxValue();
  // Division drops the remainder, so the bound is exact: from 25 with 10 per unit, -2 units give 5
  // and -3 would pass zero.
  if (units < -(originTicks / ticksPerUnit)) return DateTime::MinValue();
  return DateTime::FromTicks(originTicks + units * ticksPerUnit);
}

}  // namespace

DateTime DateTime::UtcNow() {
  return FromUnits(kUnixEpochTicks, Clock::Process().UnixMicroseconds(), kTicksPerMicrosecond);
}

DateTime DateTime::FromUnixSeconds(std::int64_t seconds) {
  return FromUnits(kUnixEpochTicks, seconds, TimeSpan::kTicksPerSecond);
}

DateTime DateTime::FromUnixMilliseconds(std::int64_t milliseconds) {
  return FromUnits(kUnixEpochTicks, milliseconds, TimeSpan::kTicksPerMillisecond);
}

// Ticks are never negative, so dividing them before taking off the (whole-second) epoch rounds down.
std::int64_t DateTime::ToUnixSeconds() const {
  // Half a second before the epoch gives -1; subtracting first would cut the fraction toward zero
  // and give 0.
  return ticks_ / TimeSpan::kTicksPerSecond - kUnixEpochTicks / TimeSpan::kTicksPerSecond;
}

std::int64_t DateTime::ToUnixMilliseconds() const {
  return ticks_ / TimeSpan::kTicksPerMillisecond - kUnixEpochTicks / TimeSpan::kTicksPerMillisecond;
}

std::optional<DateTime> DateTime::TryMake(int year, int month, int day, int hour, int minute, int second,
                                          int millisecond) {
  if (millisecond < 0 || millisecond > 999) return std::nullopt;
  return MakeFromFields(year, month, day, hour, minute, second, millisecond * TimeSpan::kTicksPerMillisecond);
}

bool DateTime::IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DateTime::DaysInMonth(int year, int month) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return 0;
  const int* before = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
  return before[month] - before[month - 1];
}

int DateTime::Year() const { return CivilFromDays(ticks_ / TimeSpan::kTicksPerDay).year; }
int DateTime::Month() const { return CivilFromDays(ticks_ / TimeSpan::kTicksPerDay).month; }
int DateTime::Day() const { return CivilFromDays(ticks_ / TimeSpan::kTicksPerDay).day; }
int DateTime::Hour() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerHour % 24); }
int DateTime::Minute() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerMinute % 60); }
int DateTime::Second() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::kTicksPerMillisecond % 1000); }

// 0001-01-01 was a Monday.
engine::DayOfWeek DateTime::DayOfWeek() const {
  // Day 0 must give 1 for Monday, with Sunday as 0. Day 738945, 2024-03-01, gives 738946 % 7 = 5,
  // a Friday.
  return static_cast<engine::DayOfWeek>((ticks_ / TimeSpan::kTicksPerDay + 1) % 7);
}

DateTime DateTime::AddTicks(std::int64_t ticks) const {
  // Both bounds are computed without overflow because 0 <= ticks_ <= kMaxTicks.
  if (ticks > kMaxTicks - ticks_) return MaxValue();
  if (ticks < -ticks_) return MinValue();
  return FromTicks(ticks_ + ticks);
}

DateTime DateTime::AddScaled(double amount, std::int64_t ticksPerUnit) const {
  const double ticks = amount * static_cast<double>(ticksPerUnit);
  // Not-a-number leaves the date unchanged, while infinities fall to the two limits below.
  if (std::isnan(ticks)) return *this;
  if (ticks >= kBeyondAnyDelta) return MaxValue();
  if (ticks <= -kBeyondAnyDelta) return MinValue();
  // Rounds to the nearest tick, halves away from zero. The checks above are needed because llround
  // has no defined result outside its integer range.
  return AddTicks(std::llround(ticks));
}

DateTime DateTime::AddMilliseconds(double milliseconds) const {
  return AddScaled(milliseconds, TimeSpan::kTicksPerMillisecond);
}
DateTime DateTime::AddSeconds(double seconds) const { return AddScaled(seconds, TimeSpan::kTicksPerSecond); }
DateTime DateTime::AddMinutes(double minutes) const { return AddScaled(minutes, TimeSpan::kTicksPerMinute); }
DateTime DateTime::AddHours(double hours) const { return AddScaled(hours, TimeSpan::kTicksPerHour); }
DateTime DateTime::AddDays(double days) const { return AddScaled(days, TimeSpan::kTicksPerDay); }

std::string DateTime::ToString() const {
  const CivilDate date = CivilFromDays(ticks_ / TimeSpan::kTicksPerDay);
  char buffer[32];
  // ParseGeneral reads this shape back, but anything below a second is lost.
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", date.month, date.day, date.year, Hour(),
                Minute(), Second());
  return buffer;
}

std::optional<DateTime> DateTime::TryParse(std::string_view text) {
  text = Trim(text);
  // Only the ISO forms have a dash after four leading characters.
  if (text.size() > 4 && text[4] == '-') return ParseIso(text);
  return ParseGeneral(text);
}

std::ostream& operator<<(std::ostream& out, const DateTime& value) { return out << value.ToString(); }

}  // namespace engine
