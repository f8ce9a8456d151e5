// The small markers of the track: the transform lock, the gap, the event trigger.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/explodable.h"
#include "platform/anim/particle_system.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "tests/track/areas_fixture.h"
#include "track/character_can_transform_collision.h"
#include "track/event_trigger.h"
#include "track/gap_behaviour.h"

namespace areas_test {
namespace {

// A runner whose stepwise change, the one the lock gates, can be asked for from a test.
class SteppingRunner : public CharController {
 public:
  using CharController::ChangeCharacterState;
};

// Groups the lock and gap tests; the shared fixture gives them everything they need.
class TrackMarkers : public AreasFixture {};

TEST_F(TrackMarkers, TheLockGatesOnlyTheStepwiseChange) {
  // The lock has to act both on a runner that overlaps its trigger and on one that is stopped by
  // its solid box.
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "bumped into" : "passed through");
    auto& lock = Area<CharacterCanTransformCollision>("Lock", 5, 1);
    lock._canTransform = false;
    if (solid) lock.GetComponent<engine::BoxCollider>()->SetIsTrigger(false);
    auto& runner = Runner<SteppingRunner>("Runner", "Enemy", 0, 0, CharacterState::Skinny);
    StartRace();
    // Waits for the flag and not for a position, since a solid box keeps the runner from ever
    // getting past it.
    ASSERT_TRUE(StepUntil([&] { return !runner._canTransform; }, 200));

    // Without the lock this step would take Skinny to Fit, so a state that is still Skinny means
    // the step was refused. ChangeState below then jumps straight to Fat with the lock still on.
    runner.ChangeCharacterState(true);
    EXPECT_EQ(runner.GetCurrentState(), CharacterState::Skinny) << "a locked step went through";
    runner.ChangeState(CharacterState::Fat);
    EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fat) << "the lock held a direct change";
    // Both objects go, and a step follows, so that the second pass meets only its own lock and
    // runner.
    engine::Destroy(lock.gameObject());
    engine::Destroy(runner.gameObject());
    Step();
  }
}

TEST_F(TrackMarkers, AnUnlockingMarkerLetsTheStepsThroughAgain) {
  Area<CharacterCanTransformCollision>("Lock", 5, 1)._canTransform = false;
  Area<CharacterCanTransformCollision>("Unlock", 10, 1)._canTransform = true;
  auto& runner = Runner<SteppingRunner>("Runner", "Enemy", 0, 0, CharacterState::Skinny);
  StartRace();
  // The two waits must come in this order: the first proves that the lock acted. Without it, the
  // second could succeed at once on the flag's starting value.
  ASSERT_TRUE(StepUntil([&] { return !runner._canTransform; }, 200));
  ASSERT_TRUE(StepUntil([&] { return runner._canTransform; }, 200));
  runner.ChangeCharacterState(true);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fit);
}

TEST_F(TrackMarkers, TheGapDropsTheRunnerOfTheColliderOrOfItsParent) {
  auto& gap = Area<GapBehaviour>("Gap", 10, 2);
  auto& player = Player(-20, CharacterState::Skinny);
  // A collider of the player's on a child, reaching into the gap.
  engine::GameObject& reach = world().CreateGameObject("Reach");
  // The parent stands at z -20 and the child 30 ahead of it, so the ball sits at z 10, in the
  // middle of the gap, while the player's own collider is far away. The race has not started, so
  // only the child can cause the fall.
  reach.transform().SetParent(&player.transform(), false);
  reach.transform().SetLocalPosition({0, 0, 30});
  reach.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
  reach.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
  Step(2);
  EXPECT_EQ(gap.animationController(), &DriverOf(player));
  EXPECT_EQ(Gait(player), AnimationController::IsFallingHash);

  auto& opponent = Opponent(0, CharacterState::Skinny);
  StartRace();
  // This time the runner's own collider enters, and the gap must replace the player it held with
  // the opponent.
  ASSERT_TRUE(RunTo(opponent, 10));
  EXPECT_EQ(gap.animationController(), &DriverOf(opponent));
  EXPECT_EQ(Gait(opponent), AnimationController::IsFallingHash);
}

