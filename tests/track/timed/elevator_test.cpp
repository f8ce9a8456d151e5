// The elevator: a wrong state waits standing until it switches and is lifted at once; the ride
// takes the platform's duration and ends at the runner's speed; one runner only.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/physics/character_controller.h"
#include "tests/track/timed/timed_fixture.h"

namespace timed_test {
namespace {

using areas_test::kFitSpeed;
using areas_test::kSkinnySpeed;

using ElevatorTest = TimedFixture;

// The ride switches the runner's character controller off and its end switches it on again, so the
// tests here take its return as the end of the ride.
bool MoverOn(const CharController& runner) { return runner.GetCharacterController()->enabled(); }

TEST_F(ElevatorTest, AWaitingRunnerIsLiftedAsSoonAsItSwitchesAndRunsOnAtItsSpeed) {
  Elevator e = MakeElevator(5, CharacterState::Skinny);
  auto& runner = Player(0, CharacterState::Fat);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return runner._isOnElevator; }, 200));
  EXPECT_EQ(runner._currentElevator, e.area);
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 0.0f);
  EXPECT_EQ(Gait(runner), AnimationController::IsStompingHash);
  // The waiting place is the reference for the whole test: first to show that the runner stands
  // still, later to measure how far it was lifted.
  const Vector3 waitingAt = runner.transform().position();
  Step(100);  // two seconds in the wrong state
  EXPECT_TRUE(runner._isOnElevator);
  EXPECT_LT(Vector3::Distance(runner.transform().position(), waitingAt), 1e-4f);
  EXPECT_EQ(e.platform->transform().position(), Vector3(0, 0, 5));
  // A waiting runner is not yet attached to the seat; that happens only when the ride begins.
  EXPECT_EQ(runner.transform().parent(), nullptr);

  // The change from Fat to Fit shows that the elevator compares the new state with the one it
  // needs, rather than letting go at any change.
  runner.ChangeState(CharacterState::Fit);  // still not the one
  Step(5);
  EXPECT_TRUE(runner._isOnElevator);
  runner.ChangeState(CharacterState::Skinny);
  // One step is enough for the elevator to react, and the ride is timed from the end of that step.
  Step();
  const double rideFrom = Now();
  EXPECT_FALSE(runner._isOnElevator);
  EXPECT_TRUE(e.area->_used);
  // Being a child of the seat, which is itself a child of the platform, is what carries the runner
  // upwards while its own mover is off.
  EXPECT_EQ(runner.transform().parent(), e.seat);
  EXPECT_FALSE(MoverOn(runner));
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 0.0f) << "the switch gave it its speed; the ride takes it";

  // Thirty steps are 0.6 seconds, half of the default ride of 1.2, so the platform is caught on
  // its way.
  Step(30);
  EXPECT_GT(e.platform->transform().position().y, 0.5f);
  // The platform started at height 0, so its present height equals the distance it has risen, and
  // the runner must have risen just as far.
  EXPECT_NEAR(runner.transform().position().y - waitingAt.y, e.platform->transform().position().y, 1e-3f)
      << "rides on the platform";
  EXPECT_FALSE(MoverOn(runner));

  ASSERT_TRUE(StepUntil([&] { return MoverOn(runner); }, 100));
  EXPECT_NEAR(Now() - rideFrom, 1.2, kSlack);
  EXPECT_EQ(e.platform->transform().position(), e.top->position());
  EXPECT_EQ(runner.transform().parent(), nullptr) << "back under its own parent";
  EXPECT_NEAR(runner.transform().position().y, waitingAt.y + kRise, 1e-3f);
  // The speed given back belongs to the state the runner has now, Skinny, and not to the Fat one
  // it arrived with.
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kSkinnySpeed);
  EXPECT_EQ(Gait(runner), AnimationController::IsRunningHash);
  EXPECT_EQ(e.area->waitingCount(), 0u);
}

TEST_F(ElevatorTest, TheRightStateRidesAtOnceForTheElevatorsDuration) {
  // The ride must follow _duration in both directions, so one case is shorter than the default of
  // 1.2 seconds and one is longer.
  const struct {
    std::optional<float> duration;  // none: the default
    double ride;
  } cases[] = {{std::nullopt, 1.2}, {0.5f, 0.5}, {2.5f, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration ? "duration " + std::to_string(*c.duration) : std::string("default duration"));
    Elevator e = MakeElevator(5, CharacterState::Fit);
    if (c.duration) e.area->_duration = *c.duration;
    auto& runner = Opponent(0, CharacterState::Fit, 0);
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return e.area->_used; }, 200));
    const double rideFrom = Now();
    EXPECT_FALSE(runner._isOnElevator) << "never waits";
    EXPECT_EQ(runner.transform().parent(), e.seat);
    EXPECT_EQ(Gait(runner), AnimationController::IsStompingHash);
    ASSERT_TRUE(StepUntil([&] { return MoverOn(runner); }, 200));
    EXPECT_NEAR(Now() - rideFrom, c.ride, kSlack);
    EXPECT_EQ(e.platform->transform().position(), e.top->position());
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kFitSpeed);

    // The seat needs no call of its own, since it is a child of the platform.
    engine::Destroy(e.area->gameObject());
    engine::Destroy(*e.platform);
    engine::Destroy(e.top->gameObject());
    engine::Destroy(runner.gameObject());
    Step();
  }
}

