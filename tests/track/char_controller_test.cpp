/*
 * Builds runners with RunnerFixture, drives them frame by frame and checks what is left behind:
 * state, speed, blend shapes, scale and position. Step advances the clock in ticks of 0.05 s, so
 * frame counts stand for times, and Step(5) covers the 0.25 s of a morph. A runner stays put until
 * StartRace has been raised, so the tests that move one raise it first. Many tests read the
 * runner's underscore fields directly to see whether a morph, jump, push or path is still going
 * on.
 */
#include "track/char_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/tween/tween_module.h"
#include "tests/track/runner_fixture.h"
#include "track/player_controller.h"
#include "track/transform_panel_behaviour.h"

namespace runner_test {
namespace {

using testing_support::ExpectNear;

// Opens the stepwise change the opponent uses.
class SteppingRunner : public CharController {
 public:
  using CharController::ChangeCharacterState;
};

using CharControllerTest = RunnerFixture;

TEST_F(CharControllerTest, MorphChangesStateAndSpeedAtOnceAndTheLooksOverAQuarterSecond) {
  CharController& runner = MakeRunner();
  // Keeps the events themselves, so that both the state passed on and the number of events can be
  // checked, here and again after the landing.
  std::vector<CharacterState> changes;
  runner.StateChanged.Subscribe([&](CharacterState s) { changes.push_back(s); });

  runner.ChangeState(CharacterState::Fat);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fat);
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kFat.MovementSpeed);
  EXPECT_EQ(changes, std::vector<CharacterState>{CharacterState::Fat});
  EXPECT_FLOAT_EQ(BlendShape(runner, 0, 0), 0);  // the looks have not moved yet

  Step(2);  // 0.1 s in: on the way on both meshes, in step with each other
  for (int mesh = 0; mesh < 2; ++mesh) {
    EXPECT_GT(BlendShape(runner, mesh, 0), 0);
    EXPECT_LT(BlendShape(runner, mesh, 0), kFat.BlendShapeValue1);
    EXPECT_LT(BlendShape(runner, mesh, 1), kFat.BlendShapeValue2);
  }
  // Compared exactly, without a tolerance: both meshes have to get the very same value in a frame,
  // or the body and its second mesh would drift apart.
  EXPECT_EQ(BlendShape(runner, 0, 0), BlendShape(runner, 1, 0));
  EXPECT_LT(runner.transform().localScale().x, kFat.Scale);

  Step(3);  // 0.25 s: landed
  for (int mesh = 0; mesh < 2; ++mesh) {
    EXPECT_FLOAT_EQ(BlendShape(runner, mesh, 0), kFat.BlendShapeValue1);
    EXPECT_FLOAT_EQ(BlendShape(runner, mesh, 1), kFat.BlendShapeValue2);
  }
  ExpectNear(runner.transform().localScale(), Vector3::one() * kFat.Scale);
  // A landed morph has to leave no tween behind that could still write to the looks during a later
  // one.
  EXPECT_EQ(engine::Tweens(world()).AliveCount(), 0u);
  // Still the one event from the ChangeState call: landing raises no second one.
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(CharControllerTest, ChangeToTheCurrentStateDoesNothing) {
  CharController& runner = MakeRunner("Runner", {}, "Player", CharacterState::Fit);
  int raised = 0;
  runner.StateChanged.Subscribe([&](CharacterState) { ++raised; });
  // 9 differs from the Fit speed of 5 and so serves as a marker: if ChangeState applied the record
  // again, the speed would fall back to 5 and the last check would show it.
  runner.SetMovementSpeed(9);
  runner.ChangeState(CharacterState::Fit);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(engine::Tweens(world()).AliveCount(), 0u);
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 9);
}

TEST_F(CharControllerTest, AStateWithoutARecordGivesTheAllZeroRecord) {
  CharController& runner = MakeRunner();
  // Leaves out the Fat record, so the lookup below finds no match.
  runner._characterDatas = {kSkinny, kFit};
  const CharacterData none = runner.GetCharacterDataByState(CharacterState::Fat);
  // Skinny is the zero value of the enum, so the state alone does not tell a missing record from
  // the Skinny one; the zero speed and scale do.
  EXPECT_EQ(none.characterState, CharacterState::Skinny);
  EXPECT_EQ(none.MovementSpeed, 0);
  EXPECT_EQ(none.Scale, 0);

  runner.ChangeState(CharacterState::Fat);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Skinny);  // the record's state
  EXPECT_EQ(runner.GetMovementSpeed(), 0);
  // The morph runs on the zero record too: the scale goes to 0 and the runner shrinks to nothing.
  Step(5);
  EXPECT_FLOAT_EQ(runner.transform().localScale().x, 0);
}

