// The slide rail: the right state is snapped to the start marker, follows the curve for
// _jumpCompleteSecond seconds rolling, and is handed to physics with the configured impulse;
// level content gives the runner its mover back where it lands (an EventTrigger). A wrong state
// gets nothing; turning away on the rail drops the runner; the rail keeps listening after it.

#include <gtest/gtest.h>

#include "platform/physics/character_controller.h"
#include "tests/track/paths/paths_fixture.h"
#include "track/character_rail_slide_area.h"
#include "track/event_trigger.h"

namespace paths_test {
namespace {

class SlideRail : public PathsFixture {
 protected:
  static constexpr float kSeconds = 1.0f;

  // The trigger covers z 4..6; the curve runs from (0, 1.5, 6.5) through (0, 0, 9) to z 12 at a
  // height of 3 (runner positions: the fixture's runners stand at y = 1).
  CharacterRailSlideArea& Slide(CharacterState need) {
    auto& area = LaneArea<CharacterRailSlideArea>("Slide", 0, 4, 2, need);
    area._startPosition = &Marker("Start", {0, 1.5f, 6.5f});
    area._yOffsetPosition = &Marker("Dip", {0, 0, 9});
    area._endPosition = &Marker("End", {-3, 3, 12});
    area._jumpCompleteSecond = kSeconds;
    area._addForce = {0, 4, 6};
    return area;
  }
  PlayerController& Slider(CharacterState state, float x = 0.2f) {
    auto& player = Player(0, state, x);
    GiveHips(player);
    GiveBody(player);
    return player;
  }
};

TEST_F(SlideRail, TheRightStateSlidesTheCurveAndIsFlungByPhysics) {
  auto& slide = Slide(CharacterState::Skinny);
  auto& player = Slider(CharacterState::Skinny);
  auto& body = *player.GetComponent<engine::Rigidbody>();
  body.SetMass(2);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return player._isJumping; }, 200));
  // Snapped to the start marker, and one step along the curve from there in the same frame.
  EXPECT_EQ(player._jumpingData.StartPosition, (Vector3{0, 1.5f, 6.5f}));
  testing_support::ExpectNear(
      player.transform().position(),
      CharController::GetQuadreticPosition(player._jumpTimer, {0, 1.5f, 6.5f}, {0, 0, 9}, {0.2f, 3, 12}));
  EXPECT_EQ(player._jumpingData.YOffsetPosition, (Vector3{0, 0, 9}));
  EXPECT_EQ(player._jumpingData.EndPosition, (Vector3{0.2f, 3, 12})) << "the runner's own x, the marker's y and z";
  EXPECT_FALSE(player._isClimbing);
  for (const Vector3& offset :
       {player._jumpingData.OffsetForSkinny, player._jumpingData.OffsetForFit, player._jumpingData.OffsetForFat})
    EXPECT_EQ(offset, Vector3::zero());
  EXPECT_FALSE(player.GetCharacterController()->enabled());
  EXPECT_TRUE(Triggered(player, AnimationController::TriggerRollingHash));

  int frames = 0;
  ASSERT_TRUE(StepUntil([&] { return !player._isJumping || (++frames, false); }, 200));
  EXPECT_NEAR(frames, kSeconds / kStep, 1) << "the curve lasts _jumpCompleteSecond";
  // Handed to physics in that frame, before any physics step: the impulse over the mass.
  EXPECT_FALSE(player.GetCharacterController()->enabled());
  EXPECT_FALSE(body.isKinematic());
  testing_support::ExpectNear(body.velocity(), {0, 2, 3});
  EXPECT_TRUE(LandingCollider(player)->enabled());
  EXPECT_FALSE(AnimatorOn(player).enabled()) << "still rolling in the air";

  // Flies on and lands on the floor with its body's collider.
  const float leftAt = player.transform().position().z;
  Step(100);
  EXPECT_GT(player.transform().position().z, leftAt + 2);
  EXPECT_NEAR(player.transform().position().y, 1.0f, 0.05f);
  EXPECT_EQ(slide.stateSubscriptionCount(), 1u) << "leaving keeps the subscription";

  slide.EnableCharController();
  EXPECT_TRUE(player.GetCharacterController()->enabled());
  EXPECT_TRUE(body.isKinematic());
  EXPECT_FALSE(LandingCollider(player)->enabled());
  EXPECT_TRUE(AnimatorOn(player).enabled());
  EXPECT_EQ(Gait(player), AnimationController::IsRunningHash);
  const float landedAt = player.transform().position().z;
  Step(25);
  EXPECT_NEAR(player.transform().position().z - landedAt, areas_test::kSkinnySpeed * 0.5f, 0.1f) << "runs on";
}