TEST_F(ElevatorTest, AUsedElevatorNeitherHoldsNorLiftsALaterRunner) {
  // The two states cover both ways a used elevator could still interfere: a Skinny runner might be
  // lifted, a Fit one might be made to wait.
  for (CharacterState later : {CharacterState::Skinny, CharacterState::Fit}) {
    SCOPED_TRACE(std::string("the later runner is ") + std::string(ToString(later)));
    Elevator e = MakeElevator(5, CharacterState::Skinny, 4);
    auto& first = Player(0, CharacterState::Skinny, 0);
    auto& second = Opponent(-6, later, 2);
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return e.area->_used; }, 200));
    bool held = false;
    // Any sign of waiting or riding at any step counts: the waiting flag, a speed of 0, a mover
    // that is off, or a new parent.
    ASSERT_TRUE(StepUntil(
        [&] {
          held |= second._isOnElevator || second.GetMovementSpeed() == 0 || !MoverOn(second) ||
                  second.transform().parent() != nullptr;
          return second.transform().position().z > 8;
        },
        400));
    EXPECT_FALSE(held);
    EXPECT_FLOAT_EQ(second.GetMovementSpeed(), SpeedOf(later));

    engine::Destroy(e.area->gameObject());
    engine::Destroy(*e.platform);
    engine::Destroy(e.top->gameObject());
    engine::Destroy(first.gameObject());
    engine::Destroy(second.gameObject());
    Step();
  }
}

// Two runners held on one elevator: the first to switch rides off with it; the other is not left
// standing at speed 0 once it switches too.
TEST_F(ElevatorTest, ARunnerLeftWaitingWhenAnotherRodeOffRunsOnOnceItSwitches) {
  Elevator e = MakeElevator(5, CharacterState::Skinny, 4);
  // Both runners arrive in a wrong state and in different lanes, so they wait side by side at the
  // same time.
  auto& first = Player(0, CharacterState::Fat, 0);
  auto& second = Opponent(0, CharacterState::Fit, 2);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return first._isOnElevator && second._isOnElevator; }, 200));
  EXPECT_EQ(e.area->waitingCount(), 2u);
  first.ChangeState(CharacterState::Skinny);
  // Only the first has switched, so this step must start its ride without touching the second
  // runner's entry in the waiting list.
  Step();
  EXPECT_EQ(first.transform().parent(), e.seat);
  EXPECT_TRUE(second._isOnElevator) << "still waits for its own switch";
  const float z = second.transform().position().z;
  Step(20);
  EXPECT_FLOAT_EQ(second.transform().position().z, z);

  second.ChangeState(CharacterState::Skinny);
  Step();
  EXPECT_FALSE(second._isOnElevator);
  // The elevator is already used, so the second runner's switch releases it on the spot: no
  // parent, mover on, and its speed and gait restored.
  EXPECT_EQ(second.transform().parent(), nullptr) << "not lifted";
  EXPECT_TRUE(MoverOn(second));
  EXPECT_FLOAT_EQ(second.GetMovementSpeed(), kSkinnySpeed);
  EXPECT_EQ(Gait(second), AnimationController::IsRunningHash);
  Step(10);
  // Ten steps are 0.2 seconds, so moving more than 1 unit takes an average above 5 units per
  // second; a runner stuck at speed 0 fails here.
  EXPECT_GT(second.transform().position().z, z + 1);
  EXPECT_EQ(e.area->waitingCount(), 0u);
}

TEST_F(ElevatorTest, AnElevatorThatGoesLeavesItsWaitingRunnerStandingWithoutIt) {
  Elevator e = MakeElevator(5, CharacterState::Skinny);
  auto& runner = Player(0, CharacterState::Fat);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return runner._isOnElevator; }, 200));
  // Only the area is destroyed; the platform, the seat and the top marker remain.
  engine::Destroy(e.area->gameObject());
  Step();
  // The runner's link to the elevator must read as null afterwards, so that the state change below
  // does not reach a destroyed object.
  EXPECT_EQ(runner._currentElevator, nullptr);
  const float z = runner.transform().position().z;
  runner.ChangeState(CharacterState::Skinny);
  Step(10);
  // With the area gone nothing answers the switch, so the runner keeps its waiting flag and its
  // place even in the state that was asked for.
  EXPECT_TRUE(runner._isOnElevator);
  EXPECT_FLOAT_EQ(runner.transform().position().z, z);
}

}  // namespace
}  // namespace timed_test
