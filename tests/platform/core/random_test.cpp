// Seeded random numbers: repeatable, within their bounds, and evenly spread.

#include <gtest/gtest.h>

#include <array>

#include "platform/core/random.h"

namespace {

using engine::RandomSource;

TEST(Random, SameSeedSameSequence) {
  RandomSource a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const auto x = a.NextUInt();
    EXPECT_EQ(x, b.NextUInt());
    // The right side of |= is evaluated each time, so all three sources advance together. A single
    // difference in 100 draws is enough.
    differs |= x != c.NextUInt();
  }
  EXPECT_TRUE(differs);
  engine::Random::InitState(7);
  const int first = engine::Random::Range(0, 1000);
  engine::Random::InitState(7);
  EXPECT_EQ(engine::Random::Range(0, 1000), first);
}

TEST(Random, RangesStayWithinTheirBounds) {
  RandomSource r(1);
  struct Case {
    int lo, hi;
  };
  // The upper bound is exclusive, so {0, 1} can only give 0. The last case spans the whole int
  // range, where hi - lo does not fit in an int.
  for (Case c : {Case{100, 200}, Case{-5, 5}, Case{0, 1}, Case{-2147483647 - 1, 2147483647}}) {
    for (int i = 0; i < 2000; ++i) {
      const int v = r.Range(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LT(v, c.hi);
    }
  }
  // An empty or reversed range returns its lower argument.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(5, 3), 5);
  for (int i = 0; i < 2000; ++i) {
    const float f = r.Range(2.0f, 3.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LE(f, 3.0f);
  }
}

TEST(Random, IntegersAreEvenlySpread) {
  RandomSource r(99);
  std::array<int, 10> counts{};
  for (int i = 0; i < 100000; ++i) ++counts[static_cast<std::size_t>(r.Range(0, 10))];
  // Each digit is expected 100000 / 10 = 10000 times with a standard deviation of about 95, so 500
  // leaves more than five deviations.
  for (int n : counts) EXPECT_NEAR(n, 10000, 500);
}

}  // namespace
