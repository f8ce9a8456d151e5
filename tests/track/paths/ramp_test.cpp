// The downhill ramp: a Fat runner tumbles down it on the tumbling line (the ramp's x - 1.5), a
// quarter second per unit of depth, and stands up on the running line (the ramp's x) at the
// bottom; a wrong state is slowed to half speed and starts tumbling as soon as it turns Fat;
// turning away mid-roll stands it up. The ramp tests once, listens until its end marker, and a
// roll in one lane leaves the other lane's roll alone.

#include <gtest/gtest.h>

#include <string>

#include "platform/physics/character_controller.h"
#include "tests/track/paths/paths_fixture.h"
#include "track/character_ramp_area.h"
#include "track/ramp_down_end_behaviour.h"

namespace paths_test {
namespace {

class Ramp : public PathsFixture {
 protected:
  // The trigger covers z 4..6 of the lane at x; the bottom is at a height of 1 (where the
  // fixture's runners stand) and depth `bottomZ`, with the end marker's trigger around it.
  CharacterRampArea& RampAt(float x, float bottomZ = 24, CharacterState need = CharacterState::Fat) {
    auto& ramp = LaneArea<CharacterRampArea>("Ramp " + std::to_string(x), x, 4, 2, need);
    ramp._endPos = &Marker("Bottom", {x, 1, bottomZ});
    ramp._isRampDown = true;
    auto& end = LaneTrigger<RampDownEndBehaviour>("Ramp end", x, bottomZ - 0.5f, 1.5f);
    end._characterRampArea = ramp;
    return ramp;
  }
  [[nodiscard]] static bool MoverOn(const CharController& runner) { return runner.GetCharacterController()->enabled(); }
  // How far the runner has turned about x from lying on its side, in degrees (0 to 180).
  [[nodiscard]] static float TumbledDegrees(const CharController& runner) {
    return engine::Quaternion::Angle(engine::Quaternion::Euler({0, 0, -90}), runner.transform().rotation());
  }
};

TEST_F(Ramp, AFatRunnerTumblesDownAQuarterSecondPerUnitAndStandsUpAtTheBottom) {
  RampAt(0);
  auto& player = Player(0, CharacterState::Fat);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return !MoverOn(player); }, 200));
  const float fromZ = player.transform().position().z;
  EXPECT_FLOAT_EQ(player.transform().position().x, -1.5f);
  EXPECT_EQ(Gait(player), AnimationController::IsRollingHash);
  EXPECT_NEAR(TumbledDegrees(player), 0, 0.01f) << "laid on its side";

  // Half a turn about x every 0.5 s: 72 degrees in 0.2 s.
  Step(10);
  EXPECT_NEAR(TumbledDegrees(player), 72, 0.5f);
  EXPECT_NEAR(player.transform().position().x, -1.5f, 1e-4f);

  int frames = 10;
  ASSERT_TRUE(StepUntil([&] { return MoverOn(player) || (++frames, false); }, 1000));
  const float expected = (24 - fromZ) * 0.25f;
  EXPECT_NEAR(frames * kStep, expected, 2 * kStep) << "a quarter of a second per unit of depth";
  testing_support::ExpectNear(player.transform().position(), {0, 1, 24}, 1e-3f);
  EXPECT_EQ(player.transform().rotation(), engine::Quaternion::identity());
  EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), areas_test::kFatSpeed);
  ASSERT_TRUE(RunTo(player, 30)) << "runs on from the bottom";
}

TEST_F(Ramp, AWrongStateIsHalvedAndTumblesAsSoonAsItTurnsFatUntilItTurnsAway) {
  auto& ramp = RampAt(0);
  auto& player = Player(0, CharacterState::Fit);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return ramp.charController() != nullptr; }, 200));
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), areas_test::kFitSpeed * 0.5f);
  EXPECT_TRUE(MoverOn(player));
  Step(10);

  const float turnedAt = player.transform().position().z;
  player.ChangeState(CharacterState::Fat);
  EXPECT_FALSE(MoverOn(player)) << "tumbling at once";
  EXPECT_FLOAT_EQ(player.transform().position().x, -1.5f);
  EXPECT_EQ(Gait(player), AnimationController::IsRollingHash);
  Step(40);
  const float midZ = player.transform().position().z;
  EXPECT_NEAR(midZ - turnedAt, 40 * kStep / 0.25f, 0.05f) << "four units per second";

  player.ChangeState(CharacterState::Fit);
  EXPECT_TRUE(MoverOn(player));
  EXPECT_FLOAT_EQ(player.transform().position().x, 0);
  EXPECT_EQ(player.transform().rotation(), engine::Quaternion::identity());
  EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
  // The roll is over: it runs on its own feet at its new state's speed, upright.
  Step(50);
  EXPECT_NEAR(player.transform().position().z - midZ, areas_test::kFitSpeed, 0.2f);
  EXPECT_EQ(player.transform().rotation(), engine::Quaternion::identity());
  EXPECT_NEAR(player.transform().position().x, 0, 1e-4f);
}

