// The climbing wall through the real area: every runner is frozen and moved to the foot of the
// wall in 0.5 s, then climbs; a Fat runner lets go at 30 % of the climb, a Skinny one at 65 %,
// and only a Fit one reaches the top.

#include <gtest/gtest.h>

#include <string>

#include "platform/physics/character_controller.h"
#include "tests/track/paths/paths_fixture.h"
#include "track/character_climb_area.h"

namespace paths_test {
namespace {

class ClimbWall : public PathsFixture {
 protected:
  static constexpr float kSeconds = 1.0f;
  const Vector3 kFoot{0, 1, 7};
  const Vector3 kTop{0, 9, 10};
  const Vector3 kEnd{3, 5, 14};

  // The wall's foot is the area's own position; its trigger lies before it, at z 4..6.
  CharacterClimbArea& Wall() {
    engine::GameObject& object = world().CreateGameObject("Climbing wall");
    object.transform().SetPosition(kFoot);
    auto& box = object.AddComponent<engine::BoxCollider>();
    box.SetCenter({0, 0.25f, -2});
    box.SetSize({2.6f, 3, 2});
    box.SetIsTrigger(true);
    auto& wall = object.AddComponent<CharacterClimbArea>();
    wall._needCharacterState = CharacterState::Fit;
    wall._endPosition = &Marker("End", kEnd);
    wall._yOffsetPosition = &Marker("Top", kTop);
    wall._climbCompleteSecond = kSeconds;
    wall._offsetForSkinny = {0, 0, -0.2f};
    wall._offsetForFit = {0, 0.1f, 0};
    wall._offsetForFat = {0, 0, -0.4f};
    return wall;
  }
};

TEST_F(ClimbWall, EachStateClimbsAsFarAsItsGrip) {
  struct Case {
    CharacterState state;
    float letsGoAt;  // share of the climb; 1: the top
  };
  for (const Case c : {Case{CharacterState::Fit, 1.0f}, Case{CharacterState::Fat, CharController::kFatClimbCutOff},
                       Case{CharacterState::Skinny, CharController::kSkinnyClimbCutOff}}) {
    SCOPED_TRACE(ToString(c.state));
    auto& wall = Wall();
    auto& player = Player(0, c.state);
    const Vector3 offset = c.state == CharacterState::Fat   ? wall._offsetForFat
                           : c.state == CharacterState::Fit ? wall._offsetForFit
                                                            : wall._offsetForSkinny;
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return !player.enabled(); }, 200));
    EXPECT_FALSE(player.GetCharacterController()->enabled());
    EXPECT_TRUE(Triggered(player, AnimationController::TriggerJumpingHash));
    EXPECT_EQ(Gait(player), AnimationController::IsMonkeyBarMovingHash);

    // To the foot of the wall plus the state's offset in 0.5 s, then the climb begins there.
    int frames = 0;
    ASSERT_TRUE(StepUntil([&] { return player.enabled() || (++frames, false); }, 200));
    EXPECT_NEAR(frames * kStep, CharacterClimbArea::kApproachSeconds, 1.5 * kStep);
    testing_support::ExpectNear(player.transform().position(), kFoot + offset, 1e-4f);
    ASSERT_TRUE(player._isJumping);
    EXPECT_TRUE(player._isClimbing);
    EXPECT_FALSE(static_cast<bool>(player._onCompleteJump));
    EXPECT_EQ(player._jumpingData.StartPosition, kFoot);
    EXPECT_EQ(player._jumpingData.YOffsetPosition, kTop);
    EXPECT_EQ(player._jumpingData.EndPosition, (Vector3{offset.x, kEnd.y, kEnd.z})) << "in the runner's own lane";
    EXPECT_EQ(player._jumpingData.OffsetForFat, wall._offsetForFat);
    EXPECT_EQ(player._jumpingData.OffsetForFit, wall._offsetForFit);
    EXPECT_EQ(player._jumpingData.OffsetForSkinny, wall._offsetForSkinny);

    float heldTo = 0;
    ASSERT_TRUE(StepUntil([&] { return !player._isJumping || (heldTo = player._jumpTimer, false); }, 200));
    const float release = player._jumpTimer;
    EXPECT_GE(release, c.letsGoAt);
    EXPECT_LT(heldTo, c.letsGoAt);
    EXPECT_TRUE(player.GetCharacterController()->enabled());
    const Vector3 at = player.transform().position();
    if (c.letsGoAt < 1) {
      EXPECT_NE(Gait(player), AnimationController::IsRunningHash) << "a climber that lets go does not run on";
      // It drops straight down from where it let go, to the floor.
      ASSERT_TRUE(StepUntil([&] { return player.transform().position().y < 1.05f; }, 200));
      EXPECT_NEAR(player.transform().position().y, 1.0f, 0.1f);
      EXPECT_NEAR(player.transform().position().z, at.z, 0.2f);
    } else {
      EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
      testing_support::ExpectNear(at, Vector3{offset.x, kEnd.y, kEnd.z} + offset, 0.3f);
    }
    engine::Destroy(wall.gameObject());
    engine::Destroy(player.gameObject());
    Step();
  }
}

TEST_F(ClimbWall, WithoutAMarkerItWarnsAndTheRunnerRunsOn) {
  auto& wall = Wall();
  wall._endPosition = nullptr;
  auto& player = Player(0, CharacterState::Fit);
  StartRace();
  ASSERT_TRUE(RunTo(player, 9));
  EXPECT_TRUE(player.enabled());
  EXPECT_FALSE(player._isJumping);
  EXPECT_EQ(log().CountContaining("has no _endPosition: no climb"), 1u);
}

}  // namespace
}  // namespace paths_test
