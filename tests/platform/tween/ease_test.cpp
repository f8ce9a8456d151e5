// Easing curves against their closed forms, written here again in double precision and in the
// textbook shape (not the factored one the engine uses), plus a few values worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/tween/ease.h"

namespace {

using engine::Ease;

constexpr double kPi = 3.14159265358979323846;

// Four parabolas that meet at 1. As 2.75² = 7.5625, the first ends at 7.5625 / 2.75² = 1, and the
// second starts there at 0.25 + 0.75 = 1. The added constants are the low points of the bounces:
// 0.75, 0.9375, 0.984375.
double OutBounce(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
  if (t < 2.5 / d) return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
  return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
}

// In-out from an in-curve: the in-curve on the first half, its mirror on the second.
double InOut(const std::function<double(double)>& in, double t) {
  // Each half runs the whole in-curve at half height. For t², 0.25 gives 0.5² / 2 = 0.125 and 0.75
  // gives 1 - 0.125 = 0.875; both halves meet at 0.5.
  return t < 0.5 ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

double Elastic(double t, bool out, double a = 1, double p = 0.3) {
  // The shift s makes the out-curve start at 0: with a = 1 the sine is at -1, and -1 + 1 = 0. It
  // is worked out before a is raised to 1, and amplitudes up to 1 take the p / 4 branch, so asin
  // never gets a value above 1, where it has no result.
  const double s = a <= 1 ? p / 4 : p / (2 * kPi) * std::asin(1 / a);
  if (a < 1) a = 1;
  if (out) return a * std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / p) + 1;
  // The in-curve is the out-curve turned round, 1 - out(1 - t). Neither lands exactly on its far
  // end, as a rest of up to 2^-10 of the swing remains, so the table below handles 0 and 1 apart.
  return -a * std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - s) * 2 * kPi / p);
}

double Flash(double t, double n, double q) {
  // n flashes are 2n - 1 half swings of the cosine. The number is odd, so the curve ends at 1: for
  // n = 2 it reaches 1 at 1/3, 0 at 2/3 and 1 again at the end.
  const double k = 2 * n - 1;
  // q scales the swings back as time passes: at a low point the cosine is 1 and the value is q ·
  // t. With q = 0 the curve returns fully to 0.
  return 1 - (1 + std::cos(kPi * k * t)) / 2 * (1 - q * t);
}

struct Curve {
  Ease ease;
  std::function<double(double)> expected;
};

