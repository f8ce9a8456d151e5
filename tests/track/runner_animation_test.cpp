/*
 * Checks how an AnimationController drives its runner's Animator: one gait boolean at a time,
 * triggers that leave the gait alone, and a layer weight for each body state. Each test makes
 * runners through the fixture, calls the driver or the runner, and reads the outcome back from the
 * Animator. A state change fades over several frames, so its test steps the world; making or
 * enabling a runner sets the weights at once, and its test takes no step.
 */
#include "track/animation_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/track/runner_fixture.h"

namespace runner_test {
namespace {

using RunnerAnimationTest = RunnerFixture;

// The gaits whose boolean is on.
std::vector<std::string> On(const engine::Animator& a) {
  // Collects every gait that is on, so comparing with a one-name list also proves that the other
  // gaits in kGaits are off.
  std::vector<std::string> on;
  for (const char* gait : kGaits)
    if (a.GetBool(gait)) on.emplace_back(gait);
  return on;
}

TEST_F(RunnerAnimationTest, EachGaitTurnsItsOwnBooleanOnAndThePreviousOneOff) {
  CharController& runner = MakeRunner();
  AnimationController& anim = *runner.GetAnimationController();
  const struct {
    void (AnimationController::*start)();
    const char* parameter;
  } gaits[] = {{&AnimationController::StartRunning, "IsRunning"},
               {&AnimationController::StartCrawling, "IsCrawling"},
               {&AnimationController::StartFalling, "IsFalling"},
               {&AnimationController::StartDancing, "IsDancing"},
               {&AnimationController::StartCrying, "IsCrying"},
               {&AnimationController::StartSideStepping, "IsSideStepping"},
               {&AnimationController::StartMonkeyBarMoving, "IsMonkeyBarMoving"},
               {&AnimationController::StartCatwalking, "IsCatwalking"},
               {&AnimationController::StartRolling, "IsRolling"},
               {&AnimationController::StartStomping, "IsStomping"}};
  // The same runner goes through all rows without a reset, so each start has to clear what the row
  // before it left on: after StartCrawling the list must hold IsCrawling alone, with IsRunning
  // gone.
  for (const auto& g : gaits) {
    (anim.*g.start)();
    EXPECT_EQ(On(AnimatorOf(runner)), std::vector<std::string>{g.parameter});
    EXPECT_EQ(anim.currentAnimationHash(), engine::Animator::StringToHash(g.parameter));
  }
}

TEST_F(RunnerAnimationTest, ActionsSetTheirTriggerAndLeaveTheGait) {
  CharController& runner = MakeRunner();
  AnimationController& anim = *runner.GetAnimationController();
  // A gait is put on first, so there is something for the actions to disturb.
  anim.StartCrawling();
  const struct {
    void (AnimationController::*trigger)();
    const char* parameter;
  } actions[] = {{&AnimationController::TriggerJumping, "TriggerJumping"},
                 {&AnimationController::TriggerBumpWall, "TriggerBumpWall"},
                 {&AnimationController::TriggerPunching, "TriggerPunching"},
                 {&AnimationController::TriggerHeadbutting, "TriggerHeadbutting"},
                 {&AnimationController::TriggerRolling, "TriggerRolling"}};
  for (const auto& a : actions) {
    (anim.*a.trigger)();
    EXPECT_TRUE(AnimatorOf(runner).GetBool(a.parameter)) << a.parameter;
  }
  // Starting another gait after the five triggers must still turn the crawl off. Had an action
  // replaced the remembered gait, IsCrawling could stay on and the list would hold two names.
  anim.StartSideStepping();
  EXPECT_EQ(On(AnimatorOf(runner)), std::vector<std::string>{"IsSideStepping"});
}

TEST_F(RunnerAnimationTest, EnabledDriversStartRunningWhenTheRaceStarts) {
  CharController& a = MakeRunner("A");
  CharController& b = MakeRunner("B", {2, 0, 0}, "Enemy");
  // Switched off before the race starts, so this driver must miss the start; the empty list below
  // also shows that a new runner has no gait on.
  b.GetAnimationController()->SetEnabled(false);
  StartRace();
  EXPECT_EQ(On(AnimatorOf(a)), std::vector<std::string>{"IsRunning"});
  EXPECT_TRUE(On(AnimatorOf(b)).empty());
}

TEST_F(RunnerAnimationTest, TheRunnerPutsItsStateLayerAtFullWeightWhenMadeAndEnabled) {
  CharController& fat = MakeRunner("Fat", {}, "Player", CharacterState::Fat);
  EXPECT_FLOAT_EQ(Weight(fat, "Fat Layer"), 1);
  EXPECT_FLOAT_EQ(Weight(fat, "Skinny Layer"), 0);
  EXPECT_FLOAT_EQ(Weight(fat, "Base Layer"), 1);  // never zeroed

  fat.SetEnabled(false);
  // Written straight to the field while the runner is off, going round ChangeState, so the new
  // weights can come only from enabling it.
  fat._currentCharacterState = CharacterState::Fit;
  fat.SetEnabled(true);
  EXPECT_FLOAT_EQ(Weight(fat, "Fit Layer"), 1);
  EXPECT_FLOAT_EQ(Weight(fat, "Fat Layer"), 0);
  EXPECT_FLOAT_EQ(Weight(fat, "Base Layer"), 1);
  // The state's layer plays: the Fit layer's run is 0.8 s long.
  EXPECT_FLOAT_EQ(fat.GetAnimationController()->GetCurrentAnimationLength(), 0.8f);
}

TEST_F(RunnerAnimationTest, AStateChangeCrossFadesTheLayersAndSwitchesAtFullWeight) {
  CharController& runner = MakeRunner();
  AnimationController& anim = *runner.GetAnimationController();
  const engine::Animator& a = AnimatorOf(runner);
  const int skinny = a.GetLayerIndex("Skinny Layer");
  const int fat = a.GetLayerIndex("Fat Layer");
  // The fade below has to leave from this layer, so a runner that starts elsewhere ends the test
  // here.
  ASSERT_EQ(anim.currentLayerIndex(), skinny);

  runner.ChangeState(CharacterState::Fat);
  // Five steps make 0.25 s, so one is 0.05 s. During the first four both layers are partly
  // weighted and sum to 1, and the current index stays on the old layer until the new one is full.
  for (int frame = 1; frame <= 4; ++frame) {
    Step();
    const float w = a.GetLayerWeight(fat);
    EXPECT_GT(w, 0) << frame;
    EXPECT_LT(w, 1) << frame;
    EXPECT_FLOAT_EQ(a.GetLayerWeight(skinny), 1 - w) << frame;
    EXPECT_EQ(anim.currentLayerIndex(), skinny) << frame;
  }
  Step();  // 0.25 s
  EXPECT_FLOAT_EQ(a.GetLayerWeight(fat), 1);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(skinny), 0);
  EXPECT_EQ(anim.currentLayerIndex(), fat);

