// The compact coin format and the clamp between two edges. The format is the same whatever
// number format the process is set to: each table runs under a locale that groups with commas
// and one that groups with dots, and the extremes of both integer widths come out whole.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "screens/kilo_formatter.h"
#include "screens/number_extensions.h"
#include "tests/support/locale_environment.h"

namespace {

// The separators of the two usual families of number formats.
class Separators : public std::numpunct<char> {
 public:
  Separators(char group, char decimal) : group_(group), decimal_(decimal) {}

 protected:
  char do_thousands_sep() const override { return group_; }
  char do_decimal_point() const override { return decimal_; }
  std::string do_grouping() const override { return "\3"; }

 private:
  char group_;
  char decimal_;
};

// The process's global locale, and the language the device reports, for one scope.
class ScopedNumberFormat {
 public:
  ScopedNumberFormat(char group, char decimal, const char* language)
      : previous_(std::locale::global(std::locale(std::locale::classic(), new Separators(group, decimal)))) {
    environment_.Set(language, language, language);
  }
  ~ScopedNumberFormat() { std::locale::global(previous_); }
  ScopedNumberFormat(const ScopedNumberFormat&) = delete;
  ScopedNumberFormat& operator=(const ScopedNumberFormat&) = delete;

 private:
  std::locale previous_;
  testing_support::LocaleEnvironment environment_;
};

struct NumberFormat {
  char group;
  char decimal;
  const char* language;
};
constexpr NumberFormat kFormats[] = {{',', '.', "en_US.UTF-8"}, {'.', ',', "de_DE.UTF-8"}};

TEST(KiloFormatTest, IntsAreGroupedBelowTenThousandAndCutToOneDecimalAbove) {
  struct Case {
    int num;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1.000"},
      {9999, "9.999"},
      {10000, "10K"},
      {10099, "10K"},  // 10.099K cut to 10.0K: no decimal when it is zero
      {12399, "12.3K"},
      {12999, "12.9K"},  // cut, never rounded up to 13K
      {999999, "999.9K"},
      {1000000, "1M"},
      {1250000, "1.2M"},
      {999999999, "999.9M"},
      {1000000000, "1B"},
      {2000000000, "2B"},
      {INT_MAX, "2.1B"},
      {-1, "-1"},
      {-9999, "-9.999"},
      {-10000, "-10K"},
      {-25000, "-25K"},
      {-1250000, "-1.2M"},
      {INT_MIN, "-2.1B"},  // its size does not fit an int: it must not wrap round
  };
  for (const NumberFormat& format : kFormats) {
    const ScopedNumberFormat scope(format.group, format.decimal, format.language);
    // The scope is in force: a formatting that followed the locale would show it.
    std::ostringstream probe;
    probe << 1234567;
    ASSERT_EQ(probe.str(), std::string("1") + format.group + "234" + format.group + "567");
    for (const Case& c : cases) {
      EXPECT_EQ(KiloFormatter::KiloFormat(c.num), c.expected) << c.num << " under " << format.language;
    }
  }
}

TEST(KiloFormatTest, LongsReachTrillionsAndTheirExtremes) {
  struct Case {
    std::int64_t num;
    const char* expected;
  };
  const Case cases[] = {
      {9999, "9.999"},
      {10000, "10K"},
      {-10000, "-10K"},
      {-9999, "-9.999"},
      {999'999, "999.9K"},
      {1'000'000, "1M"},
      {999'999'999, "999.9M"},
      {1'000'000'000, "1B"},
      {2'147'483'648, "2.1B"},  // just past the largest int
      {999'999'999'999, "999.9B"},
      {1'000'000'000'000, "1T"},
      {1'250'000'000'000, "1.2T"},
      {123'456'789'000'000'000, "123456.7T"},  // the trillions are written without grouping
      {std::numeric_limits<std::int64_t>::max(), "9223372T"},
      {-1'000'000'000'000, "-1T"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372T"},
  };
  for (const NumberFormat& format : kFormats) {
    const ScopedNumberFormat scope(format.group, format.decimal, format.language);
    for (const Case& c : cases) {
      EXPECT_EQ(KiloFormatter::KiloFormat(c.num), c.expected) << c.num << " under " << format.language;
    }
  }
}

TEST(KiloFormatTest, IntAndLongAgreeWhereTheyOverlap) {
  for (int num : {0, 9999, 10000, 54321, 999999, 1000000, 31415926, 1000000000, INT_MAX, -10000, -31415926, INT_MIN})
    EXPECT_EQ(KiloFormatter::KiloFormat(num), KiloFormatter::KiloFormat(static_cast<std::int64_t>(num))) << num;
}

TEST(ClampTest, LimitsToTheRangeWhicheverWayTheEdgesCome) {
  struct Case {
    float value, edge1, edge2, expected;
  };
  const Case cases[] = {
      {5, 10, 0, 5},   {-1, 10, 0, 0},  {11, 10, 0, 10}, {5, 0, 10, 5},       {-1, 0, 10, 0},
      {11, 0, 10, 10}, {-5, -1, -10, -5}, {0, -1, -10, -1}, {-20, -1, -10, -10}, {3, 7, 7, 7},
      {0.25f, 0, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(NumberExtensions::Clamp(c.value, c.edge1, c.edge2), c.expected)
        << c.value << " between " << c.edge1 << " and " << c.edge2;
  }
}

}  // namespace
