// The step: once per frame every playing tween moves. A float behind a pointer in the middle of a
// loop takes the fast path inside Run; everything else (starts, loop ends, ends, the other kinds,
// callbacks) goes through Advance.

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/tween/tween_storage.h"

namespace engine::tween_detail {
namespace {

template <class F, class... A>
void Guarded(F& f, A&&... args) {
  try {
    f(std::forward<A>(args)...);
  } catch (...) {
    Log::Exception(std::current_exception());
  }
}

// The fast path tests the flags and the state as one 16-bit word: playing, and no flag but
// kUnscaled and kMirror.
constexpr std::uint16_t kFastMask = 0xff00u | kSlowMask;
constexpr std::uint16_t kFastWord = std::uint16_t{kPlaying} << 8;
inline std::uint16_t FlagsAndState(const Hot& h) { return static_cast<std::uint16_t>(h.flags | h.state << 8); }

}  // namespace

// A float behind a pointer, started and inside a loop: its value is written here and nothing else
// is called. The default ease is worked out without a dispatch, the other polynomial ones with a
// switch the compiler inlines; the rest read their parameters from the warm record.
inline bool TweenStorage::StepFloat(Hot& h, std::size_t position) {
  if ((FlagsAndState(h) & kFastMask) != kFastWord) return false;
  const double left = (h.end - clock[h.flags & kUnscaled]) * h.inverseDuration;
  if (!(left > kTolerance)) return false;  // the loop ends in this step
  const float t = std::clamp(static_cast<float>((h.flags & kMirror) ? left : 1.0 - left), 0.0f, 1.0f);
  float e;
  if (h.ease == kDefaultEase) {
    e = ease_detail::EasePolynomial(kDefaultEase, t);
  } else if (ease_detail::IsPolynomial(h.ease)) {
    e = ease_detail::EasePolynomial(h.ease, t);
  } else {
    const Warm& w = warm[slots[position]];
    e = Evaluate(h.ease, t, w.overshoot, w.period);
  }
  *static_cast<float*>(h.destination) = h.from + (h.to - h.from) * e;
  return true;
}

void TweenStorage::OnPhase() {
  const Time& time = world.time();
  const double delta[2] = {time.DeltaTime(), time.UnscaledDeltaTime()};
  clock[0] += delta[0];
  clock[1] += delta[1];
  phaseFrame = time.FrameCount();
  // Tweens made earlier in this frame begin at this frame's time, so they first move next frame.
  for (const SlotId t : fresh) {
    if (!Alive(t)) continue;
    Hot& h = HotOf(t.index);
    if (h.state == kPlaying) h.end += delta[h.flags & kUnscaled];
  }
  updating = true;
  Run();
  updating = false;
  for (const SlotId t : fresh)
    if (Alive(t)) HotOf(t.index).flags &= static_cast<std::uint8_t>(~kFresh);
  fresh.clear();
  MaybeCompactOrder();
}

void TweenStorage::Run() {
  // Tweens made by callbacks during the run are fresh and wait for the next frame. Callbacks may
  // grow the arrays, so the pointer is fetched again after every slow step.
  const std::size_t count = hot.size();
  Hot* h = hot.data();
  for (std::size_t p = 0; p < count; ++p) {
    if (StepFloat(h[p], p)) continue;
    if (h[p].state != kPlaying) continue;  // ended or paused
    Advance(slots[p]);
    h = hot.data();
  }
}

void TweenStorage::Advance(std::uint32_t i) {
  const SlotId id = IdOf(i);
  if (HotOf(i).flags & kFresh) return;
  const double now = Now(i);
  if (HotOf(i).flags & kUnstarted) {
    const Warm& w = warm[i];
    const double loopStart = HotOf(i).end - w.duration;
    if (now < loopStart - kTolerance * std::max(1.0, static_cast<double>(w.delay))) return;  // in its delay
    if (!Begin(id)) return;
  }
  if (HotOf(i).flags & kInstant) {
    Finish(id);
    return;
  }
  const double duration = warm[i].duration;
  double left = (HotOf(i).end - now) / duration;
  if (left <= kTolerance) {
    const double past = std::min(-left, 1e15);  // loops' worth of time past the end of this one
    const std::int64_t crossed = 1 + static_cast<std::int64_t>(std::floor(past + kTolerance));
    const Warm& w = warm[i];
    if (w.loops >= 0 && w.loopIndex + crossed >= w.loops) {
      Finish(id);
      return;
    }
    NextLoops(i, crossed, true);
    left = (HotOf(i).end - now) / duration;
  }
  const float t = std::clamp(static_cast<float>(1.0 - left), 0.0f, 1.0f);
  const Warm& w = warm[i];
  const float local = (HotOf(i).flags & kMirror) ? 1.0f - t : t;
  const float e = Evaluate(HotOf(i).ease, local, w.overshoot, w.period);
  if (!Apply(id, e)) return;
  if (HotOf(i).flags & kHasUpdated) CallUpdated(id);
}

bool TweenStorage::Begin(SlotId id) {
  const std::uint32_t i = id.index;
  HotOf(i).flags &= static_cast<std::uint8_t>(~kUnstarted);
  if (!(warm[i].flags & kNoValue)) {
    if (!(warm[i].flags & kFromSet) && !CaptureStart(id)) return false;
    ResolveEnd(i);
  }
  if ((warm[i].flags & kSetStarted) && onStarted[i].call) {
    TweenCallback started = std::move(onStarted[i].call);
    Guarded(started);
    if (!Alive(id)) return false;
  }
  return true;
}

void TweenStorage::Finish(SlotId id) {
  const std::uint32_t i = id.index;
  if ((HotOf(i).flags & kUnstarted) && !Begin(id)) return;
  if (!(warm[i].flags & kNoValue)) {
    const Warm& w = warm[i];
    const std::int64_t last = w.loops < 0 ? w.loopIndex : std::max<std::int64_t>(w.loops - 1, w.loopIndex);
    const bool backwards = w.loopType == LoopType::Yoyo && (last & 1) != 0;
    if (last > w.loopIndex) NextLoops(i, last - w.loopIndex, false);
    if (!Apply(id, backwards ? 0.0f : 1.0f)) return;
  }
  if ((HotOf(i).flags & kHasUpdated) && !CallUpdated(id)) return;
  TweenCallback completed;
  if (warm[i].flags & kSetCompleted) completed = std::move(onCompleted[i].call);
  Release(i);
  if (completed) Guarded(completed);
}

void TweenStorage::NextLoops(std::uint32_t i, std::int64_t loops, bool moveClock) {
  Warm& w = warm[i];
  w.loopIndex += loops;
  if (moveClock) HotOf(i).end += static_cast<double>(loops) * w.duration;
  switch (w.loopType) {
    case LoopType::Restart: break;
    case LoopType::Yoyo:
      if (w.loopIndex & 1) {
        HotOf(i).flags |= kMirror;
      } else {
        HotOf(i).flags &= static_cast<std::uint8_t>(~kMirror);
      }
      break;
    case LoopType::Incremental: Shift(i, loops); break;
  }
}

// Getters, setters and callbacks are moved out while they run: they may kill their own tween,
// and the slot may be taken by a new tween before they return.
// One that is already running (it asked for its own tween's completion) is not called again.
bool TweenStorage::CallGetter(SlotId id, void* out) {
  Getter& slot = access[id.index].getter;
  if (!slot) return true;
  Getter f = std::move(slot);
  Guarded(f, out);
  if (!Alive(id)) return false;
  if (!access[id.index].getter) access[id.index].getter = std::move(f);
  return true;
}

bool TweenStorage::CallSetter(SlotId id, const void* in) {
  Setter& slot = access[id.index].setter;
  if (!slot) return true;
  Setter f = std::move(slot);
  Guarded(f, in);
  if (!Alive(id)) return false;
  if (!access[id.index].setter) access[id.index].setter = std::move(f);
  return true;
}

bool TweenStorage::CallUpdated(SlotId id) {
  const std::uint32_t i = id.index;
  if (!onUpdated[i].call) return true;
  TweenCallback f = std::move(onUpdated[i].call);
  Guarded(f);
  if (!Alive(id)) return false;
  if (!onUpdated[i].call && (HotOf(i).flags & kHasUpdated)) onUpdated[i].call = std::move(f);
  return true;
}

}  // namespace engine::tween_detail
