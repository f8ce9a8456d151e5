// The bridge: the headbutt that stops the runner, drops the impact effect and brings the bridge
// down with a bounce before the runner goes on; the push-back of a wrong state; a single use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tests/track/timed/timed_fixture.h"

namespace timed_test {
namespace {

using areas_test::kFatSpeed;
using areas_test::kSkinnySpeed;

using BridgeTest = TimedFixture;

// How far the bridge has turned from standing towards lying flat, in degrees (its up axis,
// seen from the side).
float FallAngle(const engine::GameObject& bridge) {
  // An upright bridge has up (0, 1, 0), so atan2(0, 1) gives 0; one lying towards +z has up (0, 0,
  // 1), so atan2(1, 0) gives 90. A tilt towards the oncoming runner would come out negative.
  const Vector3 up = bridge.transform().up();
  return std::atan2(up.z, up.y) * 180.0f / 3.14159265f;
}

TEST_F(BridgeTest, TheHeadbuttStopsTheRunnerAndTheBridgeFallsWithABounceBeforeItGoesOn) {
  // The second case shows that the impact moves with the area's setting: a headbutt of 2 seconds
  // is expected to hit after 1.
  const struct {
    std::optional<float> headbutt;  // none: the default
    double effectAfter;             // game seconds from the headbutt to the impact
  } cases[] = {{std::nullopt, 0.46}, {2.0f, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headbutt ? "headbutt of " + std::to_string(*c.headbutt) : std::string("default headbutt"));
    Bridge b = MakeBridge(5, CharacterState::Fat);
    if (c.headbutt) b.area->_headbuttDuration = *c.headbutt;
    auto& runner = Player(0, CharacterState::Fat);
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return b.area->_used; }, 200));
    const double hitAt = Now();
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 0.0f);
    EXPECT_TRUE(runner._isPunching);
    EXPECT_TRUE(Triggered(runner, AnimationController::TriggerHeadbuttingHash));
    // The area switches itself off once it has been used; after a mere push-back it stays enabled,
    // as the next test checks.
    EXPECT_FALSE(b.area->enabled());
    const float stoodAt = runner.transform().position().z;

    // The spark's first appearance serves as the moment of impact, so the measured time can be
    // late by up to one step, which kSlack allows for.
    ASSERT_TRUE(StepUntil([&] { return SparkUnder(*b.hitPoint) != nullptr; }, 200));
    EXPECT_NEAR(Now() - hitAt, c.effectAfter, kSlack);
    const engine::GameObject* spark = SparkUnder(*b.hitPoint);
    EXPECT_LT(Vector3::Distance(spark->transform().position(), b.hitPoint->position()), 1e-4f);
    EXPECT_EQ(spark->transform().rotation(), engine::Quaternion::identity());
    EXPECT_FALSE(runner._isPunching) << "the runner stops punching as the bridge starts to fall";
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(runner.transform().position().z, stoodAt);

    // The fall: it reaches flat early, bounces up and lands flat a quarter second after it began.
    const double fallFrom = Now();
    // The condition doubles as a recorder: each time it is evaluated it stores the bridge's angle,
    // and the last sample is the one taken when the runner has its speed back.
    std::vector<float> angles;
    ASSERT_TRUE(StepUntil(
        [&] {
          angles.push_back(FallAngle(*b.bridge));
          return runner.GetMovementSpeed() > 0;
        },
        50));
    EXPECT_NEAR(Now() - fallFrom, CharacterBridgeArea::kFallSeconds, kSlack);
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kFatSpeed);
    EXPECT_NEAR(FallAngle(*b.bridge), 90.0f, 1e-3f);
    // The last sample is left out, so the bridge must have come past 75 degrees before the moment
    // the runner is released.
    EXPECT_GT(*std::max_element(angles.begin(), angles.end() - 1), 75.0f);
    bool bounced = false;
    // A bounce is a loss of more than 5 degrees between neighbouring samples: 88 to 80 counts, 88
    // to 84 does not.
    for (std::size_t i = 1; i < angles.size(); ++i) bounced |= angles[i] < angles[i - 1] - 5;
    EXPECT_TRUE(bounced) << "no bounce on the way down";
    EXPECT_FLOAT_EQ(runner.transform().position().z, stoodAt) << "stood still until the bridge was down";
    Step(5);
    EXPECT_GT(runner.transform().position().z, stoodAt + 0.3f);

    // Each case builds its own bridge and runner, so these must be gone, and a step must have run,
    // before the next case starts.
    engine::Destroy(b.area->gameObject());
    engine::Destroy(*b.bridge);
    engine::Destroy(b.hitPoint->gameObject());
    engine::Destroy(runner.gameObject());
    Step();
  }
}