// Each step waits for the morph of the last one and respects the transform lock; ChangeState does not.
TEST_F(CharControllerTest, StepwiseChangesWaitForTheMorphAndTheLock) {
  SteppingRunner& runner = MakeRunner<SteppingRunner>();
  // True steps one state up (Skinny, Fit, Fat) and false one state down. The step sets
  // _isTransforming, which is what refuses the next one.
  runner.ChangeCharacterState(true);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fit);
  EXPECT_TRUE(runner._isTransforming);
  runner.ChangeCharacterState(true);  // refused: the morph runs
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fit);

  // Five frames see the morph through and clear the flag, which lets the next step pass.
  Step(5);
  EXPECT_FALSE(runner._isTransforming);
  runner.ChangeCharacterState(true);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fat);
  Step(5);

  runner.SetCanTransform(false);
  runner.ChangeCharacterState(false);  // refused: locked
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fat);
  runner.ChangeState(CharacterState::Skinny);  // the panel's direct change ignores the lock
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Skinny);

  Step(5);
  runner.SetCanTransform(true);
  // All three rows step down. Skinny has nothing below it and stays, with no wrap round to Fat;
  // the other two go down by one.
  const struct {
    CharacterState from;
    bool up;
    CharacterState to;
  } steps[] = {{CharacterState::Skinny, false, CharacterState::Skinny}, {CharacterState::Fit, false, CharacterState::Skinny},
               {CharacterState::Fat, false, CharacterState::Fit}};
  for (const auto& s : steps) {
    runner.ChangeState(s.from);
    Step(5);
    // Cleared by hand, so that a flag left from reaching the starting state cannot refuse the step
    // being tested.
    runner._isTransforming = false;
    runner.ChangeCharacterState(s.up);
    EXPECT_EQ(runner.GetCurrentState(), s.to) << ToString(s.from);
    Step(5);
  }
}

TEST_F(CharControllerTest, ClimbsLetGoByStateAndOnlyAFitClimberCompletes) {
  const struct {
    CharacterState state;
    float cutOff;  // progress at which it lets go; 1: the end
  } cases[] = {{CharacterState::Fat, 0.3f}, {CharacterState::Skinny, 0.65f}, {CharacterState::Fit, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToString(c.state));
    CharController& runner = MakeRunner("Climber", {}, "Player", c.state);
    runner._newState = c.state;
    StartRace();
    runner.GetAnimationController()->StartMonkeyBarMoving();  // as the climbing area does
    JumpingData climb;
    climb.StartPosition = {0, 0, 0};
    climb.YOffsetPosition = {0, 6, 1};
    climb.EndPosition = {0, 4, 2};
    climb.JumpCompleteSecond = 1;
    climb.OffsetForFit = {0, 0, 1};  // only the Fit climber's curve is shifted
    int completed = 0;
    runner.SetJumpingData(climb, true, [&] { ++completed; });
    // The climb places the runner on its curve directly, so the mover is off for as long as it
    // lasts. It has to come back on whichever way the climb ends, which is checked after the loop
    // for all three states.
    EXPECT_FALSE(runner.GetCharacterController()->enabled());

    int frames = 0;
    // The cap of 40 frames is 2 s, twice the length of the climb. A climb that does not end then
    // fails the check below instead of hanging the test.
    while (runner._isJumping && frames < 40) {
      Step();
      ++frames;
    }
    EXPECT_FALSE(runner._isJumping);
    EXPECT_TRUE(runner.GetCharacterController()->enabled());
    // In a climb of 1 s each frame adds 0.05 of progress, so the cut-off is noticed up to one
    // frame late: for Fat the timer must lie between 0.3 and 0.351. The 1e-4 allows for rounding
    // in the summed frames.
    EXPECT_GE(runner._jumpTimer, c.cutOff - 1e-4f);
    EXPECT_LT(runner._jumpTimer, c.cutOff + 0.051f);
    // Letting go early is not a completion: the callback stays uncalled and the runner does not go
    // back to its running animation.
    if (c.cutOff < 1) {
      EXPECT_EQ(completed, 0);
      EXPECT_FALSE(AnimatorOf(runner).GetBool("IsRunning"));
    } else {
      // Placed on the curve at the progress reached (the end, or a hair past it).
      const Vector3 o = climb.OffsetForFit;
      ExpectNear(runner.transform().position(),
                 CharController::GetQuadreticPosition(runner._jumpTimer, climb.StartPosition + o,
                                                      climb.YOffsetPosition + o, climb.EndPosition + o));
      // The check above takes its expected value from the runner's own formula; this one holds it
      // against a plain number. The shifted curve runs in z from 1 to 3, so a last frame at
      // progress 1.05 gives 3.1, inside the 0.2 allowed.
      EXPECT_NEAR(runner.transform().position().z, (climb.EndPosition + o).z, 0.2f);
      EXPECT_TRUE(AnimatorOf(runner).GetBool("IsRunning"));
      // Gives the callback another 0.5 s to arrive, and also time to show up a second time if it
      // were repeated.
      Step(10);
      EXPECT_EQ(completed, 1);
    }
    // Each case has its own runner. The old one goes at once, so that it does not hear the
    // StartRace of the next case.
    world().DestroyImmediate(&runner.gameObject());
  }
}