std::vector<Curve> Curves() {
  const double s = 1.70158;
  auto inBack = [s](double t) { return t * t * ((s + 1) * t - s); };
  // The in-out form uses an overshoot 1.525 times as large, about 2.595, since each half is drawn
  // at half height.
  auto inBack2 = [s](double t) { return t * t * ((s * 1.525 + 1) * t - s * 1.525); };
  // The bare power would give 2^-10, about 0.001, at the start; the curve has to begin at 0.
  auto inExpo = [](double t) { return t == 0 ? 0.0 : std::pow(2, 10 * t - 10); };
  auto inCirc = [](double t) { return 1 - std::sqrt(1 - t * t); };
  // The inner function holds its own copy of p, so it stays valid after power returns. The table's
  // [=] captures are there for the same reason: they outlive the locals of Curves.
  auto power = [](int p) { return [p](double t) { return std::pow(t, p); }; };
  return {
      {Ease::Linear, [](double t) { return t; }},
      {Ease::InSine, [](double t) { return 1 - std::cos(t * kPi / 2); }},
      {Ease::OutSine, [](double t) { return std::sin(t * kPi / 2); }},
      {Ease::InOutSine, [](double t) { return -(std::cos(kPi * t) - 1) / 2; }},
      {Ease::InQuad, power(2)},
      {Ease::OutQuad, [](double t) { return 1 - (1 - t) * (1 - t); }},
      {Ease::InOutQuad, [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }},
      {Ease::InCubic, power(3)},
      {Ease::OutCubic, [](double t) { return 1 - std::pow(1 - t, 3); }},
      {Ease::InOutCubic, [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }},
      {Ease::InQuart, power(4)},
      {Ease::OutQuart, [](double t) { return 1 - std::pow(1 - t, 4); }},
      {Ease::InOutQuart, [](double t) { return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2; }},
      {Ease::InQuint, power(5)},
      {Ease::OutQuint, [](double t) { return 1 - std::pow(1 - t, 5); }},
      {Ease::InOutQuint, [](double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(-2 * t + 2, 5) / 2; }},
      {Ease::InExpo, inExpo},
      {Ease::OutExpo, [](double t) { return t == 1 ? 1.0 : 1 - std::pow(2, -10 * t); }},
      {Ease::InOutExpo, [=](double t) { return t == 0 || t == 1 ? t : InOut(inExpo, t); }},
      {Ease::InCirc, inCirc},
      {Ease::OutCirc, [](double t) { return std::sqrt(1 - std::pow(t - 1, 2)); }},
      {Ease::InOutCirc, [=](double t) { return InOut(inCirc, t); }},
      {Ease::InElastic, [](double t) { return t == 0 || t == 1 ? t : Elastic(t, false); }},
      {Ease::OutElastic, [](double t) { return t == 0 || t == 1 ? t : Elastic(t, true); }},
      {Ease::InOutElastic,
       [](double t) {
         if (t == 0 || t == 1) return t;
         // u runs from -1 to 1 with the middle at 0. There the wave is sin(-π/2) = -1, so the
         // growing half gives 0.5 and the fading half -0.5 + 1 = 0.5: they join without a jump.
         const double p = 0.45, q = p / 4, u = 2 * t - 1;
         const double wave = std::sin((u - q) * 2 * kPi / p);
         return u < 0 ? -0.5 * std::pow(2, 10 * u) * wave : 0.5 * std::pow(2, -10 * u) * wave + 1;
       }},
      {Ease::InBack, inBack},
      {Ease::OutBack, [=](double t) { return 1 - inBack(1 - t); }},
      {Ease::InOutBack, [=](double t) { return InOut(inBack2, t); }},
      {Ease::InBounce, [](double t) { return 1 - OutBounce(1 - t); }},
      {Ease::OutBounce, OutBounce},
      {Ease::InOutBounce, [](double t) { return InOut([](double u) { return 1 - OutBounce(1 - u); }, t); }},
      {Ease::Flash, [](double t) { return Flash(t, 2, 0); }},
      {Ease::InFlash, [](double t) { return Flash(t * t, 2, 0); }},
      {Ease::OutFlash, [](double t) { return Flash(1 - (1 - t) * (1 - t), 2, 0); }},
      {Ease::InOutFlash, [](double t) { return Flash(t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t), 2, 0); }},
  };
}

TEST(Ease, EveryCurveFollowsItsClosedFormAndHitsBothEndsExactly) {
  const std::vector<Curve> curves = Curves();
  // An assert, so that an ease without a row stops the test instead of going unchecked.
  ASSERT_EQ(curves.size(), static_cast<std::size_t>(engine::kEaseCount)) << "a curve is missing from the table";
  for (const Curve& c : curves) {
    SCOPED_TRACE(std::string(engine::EaseName(c.ease)));
    // The ends are compared exactly, unlike the points between them.
    EXPECT_EQ(engine::Evaluate(c.ease, 0.0f), 0.0f);
    EXPECT_EQ(engine::Evaluate(c.ease, 1.0f), 1.0f);
    // The points fall on both sides of the middle and in all four pieces of the bounce, whose
    // joints lie near 0.364, 0.727 and 0.909.
    for (const double t : {0.05, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.97})
      EXPECT_NEAR(engine::Evaluate(c.ease, static_cast<float>(t)), c.expected(t), 2e-5) << "t = " << t;
  }
}

TEST(Ease, ValuesWorkedOutByHand) {
  struct Point {
    Ease ease;
    float t;
    double value;
  };
  // The results come from arithmetic on paper and not from the functions above, so a mistake
  // shared by those formulas and the engine would still show.
  const Point points[] = {
      {Ease::OutQuad, 0.5f, 0.75},           // 0.5 · 1.5
      {Ease::InOutSine, 0.25f, 0.1464466},   // (1 - √2/2) / 2
      {Ease::InBack, 0.5f, -0.0876975},      // 0.25 · (2.70158 · 0.5 - 1.70158): dips below the start
      {Ease::OutBack, 0.5f, 1.0876975},      // and overshoots the end
      {Ease::OutBounce, 0.5f, 0.765625},     // 7.5625 · (0.5 - 1.5/2.75)² + 0.75
      {Ease::InExpo, 0.5f, 0.03125},         // 2^-5
      {Ease::OutCirc, 0.5f, 0.8660254},      // √0.75
      {Ease::Flash, 1.0f / 3.0f, 1.0},       // two flashes: at the end after a third of the time,
      {Ease::Flash, 2.0f / 3.0f, 0.0},       // back at the start after two thirds
      {Ease::InOutFlash, 0.5f, 0.5},         // InOutQuad(0.5) = 0.5: halfway down the swing
      {Ease::InFlash, 0.8164966f, 0.0},      // Flash's trough at 2/3, reached at t = √(2/3)
  };
  for (const Point& p : points)
    EXPECT_NEAR(engine::Evaluate(p.ease, p.t), p.value, 1e-5) << engine::EaseName(p.ease) << " at " << p.t;
}