class EventTriggers : public AreasFixture {
 protected:
  // The trigger at z 5, and a ball that rolls into it when Roll is called.
  EventTrigger& Trigger() { return Area<EventTrigger>("Trigger", 5, 1); }
  // The ball is created already overlapping: its centre is at z 5 and the trigger reaches from 4.5
  // to 5.5. Being kinematic it stays there, and the two steps let the overlap be reported. It
  // carries no runner component, so the trigger cannot depend on one.
  void Roll() {
    engine::GameObject& ball = world().CreateGameObject("Ball");
    ball.transform().SetPosition({0, 1, 5});
    ball.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
    ball.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    Step(2);
  }
};

TEST_F(EventTriggers, AnyColliderRunsEveryBindingInOrder) {
  auto& trigger = Trigger();
  engine::GameObject& gate = world().CreateGameObject("Gate");
  engine::GameObject& hidden = world().CreateGameObject("Hidden");
  // Each target starts in the opposite of the state its binding should bring about, or the checks
  // would pass without the binding having run: hidden is off, sparks must not start by themselves,
  // and smoke is already playing.
  hidden.SetActive(false);
  engine::GameObject& junk = world().CreateGameObject("Junk");
  auto& sparks = world().CreateGameObject("Sparks").AddComponent<engine::ParticleSystem>();
  sparks.SetPlayOnAwake(false);
  auto& smoke = world().CreateGameObject("Smoke").AddComponent<engine::ParticleSystem>();
  smoke.Play();
  auto& crate = world().CreateGameObject("Crate").AddComponent<engine::Explodable>();
  // The third value matters for SetActive, where it is the state to set; the other actions leave
  // it out.
  trigger._onTriggerEvents = {{&gate, TriggerAction::SetActive, false},
                              {&hidden, TriggerAction::SetActive, true},
                              {&junk, TriggerAction::Destroy},
                              {&sparks.gameObject(), TriggerAction::Play},
                              {&smoke.gameObject(), TriggerAction::Stop},
                              {&crate.gameObject(), TriggerAction::Explode}};
  std::vector<std::string> heard;
  auto listening = trigger.Triggered.Connect([&](engine::Collider& c) { heard.push_back(c.name()); });
  // The plain reference junk dangles once its object is destroyed, while the Ref turns empty and
  // can still be asked.
  engine::Ref<engine::GameObject> junkRef(&junk);

  Roll();
  EXPECT_FALSE(gate.activeSelf());
  EXPECT_TRUE(hidden.activeSelf());
  EXPECT_FALSE(junkRef) << "the destroyed target is still there";
  EXPECT_TRUE(sparks.isPlaying());
  EXPECT_FALSE(smoke.isEmitting());
  EXPECT_TRUE(crate.exploded());
  // One entry after two steps: the ball's arrival fires the trigger once, and staying inside does
  // not fire it again.
  EXPECT_EQ(heard, (std::vector<std::string>{"Ball"}));
}

TEST_F(EventTriggers, ABindingThatCannotRunIsSkippedWithAWarning) {
  auto& trigger = Trigger();
  engine::GameObject& gate = world().CreateGameObject("Gate");
  engine::GameObject& bare = world().CreateGameObject("Bare");
  // The three bindings that cannot run come first and the good one last, so a closed gate proves
  // that the list was carried through to its end. The first has no target at all; the next two
  // have one that lacks the component their action needs.
  trigger._onTriggerEvents = {{nullptr, TriggerAction::Destroy},
                              {&bare, TriggerAction::Play},
                              {&bare, TriggerAction::Explode},
                              {&gate, TriggerAction::SetActive, false}};
  Roll();
  EXPECT_FALSE(gate.activeSelf()) << "a skipped binding stopped the rest";
  EXPECT_TRUE(bare.activeSelf());
  EXPECT_EQ(log().CountContaining("its target is absent"), 1u);
  EXPECT_EQ(log().CountContaining("has no ParticleSystem"), 1u);
  EXPECT_EQ(log().CountContaining("has no Explodable"), 1u);
}

}  // namespace
}  // namespace areas_test
