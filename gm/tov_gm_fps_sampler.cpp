#include "gm/tov_gm_fps_sampler.h"

#include <cstdint>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "platform/core/world.h"

namespace TovanGM {
namespace {

using TovanCoroutine::CoroutineController;

// A key of its own for every sampling, so a caller may start the next one from onComplete,
// while the routine that calls it is still registered.
std::string NextRoutineKey() {
  static std::uint64_t samplings = 0;
  return "TovGmFpsSampler.TakeSample#" + std::to_string(++samplings);
}

}  // namespace

TovGmFpsSampler::TovGmFpsSampler() = default;

TovGmFpsSampler::~TovGmFpsSampler() {
  if (!_routineKey.empty() && CoroutineController::Coroutines().count(_routineKey) != 0)
    CoroutineController::StopCoroutine(_routineKey);
}

void TovGmFpsSampler::TakeSample(int sampleCount, int sampleRate, std::function<void(float)> onComplete) {
  if (sampleCount < 1 || sampleRate < 1) {
    _log.Error("A sample needs at least one sample at one per second at least; asked for " +
                   std::to_string(sampleCount) + " at " + std::to_string(sampleRate) + " per second",
               "TakeSample");
    return;
  }
  if (_isSampling) {
    _log.Warning("A sample is already being taken; this one is NOT started", "TakeSample");
    return;
  }
  _snapshots.clear();
  _isSampling = true;
  const std::string key = NextRoutineKey();
  _routineKey = key;
  // A routine stopped from outside never completes: the sampler is free again all the same.
  CoroutineController::StartCoroutine(TakeSampleRoutine(sampleCount, sampleRate, std::move(onComplete)), key, false,
                                      [this, key, alive = std::weak_ptr<int>(_lifetime)](bool) {
                                        if (!alive.expired() && _routineKey == key) _isSampling = false;
                                      });
  // Without a world nothing steps the routine; the start said why.
  if (!CoroutineController::IsCoroutineRunning(key)) _isSampling = false;
}

engine::Routine TovGmFpsSampler::TakeSampleRoutine(int sampleCount, int sampleRate,
                                                   std::function<void(float)> onComplete) {
  const std::weak_ptr<int> alive = _lifetime;
  const double interval = 1.0 / static_cast<double>(sampleRate);
  while (static_cast<int>(_snapshots.size()) < sampleCount) {
    co_yield engine::WaitForSecondsRealtime(interval);
    if (alive.expired()) co_return;
    const engine::World* world = engine::World::Current();
    const double frameSeconds = world != nullptr ? world->time().UnscaledDeltaTime() : 0.0;
    // A frame without duration has no rate; the next wait takes the sample instead.
    if (!(frameSeconds > 0)) continue;
    _snapshots.push_back(static_cast<float>(1.0 / frameSeconds));
  }
  Complete(onComplete);
}

void TovGmFpsSampler::Complete(const std::function<void(float)>& onComplete) {
  const std::vector<float> kept = SkipOutliers(_snapshots, 1.0, [](float sample) { return sample; });
  double sum = 0;
  for (const float sample : kept) sum += sample;
  const auto average = static_cast<float>(sum / static_cast<double>(kept.size()));
  // Free for the next sampling before the caller hears of this one: it may start one at once.
  _isSampling = false;
  _routineKey.clear();
  if (onComplete) onComplete(average);
}

}  // namespace TovanGM
