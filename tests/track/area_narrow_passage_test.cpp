// The low ceiling and the tight corridor: the slow pass, the player's obstacle camera, the
// push-back on a wrong state, and the Skinny-only speed rule for changes inside.

#include <gtest/gtest.h>

#include <string>

#include "platform/camera/virtual_camera.h"
#include "tests/track/areas_fixture.h"
#include "track/character_low_ceiling_area.h"
#include "track/character_tight_corridor_area.h"
#include "track/obstacle_cam_start_behaviour.h"
#include "track/obstacle_end_behaviour.h"

namespace areas_test {
namespace {

// Runs one set of tests over two area types, the low ceiling and the tight corridor; PassGait
// supplies the only expectation that differs, the gait of the slow pass. Passage builds an area
// together with an obstacle camera of its own, and each test sends runners in and reads back
// speed, gait and camera. The general template has no body, so a further area type used here
// without its own PassGait fails to link.
template <class PassageArea>
int PassGait();
template <>
int PassGait<CharacterLowCeilingArea>() {
  return AnimationController::IsCrawlingHash;
}
template <>
int PassGait<CharacterTightCorridorArea>() {
  return AnimationController::IsSideSteppingHash;
}

template <class PassageArea>
class NarrowPassage : public AreasFixture {
 protected:
  // The area from z - depth/2 to z + depth/2, with an obstacle camera of its own (on an object
  // without a trigger, so only the area moves it).
  PassageArea& Passage(float z, CharacterState need, float depth = 10) {
    PassageArea& area = this->template StateArea<PassageArea>("Passage", z, need, depth);
    engine::GameObject& camObject = world().CreateGameObject("ObstacleCam");
    camera = &camObject.AddComponent<engine::VirtualCamera>();
    // The resting value: a priority still at 10 means the area left the camera alone, and 100
    // means the player's pass raised it.
    camera->SetPriority(10);
    auto& start = camObject.AddComponent<ObstacleCamStartBehaviour>();
    start._obstacleCam = camera;
    area._obstacleCamStartBehaviour = &start;
    return area;
  }

  // Points to the camera of the latest Passage call and is null before the first. The camera's
  // object belongs to the world and is not removed when a test destroys the area.
  engine::VirtualCamera* camera = nullptr;
};

using PassageTypes = ::testing::Types<CharacterLowCeilingArea, CharacterTightCorridorArea>;
TYPED_TEST_SUITE(NarrowPassage, PassageTypes);

TYPED_TEST(NarrowPassage, TheRightStatePassesSlowlyAndThePlayerGetsTheCloseUp) {
  // The this-> is required throughout: a typed test's body is a class template whose base depends
  // on TypeParam, so inherited names are not found without it.
  this->Passage(10, CharacterState::Skinny);
  auto& player = this->Player(0, CharacterState::Skinny);
  this->StartRace();
  // The area reaches from z 5 to 15, so at 6 the runner is inside, and two more units at the slow
  // speed keep it there.
  ASSERT_TRUE(this->RunTo(player, 6));
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), 2.0f);
  EXPECT_EQ(this->Gait(player), PassGait<TypeParam>());
  EXPECT_EQ(this->camera->priority(), 100);
  EXPECT_EQ(this->camera->follow(), &player.transform());
  EXPECT_EQ(this->camera->lookAt(), &player.transform());
  const float z = player.transform().position().z;
  this->Step(50);  // one second under the obstacle
  EXPECT_NEAR(player.transform().position().z - z, 2.0f, 0.05f);
}

TYPED_TEST(NarrowPassage, TheOpponentPassesSlowlyWithoutTouchingTheCamera) {
  // The demand is Fit here, so the slow pass is also shown for a state other than Skinny.
  this->Passage(10, CharacterState::Fit);
  auto& opponent = this->Opponent(0, CharacterState::Fit);
  this->StartRace();
  ASSERT_TRUE(this->RunTo(opponent, 6));
  EXPECT_FLOAT_EQ(opponent.GetMovementSpeed(), 2.0f);
  EXPECT_EQ(this->Gait(opponent), PassGait<TypeParam>());
  EXPECT_EQ(this->camera->priority(), 10);
  EXPECT_EQ(this->camera->follow(), nullptr);
}

