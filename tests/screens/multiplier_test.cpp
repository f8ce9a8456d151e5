// The reward multiplier: the arrow's swing, the areas its angle falls in, the no-thanks button
// that shows after a second of real time and claims once, the no-connection overlay, and the
// arrow that swings again when the video is not watched.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screens/panels_fixture.h"

namespace {

using screens_test::PanelsFixture;

class MultiplierTest : public PanelsFixture {};

TEST_F(MultiplierTest, TheArrowSwingsFrom38ToMinus38AndBackWithACubicEaseIn) {
  OpenGameOver(true, 150);
  struct Point {
    double at;     // seconds since the swing started
    float angle;  // 38 - 76 × InCubic of the sweep's progress, backwards on the way back
  };
  multiplier().Open();  // starts the swing again, now
  EXPECT_NEAR(ArrowAngle(), 38, 0.01);
  const Point points[] = {{0.4, 28.5f}, {0.8, -38}, {1.2, 28.5f}, {1.6, 38}, {2.0, 28.5f}};
  double elapsed = 0;
  for (const Point& p : points) {
    SCOPED_TRACE(p.at);
    while (elapsed + 1e-9 < p.at) {
      RunFrames(1, 0.05);
      elapsed += 0.05;
    }
    EXPECT_NEAR(ArrowAngle(), p.angle, 0.3);
  }
}

TEST_F(MultiplierTest, TheAngleOfTheArrowPicksTheFirstAreaThatHoldsItAndOutsideTheNearest) {
  OpenGameOver(true, 150);
  struct Case {
    float angle;
    int multiplier;
  };
  const Case cases[] = {
      {38, 2}, {25, 2}, {20, 2},  // a shared bound belongs to the first area
      {0, 3}, {-10, 3}, {-20, 4}, {-30, 4}, {-35, 5}, {-38, 5},
      {-38.01f, 5}, {38.2f, 2}, {-90, 5}, {150, 2},  // outside every area: the nearest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    arrow().SetLocalEulerAngles({0, 0, c.angle});
    EXPECT_NEAR(multiplier().ArrowAngle(), c.angle, 1e-3);
    EXPECT_EQ(multiplier().MultiplierAt(multiplier().ArrowAngle()), c.multiplier);
  }
  ASSERT_EQ(multiplier().bonusAreas.size(), 4u);
  multiplier().Open();
  multiplier().Open();
  EXPECT_EQ(multiplier().bonusAreas.size(), 4u) << "the table is filled anew, not added to";
}

TEST_F(MultiplierTest, NoThanksShowsAfterASecondOfRealTimeClaimsOnceAndHidesTheArrow) {
  PlayerData::Instance().SetCurrencyAmount(0);
  OpenGameOver(true, 150);
  SetTimeScale(0);  // a paused game does not hold it back
  RunSeconds(0.9);
  EXPECT_FALSE(noThanksButton().gameObject().activeSelf());
  RunSeconds(0.15);
  EXPECT_TRUE(noThanksButton().gameObject().activeSelf());
  SetTimeScale(1);

  float told = -1;
  multiplier().Open(0, [&](float m) { told = m; });
  RunSeconds(1.05);
  ASSERT_TRUE(Click(noThanksButton()));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(params->Score, 150);
  EXPECT_FALSE(multiplier().gameObject().activeSelf());
  EXPECT_FALSE(arrow().gameObject().activeSelf());
  EXPECT_FALSE(Click(noThanksButton())) << "the element is gone after its claim";
  RunSeconds(4);
  EXPECT_EQ(Balance(), 150);
}

TEST_F(MultiplierTest, WithoutAConnectionMultiplyOpensTheNoInternetOverlayAndTheArrowSwingsOn) {
  OpenGameOver(true, 150);
  RunSeconds(1.05);
  ASSERT_TRUE(Click(claimButton()));
  EXPECT_EQ(ActiveOverlay(), "NoInternetOverlay");
  EXPECT_TRUE(Find<engine::GameObject>("Overlays/NoInternetOverlay").activeSelf());
  EXPECT_FALSE(rewardedButton().IsWaitingForResult());
  EXPECT_EQ(log().CountContaining("Multiply Button Pressed"), 0u);
  EXPECT_TRUE(noThanksButton().interactable());
  const float before = ArrowAngle();
  RunSeconds(0.3);
  EXPECT_GT(std::abs(ArrowAngle() - before), 5);
  EXPECT_TRUE(multiplier().gameObject().activeSelf());
  EXPECT_EQ(params->Score, 150);
}

TEST_F(MultiplierTest, AVideoThatDoesNotStartFreezesTheArrowThenSwingsItAgainFromTheStart) {
  BootAdsOnline(WithRewarded({{"neverAnswersShows", true}}));
  OpenGameOver(true, 150);
  RunSeconds(1.05);
  ASSERT_TRUE(Click(claimButton()));
  EXPECT_EQ(log().CountContaining("[DEBUG] [MultiplyElement] : Multiply Button Pressed, Starting Rewarded Ad"), 1u);
  EXPECT_FALSE(noThanksButton().interactable());
  EXPECT_FALSE(claimButton().interactable());
  const float frozen = ArrowAngle();
  RunSeconds(2);
  EXPECT_EQ(ArrowAngle(), frozen);

  RunSeconds(3.05);  // the rewarded button gives up five seconds after the request
  EXPECT_EQ(log().CountContaining("OnAdResulted watched:False"), 1u);
  EXPECT_TRUE(claimButton().interactable());
  EXPECT_TRUE(noThanksButton().interactable());
  EXPECT_TRUE(multiplier().gameObject().activeSelf());
  RunFrames(1);
  EXPECT_GT(ArrowAngle(), 37) << "from the start again";
  RunSeconds(0.5);
  EXPECT_LT(ArrowAngle(), 30);
  EXPECT_EQ(params->Score, 150);
}

}  // namespace