TEST_F(SlideRail, AWrongStateRunsOnWithoutTheRail) {
  Slide(CharacterState::Skinny);
  auto& player = Slider(CharacterState::Fit);
  StartRace();
  ASSERT_TRUE(RunTo(player, 14));
  EXPECT_FALSE(Triggered(player, AnimationController::TriggerRollingHash));
  EXPECT_TRUE(player.GetComponent<engine::Rigidbody>()->isKinematic());
  EXPECT_NEAR(player.transform().position().x, 0.2f, 1e-4f);
}

TEST_F(SlideRail, TurningAwayOnTheRailDropsTheRunner) {
  Slide(CharacterState::Skinny);
  auto& player = Slider(CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return player._isJumping && player._jumpTimer > 0.3f; }, 200));
  player.ChangeState(CharacterState::Fat);
  EXPECT_FALSE(player._isJumping);
  EXPECT_TRUE(player.GetCharacterController()->enabled());
  EXPECT_TRUE(AnimatorOn(player).enabled());
  EXPECT_EQ(player.HipsTransform()->localRotation(), engine::Quaternion::identity());
  // Down to the floor under its own gravity, never flung.
  Step(100);
  EXPECT_NEAR(player.transform().position().y, 1.0f, 0.1f);
  EXPECT_TRUE(player.GetComponent<engine::Rigidbody>()->isKinematic());
  EXPECT_FALSE(LandingCollider(player)->enabled());
}

// Where the flung runner comes down, the level's EventTrigger hands it back to its mover.
TEST_F(SlideRail, ALandingTriggerGivesTheRunnerItsMoverBack) {
  auto& slide = Slide(CharacterState::Skinny);
  auto& landing = world().CreateGameObject("Landing");
  landing.transform().SetPosition({0, 0, 12});
  auto& box = landing.AddComponent<engine::BoxCollider>();
  box.SetCenter({0, 0.1f, 9});
  box.SetSize({2.6f, 0.4f, 18});
  box.SetIsTrigger(true);
  auto& trigger = landing.AddComponent<EventTrigger>();
  trigger._onTriggerEvents.push_back({&slide.gameObject(), TriggerAction::EnableCharController, true});
  auto& player = Slider(CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return player._isJumping; }, 200));
  ASSERT_TRUE(StepUntil([&] { return !player._isJumping; }, 200));
  ASSERT_TRUE(StepUntil([&] { return player.GetCharacterController()->enabled(); }, 200));
  EXPECT_LT(player.transform().position().y, 1.4f) << "given back as it comes down on the floor";
  EXPECT_TRUE(player.GetComponent<engine::Rigidbody>()->isKinematic());
  EXPECT_FALSE(LandingCollider(player)->enabled());
  const float z = player.transform().position().z;
  Step(50);
  EXPECT_GT(player.transform().position().z, z + 4) << "running again";
  EXPECT_NEAR(player.transform().position().y, 1.0f, 0.05f);
  EXPECT_EQ(log().CountContaining("EventTrigger"), 0u);
}

TEST_F(SlideRail, ALandingTriggerAimedElsewhereWarnsAndRunsItsOtherActions) {
  auto& landing = world().CreateGameObject("Landing");
  auto& gate = world().CreateGameObject("Gate");
  auto& trigger = landing.AddComponent<EventTrigger>();
  trigger._onTriggerEvents.push_back({&gate, TriggerAction::EnableCharController, true});
  trigger._onTriggerEvents.push_back({&gate, TriggerAction::SetActive, false});
  trigger.Invoke();
  EXPECT_EQ(log().CountContaining("EnableCharController skipped, the target has no CharacterRailSlideArea"), 1u);
  EXPECT_FALSE(gate.activeSelf());
}

TEST_F(SlideRail, WithoutARigidbodyTheRunnerDropsFromTheEndOfTheCurve) {
  Slide(CharacterState::Skinny);
  auto& player = Player(0, CharacterState::Skinny, 0.2f);
  GiveHips(player);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return player._isJumping; }, 200));
  ASSERT_TRUE(StepUntil([&] { return !player._isJumping; }, 200));
  EXPECT_EQ(log().CountContaining("has no Rigidbody to fling"), 1u);
  EXPECT_TRUE(player.GetCharacterController()->enabled());
  EXPECT_TRUE(AnimatorOn(player).enabled());
  Step(100);
  EXPECT_NEAR(player.transform().position().y, 1.0f, 0.1f);
  EXPECT_GT(player.transform().position().z, 13);
}

TEST_F(SlideRail, WithoutAMarkerItWarnsAndDoesNotSlide) {
  auto& slide = Slide(CharacterState::Skinny);
  slide._yOffsetPosition = nullptr;
  auto& player = Slider(CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 10));
  EXPECT_FALSE(player._isJumping);
  EXPECT_EQ(log().CountContaining("has no _yOffsetPosition: no slide"), 1u);
}

}  // namespace
}  // namespace paths_test