TEST(Ease, ParametersShapeBackElasticAndFlash) {
  struct Case {
    Ease ease;
    // The two parameters change meaning with the curve. The overshoot is the depth of Back, the
    // amplitude of Elastic and the number of flashes; the period is the wave length of Elastic and
    // the fading of Flash.
    float overshoot, period, t;
    double value;
  };
  const Case cases[] = {
      {Ease::InBack, 0.0f, 0.0f, 0.5f, 0.125},                   // no overshoot: a plain cube
      {Ease::InBack, 3.0f, 0.0f, 0.5f, 0.25 * (4 * 0.5 - 3)},    // deeper dip
      {Ease::OutElastic, 2.0f, 0.5f, 0.3f, Elastic(0.3, true, 2.0, 0.5)},
      {Ease::OutElastic, 0.5f, 0.3f, 0.3f, Elastic(0.3, true, 1.0, 0.3)},  // amplitude below 1 counts as 1
      {Ease::InElastic, 1.0f, 0.6f, 0.8f, Elastic(0.8, false, 1.0, 0.6)},
      {Ease::Flash, 3.0f, 0.0f, 0.2f, 1.0},   // three flashes: first arrival at a fifth
      {Ease::Flash, 3.0f, 0.0f, 0.4f, 0.0},   // full swing back to the start
      {Ease::Flash, 3.0f, 1.0f, 0.4f, 0.4},   // weakened: swings back only to 1 - 0.6
      {Ease::Flash, 3.0f, -1.0f, 0.4f, -0.4}, // strengthened: swings past the start
      {Ease::Flash, 2.6f, 0.0f, 0.2f, 1.0},   // flashes are rounded: 2.6 plays three
      {Ease::Flash, 3.0f, 5.0f, 0.4f, 0.4},   // the period is held to [-1, 1]
  };
  for (const Case& c : cases)
    EXPECT_NEAR(engine::Evaluate(c.ease, c.t, c.overshoot, c.period), c.value, 1e-5)
        << engine::EaseName(c.ease) << " overshoot " << c.overshoot << " period " << c.period << " t " << c.t;
  // Whatever the parameters, the ends stay put.
  for (const Case& c : cases) {
    EXPECT_EQ(engine::Evaluate(c.ease, 0.0f, c.overshoot, c.period), 0.0f);
    // This is where rounding the flashes counts: 2.6 taken as it is would make 4.2 half swings and
    // end near 0.1 instead of 1.
    EXPECT_EQ(engine::Evaluate(c.ease, 1.0f, c.overshoot, c.period), 1.0f);
  }
}

TEST(Ease, TimesOutsideTheLoopAreHeldToTheEnds) {
  EXPECT_EQ(engine::Evaluate(Ease::OutBack, -0.5f), 0.0f);
  EXPECT_EQ(engine::Evaluate(Ease::InElastic, 1.5f), 1.0f);
  // Comparisons with NaN are false, so a plain clamp would pass it through; it has to come out as
  // the start value.
  EXPECT_EQ(engine::Evaluate(Ease::Linear, std::nanf("")), 0.0f);
}

TEST(Ease, NamesReadBackAndUnknownNamesGiveNothing) {
  // The cast relies on the eases being numbered from 0 without gaps. Two eases sharing a name
  // would fail here, because the name can read back as just one of them.
  for (int i = 0; i < engine::kEaseCount; ++i) {
    const auto ease = static_cast<Ease>(i);
    EXPECT_EQ(engine::EaseFromName(engine::EaseName(ease)), ease) << engine::EaseName(ease);
  }
  // Upper and lower case don't matter when reading a name.
  EXPECT_EQ(engine::EaseFromName("outback"), Ease::OutBack);
  EXPECT_EQ(engine::EaseFromName("INOUTFLASH"), Ease::InOutFlash);
  // The whole name has to match: a shorter or longer word, a trailing space or a type prefix gives
  // nothing, with no default put in its place.
  for (const char* bad : {"", "Out", "OutBackk", "Linear ", "Ease.OutBack", "Unset"})
    EXPECT_EQ(engine::EaseFromName(bad), std::nullopt) << '"' << bad << '"';
  EXPECT_EQ(engine::kDefaultEase, Ease::OutQuad);
}

}  // namespace
