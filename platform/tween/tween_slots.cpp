// Slots: taking a slot for a new tween, freeing it, and the order in which tweens step.

#include "platform/core/world.h"
#include "platform/tween/tween_storage.h"

namespace engine::tween_detail {

void TweenStorage::Reserve(std::size_t tweens) {
  pool.Reserve(static_cast<std::uint32_t>(tweens));
  hot.reserve(tweens * 2);
  slots.reserve(tweens * 2);
  warm.reserve(tweens);
  wide.reserve(tweens);
  onStarted.reserve(tweens);
  onUpdated.reserve(tweens);
  onCompleted.reserve(tweens);
  targetKeys.reserve(tweens);
  access.reserve(tweens);
  textIds.reserve(tweens);
}

std::uint32_t TweenStorage::Acquire(Kind kind, void* destination, float duration) {
  if (!updating) MaybeCompactOrder();
  const SlotId id = pool.Acquire();
  const std::uint32_t i = id.index;
  if (i == records) {
    ++records;
    warm.emplace_back();
    wide.emplace_back();
    onStarted.emplace_back();
    onUpdated.emplace_back();
    onCompleted.emplace_back();
    targetKeys.emplace_back();
    access.emplace_back();
    textIds.emplace_back();
  }
  const bool isFresh = updating || (world.InFrame() && phaseFrame != world.time().FrameCount());
  Hot& h = hot.emplace_back();
  h.end = clock[0] + duration;
  h.inverseDuration = duration > 0 ? 1.0f / duration : 0.0f;
  h.from = h.to = 0;
  h.ease = kDefaultEase;
  h.kind = kind;
  h.flags = static_cast<std::uint8_t>(kUnstarted | (kind != Kind::FloatPointer ? kGeneric : 0) |
                                      (duration > 0 ? 0 : kInstant) | (isFresh ? kFresh : 0));
  h.state = kPlaying;
  h.destination = destination;
  Warm& w = warm[i];
  w.position = static_cast<std::uint32_t>(slots.size());
  w.duration = duration;
  w.delay = 0;
  w.overshoot = DefaultOvershoot(kDefaultEase);
  w.period = DefaultPeriod(kDefaultEase);
  w.loopIndex = 0;
  w.loops = 1;
  w.flags = 0;
  w.loopType = LoopType::Restart;
  w.rotateMode = RotateMode::Shortest;
  slots.push_back(i);
  if (isFresh) fresh.push_back(id);
  return i;
}

void TweenStorage::Release(std::uint32_t i) {
  Warm& w = warm[i];
  if (w.flags & kLinkedTarget) Unlink(kTargetChain, targetKeys[i], i);
  if (w.flags & kLinkedInt) Unlink(kIntChain, IntKey(w.intId), i);
  if (w.flags & kLinkedString) {
    Unlink(kStringChain, textIds[i].key, i);
    textIds[i].text.clear();
  }
  if (w.flags & kSetStarted) onStarted[i].call.Reset();
  if (w.flags & kSetUpdated) onUpdated[i].call.Reset();
  if (w.flags & kSetCompleted) onCompleted[i].call.Reset();
  if (w.flags & kHasAccess) {
    access[i].getter.Reset();
    access[i].setter.Reset();
  }
  w.flags = 0;
  slots[w.position] = kNone;
  ++holes;
  hot[w.position].state = kFree;
  hot[w.position].flags = 0;
  pool.ReleaseIndex(i);
}

void TweenStorage::MarkRefused(std::uint32_t i) {
  warm[i].flags |= kNoValue;
  HotOf(i).flags |= kInstant;
}

// Ended tweens leave holes in the hot records; the step skips them, so they are only swept out
// once they make up a quarter of them, which keeps the sweep's cost per ended tween constant. The
// sweep keeps the order in which tweens were made.
void TweenStorage::MaybeCompactOrder() {
  if (holes > 32 && holes * 4 > slots.size()) CompactOrder();
}

void TweenStorage::CompactOrder() {
  std::size_t out = 0;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const std::uint32_t i = slots[k];
    if (i == kNone) continue;
    warm[i].position = static_cast<std::uint32_t>(out);
    hot[out] = hot[k];
    slots[out++] = i;
  }
  hot.resize(out);
  slots.resize(out);
  holes = 0;
}

}  // namespace engine::tween_detail
