/*
 * Plays batches of particle effects in a routine started by the static LaunchBegin event. The
 * subscription lasts from OnEnable to OnDisable, so a disabled component ignores launches. Each
 * component that completes its sequence raises the shared LaunchEnd itself.
 */
#include "game/confetti_behaviour.h"

#include "platform/routine/scheduler.h"

void ConfettiBehaviour::OnEnable() {
  _launchBegin = LaunchBegin.Connect([this] { OnLaunchBegin(); });
}

void ConfettiBehaviour::OnDisable() { _launchBegin.Reset(); }

void ConfettiBehaviour::OnLaunchBegin() {
  // Left running, the old sequence would play on beside the new one and raise LaunchEnd as well.
  if (_confettiRoutine.IsRunning()) engine::StopRoutine(_confettiRoutine);
  _confettiRoutine = engine::StartRoutine(*this, LaunchConfettis());
}

engine::Routine ConfettiBehaviour::LaunchConfettis() {
  for (std::size_t i = 0; i < _batches.size(); ++i) {
    // A batch with Delay 0 starts in the same step as the one before it.
    if (_batches[i].Delay > kDelayThreshold) co_yield engine::WaitForSeconds(_batches[i].Delay);
    // Read again after the wait: the list is the component's and may have changed meanwhile.
    if (i >= _batches.size()) break;
    for (const engine::Ref<engine::ParticleSystem>& confetti : _batches[i].Confettis) {
      engine::ParticleSystem* effect = confetti.Get();
      if (effect == nullptr) continue;
      effect->Stop();
      effect->Clear();
      effect->Play();
    }
  }
  if (_delayAfterSequence > kDelayThreshold) co_yield engine::WaitForSeconds(_delayAfterSequence);
  LaunchEnd.Invoke();
}