TEST_F(CharControllerTest, AJumpFollowsItsCurveAndOneOfNoLengthEndsInItsFirstFrame) {
  CharController& runner = MakeRunner();
  StartRace();
  JumpingData jump;
  jump.StartPosition = {0, 0, 0};
  jump.YOffsetPosition = {0, 4, 2};
  jump.EndPosition = {0, 0, 4};
  jump.JumpCompleteSecond = 1;
  runner.SetJumpingData(jump, false, nullptr);
  Step(10);  // half way
  ExpectNear(runner.transform().position(), CharController::GetQuadreticPosition(0.5f, jump.StartPosition,
                                                                                 jump.YOffsetPosition, jump.EndPosition));
  // At half way the three points weigh 0.25, 0.5 and 0.25, so y is 0.5 * 4 = 2 and z is 0.5 * 2 +
  // 0.25 * 4 = 2. The middle point only pulls the curve: a YOffsetPosition 4 high gives a peak of
  // 2.
  ExpectNear(CharController::GetQuadreticPosition(0.5f, {0, 0, 0}, {0, 4, 2}, {0, 0, 4}), {0, 2, 2});

  int completed = 0;
  jump.JumpCompleteSecond = 0;
  // Starts while the first jump is still half way and takes its place. With a length of 0 a single
  // frame has to end the jump, place the runner at the end and call back once.
  runner.SetJumpingData(jump, false, [&] { ++completed; });
  Step();
  EXPECT_FALSE(runner._isJumping);
  EXPECT_EQ(completed, 1);
  ExpectNear(runner.transform().position(), jump.EndPosition);
}

TEST_F(CharControllerTest, PushBackStartsAtTheRunningSpeedFadesLinearlyAndReenablesTransforming) {
  CharController& runner = MakeRunner("Runner", {0, 5, 0});  // in the air: no gravity while pushed
  StartRace();
  runner.SetMovementSpeed(5);
  // Locked beforehand, so that the check of _canTransform at the end shows the push itself lifting
  // the lock.
  runner.SetCanTransform(false);
  runner.AddForce(2);
  // Finer frames than Step uses, so that the fade can be followed from one frame to the next.
  constexpr double dt = 0.01;
  std::vector<float> perFrame;
  float z = runner.transform().position().z;
  double elapsed = 0;
  // The second condition ends the loop after 3 s if the push of 2 s does not stop by itself.
  while (runner._forced && elapsed < 3) {
    RunFrames(1, dt);
    elapsed += dt;
    const float now = runner.transform().position().z;
    perFrame.push_back(z - now);  // backwards
    z = now;
    EXPECT_FLOAT_EQ(runner.transform().position().y, 5);
  }
  // An ASSERT, because the lines below read the first entries and would go past the end of a
  // shorter list.
  ASSERT_GT(perFrame.size(), 3u);
  EXPECT_NEAR(perFrame.front() / dt, 5.0, 0.1);  // 5 units per second at first
  // Linear: the speed drops by the same amount every frame.
  const float drop = perFrame[0] - perFrame[1];
  // The speed falls by 5 / 2 = 2.5 per second, or 0.025 per frame, which makes each frame's way
  // 0.00025 units shorter. The last frame, in which the push ends, is left out.
  for (std::size_t i = 2; i + 1 < perFrame.size(); ++i) EXPECT_NEAR(perFrame[i - 1] - perFrame[i], drop, 1e-4);
  // Over once under 0.1 units per second: about 0.04 s before the 2 s are up.
  EXPECT_GT(elapsed, 1.95);
  // At 2.5 per second the speed is down to 0.1 after 2 - 0.1 / 2.5 = 1.96 s.
  EXPECT_LT(elapsed, 1.98);
  EXPECT_TRUE(runner._canTransform);
  // The way is the area under a speed falling from 5 to 0 in 2 s: 5 * 2 / 2 = 5. It equals the
  // running speed just because the push lasts 2 s.
  EXPECT_NEAR(-runner.transform().position().z, 5.0, 0.05);  // about its running speed, in units
}