TEST_F(BridgeTest, AWrongStateIsPushedBackAndKnocksTheBridgeDownWhenItComesBackRight) {
  Bridge b = MakeBridge(5, CharacterState::Fat);
  auto& runner = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return runner._forced; }, 200));
  const double pushedAt = Now();
  EXPECT_TRUE(Triggered(runner, AnimationController::TriggerBumpWallHash));
  EXPECT_FALSE(b.area->_used);
  EXPECT_TRUE(b.area->enabled());
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kSkinnySpeed);
  EXPECT_TRUE(runner._gameRunning);
  // _forceTimer holds the time on the world's clock at which the push ends, not a remaining
  // duration, hence the subtraction.
  EXPECT_NEAR(runner._forceTimer - pushedAt, 2.0, 1e-3);

  ASSERT_TRUE(StepUntil([&] { return !runner._forced; }, 150));
  // The area reaches from z 4 to 6, so below 3 the runner is clear of it and has to enter again to
  // be tested.
  EXPECT_LT(runner.transform().position().z, 3.0f) << "pushed out of the area";
  EXPECT_EQ(SparkUnder(*b.hitPoint), nullptr);
  EXPECT_NEAR(FallAngle(*b.bridge), 0.0f, 1e-3f);

  runner.ChangeState(CharacterState::Fat);
  ASSERT_TRUE(StepUntil([&] { return b.area->_used; }, 200)) << "tested again on the way back in";
  EXPECT_TRUE(Triggered(runner, AnimationController::TriggerHeadbuttingHash));
  // The runner's speed stays 0 through headbutt and fall, so a positive speed means that the
  // bridge has finished moving and its angle can be read.
  ASSERT_TRUE(StepUntil([&] { return runner.GetMovementSpeed() > 0; }, 100));
  EXPECT_NEAR(FallAngle(*b.bridge), 90.0f, 1e-3f);
}

TEST_F(BridgeTest, OnceTheBridgeIsDownNeitherMoveDoesAnything) {
  // The runners start at z 0, -4 and -8 in separate lanes, so the first has used the area before
  // the others get there.
  Bridge b = MakeBridge(5, CharacterState::Fat, 4);
  auto& first = Player(0, CharacterState::Fat, 0);
  auto& wrong = Opponent(-4, CharacterState::Fit, 2);
  auto& right = Runner<CharController>("Late", "Enemy", -2, -8, CharacterState::Fat);
  StartRace();
  bool pushed = false, stopped = false;
  ASSERT_TRUE(StepUntil(
      [&] {
        // Both flags are gathered at every step, because a push or a stop in between would no
        // longer show once the runners are past.
        pushed |= wrong._forced;
        stopped |= b.area->_used && (right.GetMovementSpeed() == 0 || right._isPunching);
        return wrong.transform().position().z > 9 && right.transform().position().z > 9;
      },
      600));
  EXPECT_GT(first.transform().position().z, 9);
  EXPECT_FALSE(pushed) << "a wrong state passes a fallen bridge";
  EXPECT_FALSE(stopped) << "a right state does not headbutt again";
  EXPECT_FALSE(Triggered(wrong, AnimationController::TriggerBumpWallHash));
  EXPECT_FALSE(Triggered(right, AnimationController::TriggerHeadbuttingHash));
  int sparks = 0;
  // Each comparison adds 0 or 1, so this counts the effects; a second headbutt would have left
  // another under the hit point.
  for (engine::Transform* child : b.hitPoint->children()) sparks += child->gameObject().name() == kEffectName;
  EXPECT_EQ(sparks, 1);
}

}  // namespace
}  // namespace timed_test
