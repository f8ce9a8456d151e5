#include "platform/anim/anim_module.h"

#include "platform/anim/animator.h"
#include "platform/anim/particle_system.h"

namespace engine {

void AnimModule::OnPhase(Phase phase) {
  if (phase != Phase::Tweens) return;
  const Time& time = world_.time();
  const std::int64_t frame = time.FrameCount();
  const double scaled = time.DeltaTime();
  const double unscaled = time.UnscaledDeltaTime();
  // Neither step calls game code, so the lists can't change under the loops.
  for (Animator* a : animators_) a->Advance(a->enabledFrame_ == frame ? 0.0 : scaled);
  for (ParticleSystem* ps : particleSystems_) {
    if (!ps->playing_ && ps->particles_.empty()) continue;
    const double dt = ps->useUnscaledTime_ ? unscaled : scaled;
    ps->Simulate(dt, ps->playFrame_ == frame ? 0.0 : dt);
  }
}

}  // namespace engine