TEST_F(CharControllerTest, PathFollowingTurnsHalfwayDropsReachedWaypointsAndEndsFacingForward) {
  MakeGround();
  CharController& runner = MakeRunner();
  StartRace();
  runner.SetMovementSpeed(5);
  runner.SetMovePath({{0, 0, 1}, {5, 0, 6}});

  Step(3);  // 0.75 units along +Z: the first waypoint is 0.25 away
  // A waypoint 0.25 away does not count as reached, so both are still there.
  EXPECT_EQ(runner._path.size(), 2u);
  Step();  // on it
  EXPECT_EQ(runner._path.size(), 1u);
  EXPECT_NEAR(runner.transform().position().z, 1.0f, 1e-3f);

  // Towards (5, 6) from (0, 1): 45 degrees to the right; each frame halves what is left of the turn.
  const float before = engine::Quaternion::Angle(runner.transform().rotation(), engine::Quaternion::Euler(0, 45, 0));
  Step();
  const float after = engine::Quaternion::Angle(runner.transform().rotation(), engine::Quaternion::Euler(0, 45, 0));
  EXPECT_NEAR(before, 45, 0.5f);
  EXPECT_NEAR(after, before / 2, 1.0f);

  // About 7.1 units are left, some 29 frames at 0.25 units each. 60 leaves room for the wider path
  // of the gradual turn and still bounds the loop.
  for (int i = 0; i < 60 && !runner._path.empty(); ++i) Step();
  EXPECT_TRUE(runner._path.empty());
  EXPECT_TRUE(runner._isMovePathing);
  Step();  // the empty path ends the mode
  EXPECT_FALSE(runner._isMovePathing);
  // The frame that ends the mode turns the runner straight back to +Z, without the halving used on
  // the way.
  EXPECT_EQ(runner.transform().rotation(), engine::Quaternion::identity());
  EXPECT_NEAR(runner.transform().position().y, 0, 0.1f);  // along the ground, not through it
}

TEST_F(CharControllerTest, RunsOnlyOnceTheRaceHasStartedAndWhileEnabled) {
  MakeGround();
  CharController& runner = MakeRunner("Runner", {}, "Player", CharacterState::Fit);
  Step(4);
  EXPECT_FLOAT_EQ(runner.transform().position().z, 0);
  StartRace();
  Step(4);  // 0.2 s at 5 units per second
  EXPECT_NEAR(runner.transform().position().z, 1.0f, 1e-3f);

  runner.SetEnabled(false);
  // Cleared by hand: if the disabled runner still heard StartRace, the flag would come back on and
  // the four frames below would move it.
  runner._gameRunning = false;
  StartRace();  // a disabled runner no longer hears it
  runner.SetEnabled(true);
  Step(4);
  EXPECT_NEAR(runner.transform().position().z, 1.0f, 1e-3f);
  runner.Failed();
  EXPECT_FALSE(runner._gameRunning);
}

