// The grind rail and the roll both rails share: the right state brings the rail out and rolls
// the runner along it (hips spinning, animator off) until it leaves; a wrong state gets no rail;
// turning away on the rail takes it away for good.

#include <gtest/gtest.h>

#include "tests/track/paths/paths_fixture.h"
#include "track/character_rail_area.h"
#include "track/runner_rolling.h"

namespace paths_test {
namespace {

class GrindRail : public PathsFixture {
 protected:
  // The rail's trigger covers z 4..12; its two pieces start hidden.
  CharacterRailArea& Rail(CharacterState need) {
    auto& area = LaneArea<CharacterRailArea>("Rail", 0, 4, 8, need);
    for (const char* name : {"Piece 1", "Piece 2"}) {
      engine::GameObject& piece = world().CreateGameObject(name);
      piece.SetActive(false);
      area._railPieces.emplace_back(piece);
    }
    return area;
  }
  [[nodiscard]] static bool PiecesShown(const CharacterRailArea& area) {
    for (const auto& piece : area._railPieces)
      if (!piece->activeSelf()) return false;
    return true;
  }
  [[nodiscard]] static bool NoPieceShown(const CharacterRailArea& area) {
    for (const auto& piece : area._railPieces)
      if (piece->activeSelf()) return false;
    return true;
  }
};

TEST_F(GrindRail, TheRightStateRollsAlongTheRailUntilItLeaves) {
  auto& rail = Rail(CharacterState::Skinny);
  auto& player = Player(0, CharacterState::Skinny);
  engine::Transform& hips = GiveHips(player);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return PiecesShown(rail); }, 200));
  EXPECT_TRUE(Triggered(player, AnimationController::TriggerRollingHash));
  Step(2);
  EXPECT_FALSE(AnimatorOn(player).enabled()) << "the animator would turn the hips back";
  // 60 degrees every 0.1 s: 12 degrees per fixed step, about the hips' own x axis.
  const engine::Quaternion before = hips.localRotation();
  Step();
  const engine::Quaternion turn = engine::Quaternion::Inverse(before) * hips.localRotation();
  EXPECT_NEAR(engine::Quaternion::Angle(before, hips.localRotation()), 12.0f, 0.05f);
  testing_support::ExpectNear(turn * Vector3::up(), engine::Quaternion::AngleAxis(12, Vector3::right()) * Vector3::up(),
                              1e-3f);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), areas_test::kSkinnySpeed) << "it rolls at its running speed";

  ASSERT_TRUE(RunTo(player, 14));
  EXPECT_TRUE(AnimatorOn(player).enabled());
  EXPECT_EQ(hips.localRotation(), engine::Quaternion::identity());
  EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
  EXPECT_EQ(engine::Tweens(world()).CountByTarget(&hips), 0);
  EXPECT_EQ(rail.stateSubscriptionCount(), 0u);
  EXPECT_TRUE(PiecesShown(rail));
}

TEST_F(GrindRail, AWrongStateGetsNoRailAndNoRoll) {
  auto& rail = Rail(CharacterState::Skinny);
  auto& player = Player(0, CharacterState::Fat);
  GiveHips(player);
  StartRace();
  ASSERT_TRUE(RunTo(player, 8));
  EXPECT_TRUE(NoPieceShown(rail));
  EXPECT_FALSE(Triggered(player, AnimationController::TriggerRollingHash));
  EXPECT_TRUE(AnimatorOn(player).enabled());
}

TEST_F(GrindRail, TurningAwayOnTheRailTakesItAwayForGood) {
  auto& rail = Rail(CharacterState::Fit);
  auto& player = Player(0, CharacterState::Fit);
  GiveHips(player);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return PiecesShown(rail); }, 200));
  player.ChangeState(CharacterState::Fat);
  EXPECT_TRUE(NoPieceShown(rail));
  Step(5);
  player.ChangeState(CharacterState::Fit);
  Step(5);
  EXPECT_TRUE(NoPieceShown(rail)) << "changing back does not bring the rail back";
}

// The roll stopped in the frame it began keeps the animator on: its switch-off at the end of
// the frame finds no roll.
TEST_F(GrindRail, ARollStoppedInItsFirstFrameKeepsTheAnimator) {
  auto& rail = Rail(CharacterState::Skinny);
  auto& player = Player(0, CharacterState::Skinny);
  engine::Transform& hips = GiveHips(player);
  runner_rolling::Start(player, 60, rail);
  runner_rolling::Stop(player);
  Step(3);
  EXPECT_TRUE(AnimatorOn(player).enabled());
  EXPECT_EQ(hips.localRotation(), engine::Quaternion::identity());
}

TEST_F(GrindRail, ARunnerWithoutHipsRollsWithoutSpinning) {
  Rail(CharacterState::Skinny);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 8));
  EXPECT_TRUE(Triggered(player, AnimationController::TriggerRollingHash));
  EXPECT_EQ(log().CountContaining("has no _hipsTransform"), 1u);
  EXPECT_TRUE(AnimatorOn(player).enabled());
}

}  // namespace
}  // namespace paths_test