TYPED_TEST(NarrowPassage, AWrongStateIsPushedBackAndTestedAgainWhenItComesBack) {
  this->Passage(5, CharacterState::Skinny, 2);
  auto& player = this->Player(0, CharacterState::Fat);
  this->StartRace();
  // The push starts on touching the front at z 4. The position is read on that same step, before
  // the runner has been moved back.
  ASSERT_TRUE(this->StepUntil([&] { return player._forced; }, 200));
  const float hitAt = player.transform().position().z;
  EXPECT_TRUE(this->Triggered(player, AnimationController::TriggerBumpWallHash));
  EXPECT_EQ(player.GetCurrentState(), CharacterState::Fat);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), kFatSpeed);
  EXPECT_TRUE(player._gameRunning) << "a push-back does not stop the runner";
  EXPECT_EQ(this->camera->priority(), 10);

  // Two seconds back, over about the running speed in units, and out of the area.
  ASSERT_TRUE(this->StepUntil([&] { return !player._forced; }, 150));
  EXPECT_NEAR(hitAt - player.transform().position().z, kFatSpeed, 0.3f);
  EXPECT_TRUE(player._canTransform);

  player.ChangeState(CharacterState::Skinny);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), kSkinnySpeed) << "outside, the area no longer hears changes";
  // The runner is Skinny by now, so this second entry passes; the speed of 2 can only come from
  // the area, since outside it the state's own speed applies.
  ASSERT_TRUE(this->StepUntil([&] { return player.GetMovementSpeed() == 2.0f; }, 200)) << "no second test";
  EXPECT_EQ(this->Gait(player), PassGait<TypeParam>());
  EXPECT_FALSE(player._forced);
  EXPECT_EQ(this->camera->priority(), 100);
}

TYPED_TEST(NarrowPassage, InsideOnlySkinnyMovesOnWhateverTheAreaDemands) {
  struct Change {
    CharacterState to;
    float speed;  // units per second after it
  };
  // Each halt is followed by Skinny, which shows that a stopped runner can start again. Fit must
  // halt it even in the pass where the area demands Fit.
  const Change changes[] = {{CharacterState::Fat, 0}, {CharacterState::Skinny, 2}, {CharacterState::Fit, 0},
                            {CharacterState::Skinny, 2}};
  for (CharacterState need : {CharacterState::Skinny, CharacterState::Fit}) {
    SCOPED_TRACE(std::string("the area demands ") + std::string(ToString(need)));
    // A depth of 14 gives z 3 to 17, long enough for the runner to stay inside through all four
    // changes.
    auto& area = this->Passage(10, need, 14);
    auto& player = this->Player(0, need);
    this->StartRace();
    ASSERT_TRUE(this->RunTo(player, 5));
    ASSERT_FLOAT_EQ(player.GetMovementSpeed(), 2.0f);
    for (const Change& c : changes) {
      player.ChangeState(c.to);
      EXPECT_FLOAT_EQ(player.GetMovementSpeed(), c.speed) << "turned " << ToString(c.to);
      const float z = player.transform().position().z;
      this->Step(10);
      // Ten steps are 0.2 seconds, so Skinny covers 2 * 0.2 = 0.4 units and a halted runner none.
      EXPECT_NEAR(player.transform().position().z - z, c.speed * 0.2f, 0.01f) << "turned " << ToString(c.to);
    }
    engine::Destroy(area.gameObject());
    engine::Destroy(player.gameObject());
    this->Step();
  }
}

TYPED_TEST(NarrowPassage, AChangeInsideActsOnTheRunnerThatEnteredLast) {
  this->Passage(10, CharacterState::Skinny, 16);
  auto& player = this->Player(0, CharacterState::Skinny, 0);
  // It starts three units behind and in another lane, so it enters second without bumping into the
  // player, which is already slowed inside the area.
  auto& opponent = this->Opponent(-3, CharacterState::Skinny, 2);
  this->StartRace();
  ASSERT_TRUE(this->RunTo(opponent, 4));  // both inside, the opponent last
  // The area holds a single runner, the last to enter. The player's change is heard, but its
  // effect falls on the opponent.
  player.ChangeState(CharacterState::Fat);
  EXPECT_FLOAT_EQ(opponent.GetMovementSpeed(), 0.0f) << "the last runner halts";
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), kFatSpeed) << "the runner that changed runs on at its state's speed";
}

TYPED_TEST(NarrowPassage, TheEndMarkerGivesBackTheGaitAndTheSpeedOfASlowDownArea) {
  for (bool slowDown : {true, false}) {
    SCOPED_TRACE(slowDown ? "slow-down marker" : "plain marker");
    auto& area = this->Passage(5, CharacterState::Skinny, 4);
    auto& end = this->template Area<ObstacleEndBehaviour>("End", 8, 1);
    end._isSlowDownArea = slowDown;
    auto& player = this->Player(0, CharacterState::Skinny);
    this->StartRace();
    // The passage ends at z 7 and the marker spans 7.5 to 8.5, so the speed of 2 is read before
    // the marker is passed.
    ASSERT_TRUE(this->RunTo(player, 7));
    ASSERT_FLOAT_EQ(player.GetMovementSpeed(), 2.0f);
    ASSERT_TRUE(this->RunTo(player, 9.5f));
    this->Step();
    EXPECT_EQ(this->Gait(player), AnimationController::IsRunningHash);
    // Either marker restores the gait, but only a slow-down marker restores the speed; after a
    // plain one the runner goes on at 2.
    EXPECT_FLOAT_EQ(player.GetMovementSpeed(), slowDown ? kSkinnySpeed : 2.0f);
    engine::Destroy(area.gameObject());
    engine::Destroy(end.gameObject());
    engine::Destroy(player.gameObject());
    this->Step();
  }
}

}  // namespace
}  // namespace areas_test