// In the air a running runner falls at three times its speed and does not go forward; the
// standing modes do not move it at all.
TEST_F(CharControllerTest, StandingModesDoNotMoveTheRunnerNotEvenDown) {
  const struct {
    const char* mode;
    bool falls;
  } cases[] = {{"running", true}, {"punching", false}, {"elevator", false}, {"mover off", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CharController& runner = MakeRunner("Runner", {0, 5, 0}, "Player", CharacterState::Fit);
    StartRace();
    const std::string mode = c.mode;
    if (mode == "punching") runner.SetPunching(true);
    // A null elevator is enough to enter the elevator mode.
    if (mode == "elevator") runner.SetElevator(nullptr);
    if (mode == "mover off") runner.GetCharacterController()->SetEnabled(false);
    // Two frames at 3 * 5 units per second make a fall of 1.5, from 5 to 3.5. There is no ground
    // in this test to stop it.
    Step(2);
    const Vector3 p = runner.transform().position();
    EXPECT_FLOAT_EQ(p.z, 0);
    if (c.falls)
      EXPECT_NEAR(p.y, 5 - 2 * (kFit.MovementSpeed * 3 * kStep), 1e-3f);
    else
      EXPECT_FLOAT_EQ(p.y, 5);
    world().DestroyImmediate(&runner.gameObject());
  }
}

TEST_F(CharControllerTest, ASlideSlowsByThreeUnitsPerSecondEverySecondWithoutStopping) {
  MakeGround();
  CharController& runner = MakeRunner();
  StartRace();
  runner.StartSliding();
  EXPECT_FLOAT_EQ(runner._slidingMovementSpeed, 5);
  RunSeconds(1, kStep);
  EXPECT_NEAR(runner._slidingMovementSpeed, 2, 1e-3f);
  const float z = runner.transform().position().z;
  // Summing 20 frames of steady speed can miss the integral by half a frame's slowdown, 3 * 0.05 /
  // 2 = 0.075, hence the tolerance of 0.1.
  EXPECT_NEAR(z, 5 * 1 - 1.5f * 1, 0.1f);  // the integral of 5 - 3t over a second
  // The speed passes zero after 5 / 3 s, about 1.67, and is near -1 at the end of the second
  // second.
  RunSeconds(1, kStep);
  EXPECT_LT(runner._slidingMovementSpeed, 0);  // not clamped: it slides back
  runner.StopSliding();
  EXPECT_FALSE(runner._isSliding);
}

TEST_F(CharControllerTest, BlendShapeChangeThinsEveryMeshDownToZero) {
  CharController& runner = MakeRunner("Runner", {}, "Player", CharacterState::Fat);
  // The argument is added to the current weight and the new weight is returned: 100 - 30 = 70.
  EXPECT_FLOAT_EQ(runner.BlendShapeChange(-30), 70);
  EXPECT_FLOAT_EQ(BlendShape(runner, 1, 0), 70);
  // 70 - 100 would be -30; the weight stops at 0.
  EXPECT_FLOAT_EQ(runner.BlendShapeChange(-100), 0);
  EXPECT_FLOAT_EQ(BlendShape(runner, 0, 0), 0);
  EXPECT_FLOAT_EQ(BlendShape(runner, 1, 1), kFat.BlendShapeValue2);  // blend shape 1 untouched
}

TEST_F(CharControllerTest, ThePlayersRunnerFollowsThePanelWhileEnabled) {
  // CharacterStateChanged is static and shared by the whole process, so handlers left from another
  // test would spoil the Empty check at the end.
  TransformPanelBehaviour::ResetForTesting();
  PlayerController& player = MakeRunner<PlayerController>("Player");
  CharController& other = MakeRunner("Other", {3, 0, 0}, "Enemy");
  EXPECT_TRUE(player.isPlayer());
  TransformPanelBehaviour::CharacterStateChanged.Invoke(CharacterState::Fat);
  EXPECT_EQ(player.GetCurrentState(), CharacterState::Fat);
  EXPECT_EQ(other.GetCurrentState(), CharacterState::Skinny);

  player.SetEnabled(false);
  // Raised while the player is disabled, so it has to pass by without effect.
  TransformPanelBehaviour::CharacterStateChanged.Invoke(CharacterState::Fit);
  EXPECT_EQ(player.GetCurrentState(), CharacterState::Fat);
  player.SetEnabled(true);
  TransformPanelBehaviour::CharacterStateChanged.Invoke(CharacterState::Fit);
  EXPECT_EQ(player.GetCurrentState(), CharacterState::Fit);
  world().DestroyImmediate(&player.gameObject());
  // A handler left behind would be called on a destroyed runner the next time the panel raises the
  // event.
  EXPECT_TRUE(TransformPanelBehaviour::CharacterStateChanged.Empty());
}

TEST_F(CharControllerTest, SpeedHelpersAndDefaults) {
  CharController& runner = MakeRunner("Runner", {}, "Player", CharacterState::Fat);
  // 6 is halved to 3, then doubled twice to 12: the helpers work on the current speed, not on the
  // default. The default comes from the record of the current state, here Fat.
  runner.SetMovementSpeed(6);
  runner.HalveMovementSpeed();
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 3);
  runner.DoubleMovementSpeed();
  runner.DoubleMovementSpeed();
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), 12);
  runner.SetDefaultMovementSpeed();
  EXPECT_FLOAT_EQ(runner.GetMovementSpeed(), kFat.MovementSpeed);

  engine::GameObject& bare = world().CreateGameObject("Bare");
  // Added without MakeRunner's records and tag, so these are the values the class itself starts
  // with.
  const CharController& fresh = bare.AddComponent<CharController>();
  EXPECT_FLOAT_EQ(fresh.GetMovementSpeed(), 5);
  EXPECT_FLOAT_EQ(fresh._slidingMovementSpeed, 5);
  EXPECT_TRUE(fresh._canTransform);
  EXPECT_FALSE(fresh._gameRunning);
  EXPECT_FALSE(fresh.isPlayer());
}

}  // namespace
}  // namespace runner_test
