// The jump: the right state flies a curve that lands in the runner's own lane at the end marker's
// height and depth; a wrong state keeps running.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/expect_near.h"
#include "tests/track/areas_fixture.h"
#include "track/character_jump_area.h"

namespace areas_test {
namespace {

// Runs the jump area against a live race instead of calling it directly. The fixture builds the
// area with two marker objects and hands it their transforms; each test then puts a runner at z 0,
// starts the race and steps until the runner has met the area. The results are read from the
// runner: its jump data, its animation trigger, its mover and where it ends up.
class JumpArea : public AreasFixture {
 protected:
  // Entry at z 4..6; the landing marker sits off both lanes, above the floor.
  CharacterJumpArea& Jump(CharacterState need) {
    auto& area = StateArea<CharacterJumpArea>("Jump", 5, need, 2);
    engine::GameObject& end = world().CreateGameObject("End");
    end.transform().SetPosition({5, 3, 20});
    engine::GameObject& top = world().CreateGameObject("Top");
    top.transform().SetPosition({-4, 8, 12});
    area._endPosition = &end.transform();
    area._yOffsetPosition = &top.transform();
    area._jumpCompleteSecond = 1.0f;
    return area;
  }
};

TEST_F(JumpArea, TheRightStateLandsInItsOwnLaneAtTheMarkersHeightAndDepth) {
  // Two lanes, because a landing at x 0 alone could not tell the runner's own lane from a fixed
  // zero.
  for (float lane : {0.0f, 2.0f}) {
    SCOPED_TRACE("lane x = " + std::to_string(lane));
    auto& area = Jump(CharacterState::Fat);
    auto& runner = Runner<CharController>("Runner", "Enemy", lane, 0, CharacterState::Fat);
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return runner._isJumping; }, 200));
    const Vector3 takeOff = runner._jumpingData.StartPosition;
    EXPECT_NEAR(takeOff.x, lane, 1e-4f);
    EXPECT_TRUE(Triggered(runner, AnimationController::TriggerJumpingHash));
    EXPECT_FALSE(runner.GetCharacterController()->enabled());
    EXPECT_FALSE(runner._isClimbing);
    EXPECT_FALSE(static_cast<bool>(runner._onCompleteJump));
    // The end marker stands at x 5, so the lane's x here shows that only its height and depth are
    // used; the top marker arrives unchanged, with its own x of -4.
    EXPECT_EQ(runner._jumpingData.EndPosition, (Vector3{lane, 3, 20}));
    EXPECT_EQ(runner._jumpingData.YOffsetPosition, (Vector3{-4, 8, 12}));
    EXPECT_FLOAT_EQ(runner._jumpingData.JumpCompleteSecond, 1.0f);
    for (const Vector3& offset : {runner._jumpingData.OffsetForSkinny, runner._jumpingData.OffsetForFit,
                                  runner._jumpingData.OffsetForFat})
      EXPECT_EQ(offset, Vector3::zero());

    int frames = 0;
    // The comma expression counts a frame and yields false while the flight lasts, so frames ends
    // up as the number of steps in the air: 1 second at 0.02 seconds a step is 50, give or take
    // the one at either end.
    ASSERT_TRUE(StepUntil([&] { return !runner._isJumping || (++frames, false); }, 100));
    EXPECT_NEAR(frames, 50, 1) << "the flight lasts _jumpCompleteSecond";
    // The last step may pass the curve's end by a frame's share of it.
    testing_support::ExpectNear(runner.transform().position(), Vector3{lane, 3, 20}, 0.35f);
    EXPECT_TRUE(runner.GetCharacterController()->enabled());
    EXPECT_EQ(Gait(runner), AnimationController::IsRunningHash);
    engine::Destroy(area.gameObject());
    engine::Destroy(runner.gameObject());
    Step();
  }
}

TEST_F(JumpArea, AWrongStateRunsOnIntoTheObstacle) {
  Jump(CharacterState::Fit);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  // The area ends at z 6, so at z 8 the runner has been tested and has left it.
  ASSERT_TRUE(RunTo(player, 8));
  EXPECT_FALSE(player._isJumping);
  EXPECT_FALSE(Triggered(player, AnimationController::TriggerJumpingHash));
  EXPECT_TRUE(player.GetCharacterController()->enabled());
  EXPECT_NEAR(player.transform().position().y, 1.0f, 0.1f);
}

TEST_F(JumpArea, WithoutALandingMarkerItWarnsAndDoesNotJump) {
  auto& area = Jump(CharacterState::Skinny);
  area._endPosition = nullptr;
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 8));
  EXPECT_FALSE(player._isJumping);
  EXPECT_EQ(log().CountContaining("has no _endPosition"), 1u);
}

}  // namespace
}  // namespace areas_test
