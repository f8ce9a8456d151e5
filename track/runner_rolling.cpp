/*
 * Starts and stops a roll by handing the hips from the animator to an endless tween and back.
 * Start launches the tween at once but leaves switching the animator off to a routine at the end
 * of the frame, which first checks that the tween is still alive. Stop kills the tween, so a
 * routine still waiting then leaves the animator alone. No roll is recorded here: Stop finds the
 * spin by its target, the hips.
 */
#include "track/runner_rolling.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/ref.h"
#include "platform/routine/scheduler.h"
#include "platform/tween/tween_module.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

namespace runner_rolling {
namespace {

// The animator that drives the runner: its driver's, else the one next to it.
engine::Animator* AnimatorOf(const CharController& runner) {
  if (const AnimationController* driver = runner.GetAnimationController())
    if (engine::Animator* animator = driver->animator()) return animator;
  return runner.GetComponent<engine::Animator>();
}

engine::Routine SwitchAnimatorOffAtEndOfFrame(engine::Ref<engine::Animator> animator, engine::Tween spin) {
  co_yield engine::WaitForEndOfFrame{};
  // A roll stopped within the same frame keeps its animator.
  if (engine::Animator* a = animator.Get(); a != nullptr && spin.IsAlive()) a->SetEnabled(false);
}

}  // namespace

void Start(CharController& runner, float rollingSpeed, engine::Component& host) {
  if (AnimationController* driver = runner.GetAnimationController()) driver->TriggerRolling();
  engine::Transform* hips = runner.HipsTransform();
  if (hips == nullptr) {
    engine::Log::Warning("Runner '" + runner.name() + "' has no _hipsTransform: it rolls without spinning");
    // Leaves before the routine starts, so the animator stays on and the triggered roll still
    // shows.
    return;
  }
  // Incremental loops build on the starting rotation, so the spin has to begin upright: at 60 the
  // turns end at 60, 120, 180 degrees and so on.
  hips->SetLocalRotation(engine::Quaternion::identity());
  // Beyond 360: the angles are taken literally, so a speed above 180 still turns forwards.
  const engine::Tween spin = engine::Tweens(host)
                                 .LocalRotation(hips, {rollingSpeed, 0, 0}, kTurnSeconds, engine::RotateMode::Beyond360)
                                 .WithEase(engine::Ease::Linear)
                                 .WithLoops(-1, engine::LoopType::Incremental);
  engine::StartRoutine(host, SwitchAnimatorOffAtEndOfFrame(AnimatorOf(runner), spin));
}

void Stop(CharController& runner) {
  if (engine::Transform* hips = runner.HipsTransform()) {
    // Comes before the reset, or a live tween would turn the hips away from upright again.
    engine::Tweens(runner).KillByTarget(hips);
    hips->SetLocalRotation(engine::Quaternion::identity());
  }
  if (engine::Animator* animator = AnimatorOf(runner)) animator->SetEnabled(true);
  if (AnimationController* driver = runner.GetAnimationController()) driver->StartRunning();
}

}  // namespace runner_rolling