TEST_F(Ramp, ItTestsTheFirstRunnerOnly) {
  auto& ramp = RampAt(0);
  auto& first = Runner<CharController>("First", "Enemy", 0, 0, CharacterState::Fit);
  auto& second = Runner<CharController>("Second", "Enemy", 0, -3, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(second, 8));
  EXPECT_TRUE(ramp._isTriggered);
  EXPECT_FLOAT_EQ(first.GetMovementSpeed(), areas_test::kFitSpeed * 0.5f);
  EXPECT_FLOAT_EQ(second.GetMovementSpeed(), areas_test::kSkinnySpeed) << "tested nothing";
}

// Each lane's runner tumbles on its own lane's line; the one that stands up first leaves the
// other rolling, though both rolls carry the id "rotation".
TEST_F(Ramp, RollsInBothLanesStandUpEachInItsOwnLane) {
  RampAt(-2, 14);
  RampAt(2, 24);
  auto& player = Player(0, CharacterState::Fat, -2);
  auto& opponent = Opponent(0, CharacterState::Fat, 2);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return !MoverOn(player) && !MoverOn(opponent); }, 200));
  EXPECT_FLOAT_EQ(player.transform().position().x, -3.5f);
  EXPECT_FLOAT_EQ(opponent.transform().position().x, 0.5f);
  ASSERT_TRUE(StepUntil([&] { return MoverOn(player); }, 1000));
  EXPECT_FLOAT_EQ(player.transform().position().x, -2);
  const float opponentZ = opponent.transform().position().z;
  Step(10);
  EXPECT_FALSE(MoverOn(opponent));
  EXPECT_NEAR(opponent.transform().position().z - opponentZ, 10 * kStep / 0.25f, 0.05f) << "still rolling";
  ASSERT_TRUE(StepUntil([&] { return MoverOn(opponent); }, 1000));
  testing_support::ExpectNear(opponent.transform().position(), {2, 1, 24}, 1e-3f);
}

// Trigger entry subscribes twice (the base and the ramp); the mover going off leaves the trigger
// and drops one; the end marker drops the other, and later changes reach the ramp no more.
TEST_F(Ramp, ItListensFromEntryUntilTheEndMarker) {
  auto& ramp = RampAt(0, 16);
  auto& player = Player(0, CharacterState::Fat);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return ramp.charController() != nullptr; }, 200));
  EXPECT_EQ(ramp.stateSubscriptionCount(), 2u);
  Step(2);
  EXPECT_EQ(ramp.stateSubscriptionCount(), 1u) << "left the trigger as the mover went off";
  ASSERT_TRUE(StepUntil([&] { return MoverOn(player); }, 1000));
  Step(2);
  EXPECT_EQ(ramp.stateSubscriptionCount(), 0u);
  player.ChangeState(CharacterState::Fit);
  player.ChangeState(CharacterState::Fat);
  EXPECT_TRUE(MoverOn(player)) << "no second roll after the ramp";
  EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
}

// A change heard twice (the double subscription) starts one roll, not two on top of each other.
TEST_F(Ramp, AChangeHeardTwiceStartsOneRoll) {
  auto& ramp = RampAt(0);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return ramp.stateSubscriptionCount() == 2u; }, 200));
  player.ChangeState(CharacterState::Fat);
  EXPECT_EQ(engine::Tweens(world()).CountById("rotation"), 2) << "one move and one tumble";
  Step(20);
  EXPECT_NEAR(TumbledDegrees(player), 144, 0.5f) << "a half turn per 0.5 s, not twice that";
}

TEST_F(Ramp, ARampThatIsNotDownhillNeitherRollsNorStandsUp) {
  auto& ramp = RampAt(0);
  ramp._isRampDown = false;
  auto& player = Player(0, CharacterState::Fat);
  StartRace();
  ASSERT_TRUE(RunTo(player, 8));
  EXPECT_TRUE(MoverOn(player));
  player.ChangeState(CharacterState::Fit);
  player.ChangeState(CharacterState::Fat);
  EXPECT_TRUE(MoverOn(player));
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), areas_test::kFatSpeed);
}

}  // namespace
}  // namespace paths_test
