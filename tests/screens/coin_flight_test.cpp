// The coin flight: coins start hidden, burst to whole-number offsets drawn from the engine's
// random source, fly in order to where the target is when their burst ends, and the first and
// last arrivals call back exactly once each (both for a single coin, neither without coins).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/ref.h"
#include "screens/moving_coin_animator.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Vector3;

constexpr double kStep = 1.0 / 64.0;

class CoinFlightTest : public testing_support::WorldFixture {
 protected:
  CoinFlightTest() {
    engine::GameObject& panel = world().CreateGameObject("Panel");
    panel.transform().SetPosition({100, 200, 0});
    animator = &panel.AddComponent<MovingCoinAnimator>();
    target = &world().CreateGameObject("Target").transform();
    target->SetPosition({500, 900, 0});
    animator->_targetPosition = target;
  }

  std::vector<engine::GameObject*> AddCoins(int n) {
    std::vector<engine::GameObject*> coins;
    for (int i = 0; i < n; ++i) {
      engine::GameObject& coin = world().CreateGameObject("Coin" + std::to_string(i));
      coin.transform().SetParent(&animator->transform(), false);
      animator->_coins.push_back(&coin);
      coins.push_back(&coin);
    }
    return coins;
  }

  MovingCoinAnimator* animator = nullptr;
  engine::Transform* target = nullptr;
};

TEST_F(CoinFlightTest, ThreeCoinsBurstFlyInOrderAndCallBackOnTheFirstAndLastArrival) {
  const std::vector<engine::GameObject*> coins = AddCoins(3);
  animator->_targetPositionOffset = {0, 10, 0};
  RunFrames(1, kStep);
  for (engine::GameObject* coin : coins) EXPECT_FALSE(coin->activeSelf());  // hidden from the start

  // The offsets the flight will draw: two per coin, from the seeded process source.
  engine::Random::InitState(1234);
  std::vector<Vector3> bursts;
  for (int i = 0; i < 3; ++i) {
    const int a = engine::Random::Range(-150, 150);
    const int b = engine::Random::Range(-150, 150);
    bursts.emplace_back(static_cast<float>(a), static_cast<float>(b), 0.0f);
  }
  engine::Random::InitState(1234);

  coins[1]->transform().SetLocalPosition({40, 40, 40});  // left over from an earlier flight
  coins[1]->transform().SetLocalScale({3, 3, 3});
  std::vector<std::string> calls;
  std::vector<double> arrivals(3, -1);
  double now = 0;
  animator->Move(
      [&] {
        calls.push_back("first");
        EXPECT_FALSE(coins[0]->activeSelf());
        EXPECT_TRUE(coins[2]->activeSelf());
      },
      [&] {
        calls.push_back("last");
        EXPECT_FALSE(coins[2]->activeSelf());
      });
  for (engine::GameObject* coin : coins) EXPECT_TRUE(coin->activeSelf());
  EXPECT_EQ(coins[1]->transform().localPosition(), Vector3::zero());
  EXPECT_EQ(coins[1]->transform().localScale(), Vector3::one());
  EXPECT_FLOAT_EQ(animator->GetDuration(), 0.0f);

  // The target is read when a burst ends: coin 0's is over at 0.55 s, coin 1's at 0.6 s.
  auto runUntil = [&](double seconds) {
    while (now < seconds) {
      RunFrames(1, kStep);
      now += kStep;
    }
  };
  runUntil(0.57);
  EXPECT_FLOAT_EQ(animator->GetDuration(), 1.0f);  // coin 0 is on its way
  target->SetPosition({-300, 700, 0});
  runUntil(0.7);  // every burst is over and no flight has moved yet
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(coins[i]->transform().localPosition(), bursts[i]) << i;

  const Vector3 landing[] = {{500, 910, 0}, {-300, 710, 0}, {-300, 710, 0}};
  while (now < 3.0) {
    runUntil(now + kStep);
    for (std::size_t i = 0; i < 3; ++i)
      if (arrivals[i] < 0 && !coins[i]->activeSelf()) {
        arrivals[i] = now;
        const Vector3 at = coins[i]->transform().position();
        EXPECT_NEAR(at.x, landing[i].x, 1e-3) << i;
        EXPECT_NEAR(at.y, landing[i].y, 1e-3) << i;
      }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(arrivals[i], 1.7 + 0.05 * static_cast<double>(i + 1), 2 * kStep) << i;
  EXPECT_LT(arrivals[0], arrivals[1]);
  EXPECT_LT(arrivals[1], arrivals[2]);
}

TEST_F(CoinFlightTest, OneCoinCallsBothAndNoCoinsCallNeither) {
  std::vector<std::string> calls;
  animator->Move([&] { calls.push_back("first"); }, [&] { calls.push_back("last"); });
  RunSeconds(3, kStep);
  EXPECT_TRUE(calls.empty());

  AddCoins(1);
  animator->Move([&] { calls.push_back("first"); }, [&] { calls.push_back("last"); });
  RunSeconds(3, kStep);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
}

TEST_F(CoinFlightTest, AMissingCoinDoesNotKeepTheCallerWaiting) {
  const std::vector<engine::GameObject*> coins = AddCoins(2);
  animator->_coins.emplace_back();  // a reference the template left empty, as the last coin
  engine::Destroy(coins[0]);        // and a coin gone since
  RunFrames(1, kStep);
  std::vector<std::string> calls;
  animator->Move([&] { calls.push_back("first"); }, [&] { calls.push_back("last"); });
  EXPECT_GE(log().CountContaining("missing coins"), 1u);
  RunSeconds(3, kStep);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
}

TEST_F(CoinFlightTest, SetTargetPositionMovesTheTargetToTheGivenWorldPosition) {
  engine::GameObject& parent = world().CreateGameObject("Counter");
  parent.transform().SetPosition({10, 20, 0});
  engine::GameObject& counter = world().CreateGameObject("Icon");
  counter.transform().SetParent(&parent.transform(), false);
  counter.transform().SetLocalPosition({5, 5, 0});
  animator->SetTargetPosition(counter.transform());
  EXPECT_EQ(target->position(), (Vector3{15, 25, 0}));
}

}  // namespace