  // Towards the layer that is already current: nothing moves.
  anim.UpdateLayerSmooth(CharacterState::Fat, 0.5f);
  // Read without a step in between, so these weights show what the call itself does when the
  // source and target layers are the same.
  EXPECT_FLOAT_EQ(a.GetLayerWeight(fat), 1);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(skinny), 0);
}

TEST_F(RunnerAnimationTest, LayerIndexesByState) {
  CharController& runner = MakeRunner();
  AnimationController& anim = *runner.GetAnimationController();
  const engine::Animator& a = AnimatorOf(runner);
  EXPECT_EQ(anim.GetLayerIndexByCharacterState(CharacterState::Skinny), a.GetLayerIndex("Skinny Layer"));
  EXPECT_EQ(anim.GetLayerIndexByCharacterState(CharacterState::Fit), a.GetLayerIndex("Fit Layer"));
  EXPECT_EQ(anim.GetLayerIndexByCharacterState(CharacterState::Fat), a.GetLayerIndex("Fat Layer"));
  // A value outside the three states falls back to the Skinny layer.
  EXPECT_EQ(anim.GetLayerIndexByCharacterState(static_cast<CharacterState>(7)), a.GetLayerIndex("Skinny Layer"));
}

}  // namespace
}  // namespace runner_test
