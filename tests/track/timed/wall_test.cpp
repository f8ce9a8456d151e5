// The punch wall: the right state stands punching for the punch's length while the wall bursts
// part-way through; a wrong state is pushed back; every runner in the right state punches.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/track/timed/timed_fixture.h"

namespace timed_test {
namespace {

using areas_test::kFatSpeed;
using areas_test::kFitSpeed;

using WallTest = TimedFixture;

// In both cases the wall bursts half a second before the punch ends: 1.43 - 0.5 = 0.93 for the
// default and 2.0 - 0.5 = 1.5 for the longer one. A burst at a fixed fraction of the punch would
// fail one of them.
TEST_F(WallTest, APunchHoldsTheRunnerWhileTheWallBurstsPartWay) {
  const struct {
    std::optional<float> punch;  // none: the default
    double burst, done;          // game seconds after the punch starts
  } cases[] = {{std::nullopt, 0.93, 1.43}, {2.0f, 1.5, 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.punch ? "punch of " + std::to_string(*c.punch) : std::string("default punch"));
    Wall w = MakeWall(5, CharacterState::Fit);
    if (c.punch) w.area->_punchDuration = *c.punch;
    auto& runner = Player(0, CharacterState::Fit);
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return runner._isPunching; }, 200));
    // Times are measured from the first step on which the punch is seen, so the comparisons below
    // allow kSlack.
    const double punchAt = Now();
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 0.0f);
    EXPECT_TRUE(Triggered(runner, AnimationController::TriggerPunchingHash));
    const float stoodAt = runner.transform().position().z;

    ASSERT_TRUE(StepUntil([&] { return w.explodable->exploded(); }, 200));
    EXPECT_NEAR(Now() - punchAt, c.burst, kSlack);
    const engine::GameObject* spark = SparkUnder(w.area->transform());
    ASSERT_NE(spark, nullptr);
    EXPECT_LT(Vector3::Distance(spark->transform().position(), w.area->transform().position()), 1e-4f);
    EXPECT_EQ(spark->transform().rotation(), engine::Quaternion::identity());
    // The burst must not release the runner; that waits for the full punch length.
    EXPECT_TRUE(runner._isPunching);

    ASSERT_TRUE(StepUntil([&] { return !runner._isPunching; }, 200));
    EXPECT_NEAR(Now() - punchAt, c.done, kSlack);
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kFitSpeed);
    EXPECT_EQ(Gait(runner), AnimationController::IsRunningHash);
    EXPECT_FLOAT_EQ(runner.transform().position().z, stoodAt) << "stood through the punch";
    Step(5);
    EXPECT_GT(runner.transform().position().z, stoodAt + 0.3f);

    // The next case builds its own wall and runner in the same places, so this pair has to be gone
    // first. The extra step lets the removal take effect.
    engine::Destroy(w.area->gameObject());
    engine::Destroy(runner.gameObject());
    Step();
  }
}

TEST_F(WallTest, AWrongStateIsPushedBackAndPunchesWhenItComesBackRight) {
  Wall w = MakeWall(5, CharacterState::Fit);
  auto& runner = Opponent(0, CharacterState::Fat, 0);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return runner._forced; }, 200));
  EXPECT_TRUE(Triggered(runner, AnimationController::TriggerBumpWallHash));
  EXPECT_FALSE(runner._isPunching);
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kFatSpeed);
  // _forceTimer holds the game time at which the push ends, not the time left, so the current time
  // is subtracted to get the two seconds.
  EXPECT_NEAR(runner._forceTimer - Now(), 2.0, kSlack);
  ASSERT_TRUE(StepUntil([&] { return !runner._forced; }, 150));
  EXPECT_LT(runner.transform().position().z, 3.0f) << "pushed out of the area";
  EXPECT_FALSE(w.explodable->exploded());

  // The state changes once the push is over and the runner is outside, so the punch that follows
  // comes from a fresh entry and not from the first contact.
  runner.ChangeState(CharacterState::Fit);
  ASSERT_TRUE(StepUntil([&] { return runner._isPunching; }, 200)) << "tested again on the way back in";
  ASSERT_TRUE(StepUntil([&] { return w.explodable->exploded(); }, 100));
}

TEST_F(WallTest, EveryRunnerThatComesInRightPunchesAndTheWallBurstsOnce) {
  Wall w = MakeWall(5, CharacterState::Fit, 3);
  auto& first = Player(0, CharacterState::Fit, 0);
  auto& second = Opponent(-6, CharacterState::Fit, 2);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return w.explodable->exploded(); }, 200));
  // Taken straight after the first burst, as the figure to compare with once the second runner has
  // punched too.
  const auto pieces = w.explodable->pieces().size();
  // The second runner has not begun its punch when the wall bursts, so its own punch meets a wall
  // that is already broken.
  EXPECT_FALSE(second._isPunching);
  ASSERT_TRUE(StepUntil([&] { return second._isPunching; }, 200)) << "the second runner punches too";
  EXPECT_FLOAT_EQ(second.GetMovementSpeed(), 0.0f);
  ASSERT_TRUE(StepUntil([&] { return !second._isPunching; }, 200));
  EXPECT_FLOAT_EQ(second.GetMovementSpeed(), kFitSpeed);
  EXPECT_FLOAT_EQ(first.GetMovementSpeed(), kFitSpeed);
  EXPECT_EQ(w.explodable->pieces().size(), pieces) << "burst once";
  int sparks = 0;
  // Each comparison adds 0 or 1, which counts the wall's direct children that carry the effect's
  // name.
  for (engine::Transform* child : w.area->transform().children()) sparks += child->gameObject().name() == kEffectName;
  EXPECT_EQ(sparks, 2) << "an impact for each punch";
  // The second punch must pass over the broken wall quietly, without this message in the log.
  EXPECT_EQ(log().CountContaining("nothing explodes"), 0u);
}

}  // namespace
}  // namespace timed_test
