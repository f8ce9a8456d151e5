// The coin counter: it starts on the balance, counts to each new balance over a second of game
// time and takes the new balance as its own a real second later, shakes on the game's
// insufficient-funds event and ends upright, slides once to each side and docks there, and lets
// go of both events when it is destroyed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/flow/game_controller.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "game/stat_keys.h"
#include "platform/core/game_object.h"
#include "platform/ui/text.h"
#include "screens/currency_element.h"
#include "tests/foundation/foundation_state.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Vector3;

constexpr double kStep = 1.0 / 64.0;

// The signed angle about z, in degrees from -180 to 180.
float AngleZ(const engine::Transform& t) {
  const float z = t.localEulerAngles().z;
  return z > 180.0f ? z - 360.0f : z;
}

class CurrencyTest : public testing_support::WorldFixture {
 protected:
  CurrencyTest() {
    ResetState();
    ZanStats::PlayerStats::Initialize(PlayerData::Stats());
    PlayerData::Instance().SetCurrencyAmount(100);

    engine::GameObject& root = world().CreateGameObject("CoinBar");
    left = &world().CreateGameObject("Left").transform();
    left->SetPosition({-1000, 50, 0});
    right = &world().CreateGameObject("Right").transform();
    right->SetPosition({1000, 50, 0});
    container = &world().CreateGameObject("Container").transform();
    container->SetParent(&root.transform(), false);
    text = &world().CreateGameObject("Amount").AddComponent<engine::Text>();
    text->transform().SetParent(container, false);

    counter = &root.AddComponent<CurrencyElement>();
    counter->_currencyText = text;
    counter->_coinContainer = container;
    counter->_tweenLeftParent = left;
    counter->_tweenRightParent = right;
    RunFrames(1, kStep);  // Start
  }
  ~CurrencyTest() override { ResetState(); }

  static void ResetState() {
    testing_support::ResetFoundationState();
    ZanStats::PlayerStats::ResetForTesting();
    PlayerData::ResetForTesting();
    GameController::InsufficientFundOccured.Clear();
  }

  int Shown() const { return std::stoi(text->text()); }

  CurrencyElement* counter = nullptr;
  engine::Text* text = nullptr;
  engine::Transform* container = nullptr;
  engine::Transform* left = nullptr;
  engine::Transform* right = nullptr;
};

TEST_F(CurrencyTest, CountsToTheNewBalanceOverASecondAndTakesItARealSecondLater) {
  EXPECT_EQ(text->text(), "100");
  EXPECT_EQ(counter->_currentCoin, 100);

  PlayerData::Instance().SetCurrencyAmount(250);
  int previous = Shown();
  for (int frame = 0; frame < 57; ++frame) {  // up to 0.89 s: on the way, never backwards
    RunFrames(1, kStep);
    EXPECT_GE(Shown(), previous);
    previous = Shown();
  }
  EXPECT_GT(Shown(), 100);
  EXPECT_LT(Shown(), 250);
  EXPECT_EQ(counter->_currentCoin, 100);
  RunFrames(7, kStep);  // one second
  EXPECT_EQ(text->text(), "250");
  RunFrames(2, kStep);
  EXPECT_EQ(counter->_currentCoin, 250);

  // Paused: the count waits for game time, the counter's own value does not.
  SetTimeScale(0);
  PlayerData::Instance().SetCurrencyAmount(40);
  RunFrames(70, kStep);
  EXPECT_EQ(text->text(), "250");
  EXPECT_EQ(counter->_currentCoin, 40);
  SetTimeScale(1);
  RunFrames(70, kStep);
  EXPECT_EQ(text->text(), "40");
}

TEST_F(CurrencyTest, ASecondChangeWithinTheSecondEndsOnTheNewestBalance) {
  PlayerData::Instance().SetCurrencyAmount(250);
  RunFrames(32, kStep);
  ASSERT_GT(Shown(), 200);
  PlayerData::Instance().SetCurrencyAmount(400);
  RunFrames(1, kStep);
  EXPECT_LT(Shown(), 150);  // the new count starts from the old value, not from what is shown
  RunFrames(39, kStep);  // the first count is over, the second goes on
  EXPECT_LT(Shown(), 400);
  EXPECT_EQ(counter->_currentCoin, 400);  // the first real second read the balance of its end
  RunFrames(32, kStep);
  EXPECT_EQ(text->text(), "400");
  EXPECT_EQ(counter->_currentCoin, 400);
}

