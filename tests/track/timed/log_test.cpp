// The rolling log: it starts only when a runner reaches its start trigger, then spins a fixed
// angle every frame and rolls back at 2 units per second; a hit knocks out a runner of any state
// for 2 s and gives it back its speed, also when it is hit again while out.

#include <gtest/gtest.h>

#include <string>

#include "platform/physics/character_controller.h"
#include "platform/physics/layer_mask.h"
#include "tests/track/timed/timed_fixture.h"

namespace timed_test {
namespace {

using LogTest = TimedFixture;

TEST_F(LogTest, AHitKnocksOutARunnerOfAnyStateForTwoSecondsAndGivesItsSpeedBack) {
  for (CharacterState state : {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat}) {
    SCOPED_TRACE(std::string(ToString(state)));
    Log l = MakeLog(8);
    l.log->IsStarted = true;
    CharController& runner = state == CharacterState::Fit ? static_cast<CharController&>(Opponent(0, state, 0))
                                                          : static_cast<CharController&>(Player(0, state));
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return !runner.enabled(); }, 200));
    const double hitAt = Now();
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 0.0f);
    EXPECT_TRUE(Triggered(runner, AnimationController::TriggerBumpWallHash));
    const float z = runner.transform().position().z;

    ASSERT_TRUE(StepUntil([&] { return runner.enabled(); }, 200));
    EXPECT_NEAR(Now() - hitAt, LogObstacle::kKnockoutSeconds, kSlack);
    EXPECT_FLOAT_EQ(runner.transform().position().z, z) << "knocked out where it was hit";
    EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), SpeedOf(state));
    EXPECT_LT(l.log->transform().position().z, z) << "the log has rolled on past it";
    Step(5);
    EXPECT_GT(runner.transform().position().z, z + 0.3f);

    engine::Destroy(l.log->gameObject());
    engine::Destroy(runner.gameObject());
    Step();
  }
}

TEST_F(LogTest, TheLogRollsOnlyOnceARunnerReachesItsStartAndSpinsAFixedAngleAFrame) {
  Log l = MakeLog(30, 4);
  auto& start = Area<LogStartBehaviour>("Log start", 3, 1);
  start._logObstacle = l.log;
  // A mover that is not a runner's passes through the start trigger first.
  engine::GameObject& crate = world().CreateGameObject("Crate");
  crate.transform().SetPosition({-3, 1, 0});
  auto& crateMover = crate.AddComponent<engine::CharacterController>();
  for (int i = 0; i < 10; ++i) {
    crateMover.Move({0, 0, 0.6f});
    Step();
  }
  ASSERT_GT(crate.transform().position().z, 4);
  EXPECT_FALSE(l.log->IsStarted) << "only the Character layer starts it";

  auto& runner = Player(0, CharacterState::Skinny);
  Step(50);
  EXPECT_FALSE(l.log->IsStarted);
  EXPECT_EQ(l.log->transform().position(), Vector3(0, 1, 30));
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return l.log->IsStarted; }, 100));
  EXPECT_LT(runner.transform().position().z, 3.5f) << "started as the runner came in";

  // Per frame whatever the frame's length; the roll goes by the seconds.
  const Vector3 from = l.log->transform().position();
  const engine::Quaternion spun = l.body->transform().localRotation();
  RunFrames(5, 0.01);
  RunFrames(5, 0.04);
  EXPECT_NEAR(from.z - l.log->transform().position().z, 2 * 0.25f, 1e-3f);
  EXPECT_NEAR(l.log->transform().position().x, from.x, 1e-5f);
  EXPECT_NEAR(l.log->transform().position().y, from.y, 1e-5f);
  const engine::Quaternion expected = spun * engine::Quaternion::Euler(0, 40, 0);
  EXPECT_NEAR(engine::Quaternion::Angle(l.body->transform().localRotation(), expected), 0, 0.05f);
  // Spun about its own axis: it lies along X still.
  const Vector3 axis = l.body->transform().up();
  EXPECT_NEAR(std::abs(axis.x), 1, 1e-4f);
}

TEST_F(LogTest, AnotherHitWhileKnockedOutKeepsTheFirstSpeedAndCountsFromTheLatest) {
  Log l = MakeLog(50);  // never reached
  auto& runner = Player(0, CharacterState::Fit);
  StartRace();
  Step(10);
  l.log->Hit(runner);
  const double firstAt = Now();
  Step(50);  // a second later
  ASSERT_FALSE(runner.enabled());
  l.log->Hit(runner);
  const double secondAt = Now();
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 0.0f);
  ASSERT_TRUE(StepUntil([&] { return runner.enabled(); }, 200));
  EXPECT_GT(Now() - firstAt, LogObstacle::kKnockoutSeconds + 0.5);
  EXPECT_NEAR(Now() - secondAt, LogObstacle::kKnockoutSeconds, kSlack);
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), areas_test::kFitSpeed) << "not the 0 it had when hit again";
  Step(100);
  EXPECT_TRUE(runner.enabled()) << "nothing else wakes it or puts it out";
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), areas_test::kFitSpeed);
}

}  // namespace
}  // namespace timed_test