TEST_F(CurrencyTest, ShakeRocksBetweenFiveDegreesEitherWayAndEndsUpright) {
  container->SetLocalEulerAngles({0, 0, 30});
  GameController::InsufficientFundOccured.Invoke();
  EXPECT_FLOAT_EQ(AngleZ(*container), 5.0f);  // from +5 at once
  float lowest = 5, highest = -5;
  for (int frame = 0; frame < 18; ++frame) {  // three loops of 0.1 s take 0.3 s
    RunFrames(1, kStep);
    lowest = std::fmin(lowest, AngleZ(*container));
    highest = std::fmax(highest, AngleZ(*container));
    EXPECT_LE(std::fabs(AngleZ(*container)), 5.0f + 1e-3f);
  }
  EXPECT_LT(lowest, -3.0f);
  EXPECT_GT(highest, 3.0f);
  RunFrames(4, kStep);
  EXPECT_NEAR(AngleZ(*container), 0.0f, 1e-4f);
  EXPECT_EQ(container->localRotation(), engine::Quaternion::identity());
}

TEST_F(CurrencyTest, ShakeCompletesARunningSlideFirst) {
  counter->TweenLeftCoinView();
  RunFrames(10, kStep);
  counter->ShakeElement();
  EXPECT_FLOAT_EQ(container->localPosition().x, -300.0f);
  RunFrames(30, kStep);
  EXPECT_EQ(container->position(), left->position());  // the slide's docking still comes
  EXPECT_EQ(container->localRotation(), engine::Quaternion::identity());
}

TEST_F(CurrencyTest, SlidesOncePerSideAndDocksAtThatSide) {
  counter->TweenLeftCoinView();
  counter->TweenLeftCoinView();  // already going left: nothing more
  EXPECT_EQ(counter->_coinBarPos, CoinBarPos::CoinBarLeft);
  for (int frame = 0; frame < 47; ++frame) {
    RunFrames(1, kStep);
    const float x = container->localPosition().x;
    EXPECT_EQ(x, std::round(x)) << "whole units only, frame " << frame;
    EXPECT_GE(x, -300.0f - 40.0f);  // the back ease overshoots a little, never twice the way
  }
  RunFrames(1, kStep);  // 0.75 s
  EXPECT_FLOAT_EQ(container->localPosition().x, -300.0f);
  RunFrames(8, kStep);  // 0.1 s of real time later it sits at the left docking position
  EXPECT_EQ(container->position(), left->position());

  counter->TweenRightCoinView();
  EXPECT_EQ(counter->_coinBarPos, CoinBarPos::CoinBarRight);
  const float from = container->localPosition().x;
  RunFrames(48, kStep);
  EXPECT_FLOAT_EQ(container->localPosition().x, from + 300.0f);
  RunFrames(8, kStep);
  EXPECT_EQ(container->position(), right->position());

  // Docked at the right already: a second slide to the right does not move it at all.
  for (int frame = 0; frame < 60; ++frame) {
    if (frame == 0) counter->TweenRightCoinView();
    RunFrames(1, kStep);
    ASSERT_EQ(container->position(), right->position()) << frame;
  }
}

TEST_F(CurrencyTest, LetsGoOfBothEventsWhenDestroyed) {
  ZanStats::BaseStat& currency = PlayerData::Stats().at(StatKeys::CurrencyAmount);
  EXPECT_EQ(currency.Changed.Count(), 1u);
  EXPECT_EQ(GameController::InsufficientFundOccured.Count(), 1u);
  engine::Destroy(&counter->gameObject());
  RunFrames(1, kStep);
  EXPECT_EQ(currency.Changed.Count(), 0u);
  EXPECT_EQ(GameController::InsufficientFundOccured.Count(), 0u);
  PlayerData::Instance().SetCurrencyAmount(7);
  GameController::InsufficientFundOccured.Invoke();
  RunFrames(70, kStep);
}

TEST_F(CurrencyTest, ACounterBeforeTheStatsAreLoadedSaysSo) {
  ZanStats::PlayerStats::ResetForTesting();
  auto& early = world().CreateGameObject("Early").AddComponent<CurrencyElement>();
  RunFrames(1, kStep);
  EXPECT_GE(log().CountContaining("not loaded"), 1u);
  EXPECT_EQ(early._currentCoin, 0);
}

}  // namespace
