// The handle's calls and what they do to one tween. Each call resolves the handle once (its
// module by serial, its slot by SlotId) and acts on the resolved slot; a dead handle does nothing.
// The settings of the storage live in this file so that each chained setter is one call that
// writes the records directly.

#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/tween/tween_storage.h"

namespace engine {

namespace tween_detail {

// Finish runs callbacks and takes a SlotId, while Release ends the tween silently. Either way slot
// i no longer holds this tween afterwards, so the caller must not go on using the index.
void TweenStorage::KillOne(std::uint32_t i, bool complete) {
  if (complete) {
    Finish(IdOf(i));
  } else {
    Release(i);
  }
}

// A playing tween keeps its end as a time on its clock, a paused one as seconds left. With end 12
// and the clock at 10.5, pausing stores 1.5; playing again at 20 makes the end 21.5. The state
// tests here and in Play keep a repeated call from shifting the end twice.
void TweenStorage::Pause(std::uint32_t i) {
  Hot& h = HotOf(i);
  if (h.state != kPlaying) return;
  h.end -= Now(i);  // now the seconds left
  h.state = kPaused;
}

void TweenStorage::Play(std::uint32_t i) {
  Hot& h = HotOf(i);
  if (h.state != kPaused) return;
  h.end += Now(i);
  h.state = kPlaying;
}

namespace {

// Mends the parameters of an ease, with a warning; false if the ease itself does not exist. Out of
// line, so that the usual WithEase stays a few stores.
bool MendEase(Ease ease, float& overshoot, float& period) {
  if (static_cast<int>(ease) >= kEaseCount) {
    Log::Warning("Tween: ease " + std::to_string(static_cast<int>(ease)) + " does not exist; the ease is left as it was");
    return false;
  }
  // SetEase comes here only for an ease out of range or a NaN, so past the check above at least
  // one parameter is NaN; one that is a number keeps the caller's value.
  Log::Warning("Tween: an ease parameter is not a number; the ease's default is used");
  if (std::isnan(overshoot)) overshoot = DefaultOvershoot(ease);
  if (std::isnan(period)) period = DefaultPeriod(ease);
  return true;
}

}  // namespace

void TweenStorage::SetEase(std::uint32_t i, Ease ease, float overshoot, float period) {
  const bool usual = static_cast<int>(ease) < kEaseCount && !std::isnan(overshoot) && !std::isnan(period);
  if (!usual && !MendEase(ease, overshoot, period)) return;
  HotOf(i).ease = ease;
  warm[i].overshoot = overshoot;
  warm[i].period = period;
}

void TweenStorage::SetDelay(std::uint32_t i, float seconds) {
  if (!(HotOf(i).flags & kUnstarted)) {
    Log::Warning("Tween: a delay set after the tween started is ignored");
    return;
  }
  if (!std::isfinite(seconds) || seconds < 0) {
    Log::Warning("Tween: delay " + Number(seconds) + " is not a time; no delay");
    seconds = 0;
  }
  // Both the loop's end and, while paused, the seconds left move by the change.
  HotOf(i).end += static_cast<double>(seconds) - warm[i].delay;
  // Stored last, because the line above needs the old delay to work out the change. Going from 0.5
  // to 2 moves an end of 11 to 12.5, and setting 2 again moves it by nothing, so delays replace
  // each other instead of adding up.
  warm[i].delay = seconds;
}

void TweenStorage::SetLoops(std::uint32_t i, int loops, LoopType type) {
  Warm& w = warm[i];
  w.loops = loops < 0 ? -1 : std::max(loops, 1);
  w.loopType = type;
  // Only a yoyo in an odd loop plays backwards, so in an even loop (a new tween's) the flag is
  // clear already and the hot record is left alone.
  if (w.loopIndex & 1) {
    // The change takes hold within the current loop: at loop index 3, Yoyo mirrors the tween from
    // now on, and any other type makes it play forwards.
    if (type == LoopType::Yoyo) {
      HotOf(i).flags |= kMirror;
    } else {
      HotOf(i).flags &= static_cast<std::uint8_t>(~kMirror);
    }
  }
}

void TweenStorage::SetUnscaled(std::uint32_t i, bool unscaled) {
  Hot& h = HotOf(i);
  if (((h.flags & kUnscaled) != 0) == unscaled) return;
  // Now(i) reads the clock the flag selects, so the old clock has to be read before the flip. With
  // end 12, the scaled clock at 10 and the unscaled at 50, the end becomes 12 + 40 = 52: 2 seconds
  // left on both.
  const double before = Now(i);
  h.flags ^= kUnscaled;
  if (h.state == kPlaying) h.end += Now(i) - before;  // the same time left, on the other clock
}

void TweenStorage::SetStringId(std::uint32_t i, std::string_view id) {
  Warm& w = warm[i];
  TextId& t = textIds[i];
  // Must come before the text and key change: when the tween heads its chain, Unlink moves or
  // erases the head under the key it is given, and the new key would leave the old chain pointing
  // at this slot.
  if (w.flags & kLinkedString) Unlink(kStringChain, t.key, i);
  t.text.assign(id.data(), id.size());
  t.key = StringKey(id);
  w.flags |= kLinkedString;
  Link(kStringChain, t.key, i);
}

void TweenStorage::SetIntId(std::uint32_t i, int id) {
  Warm& w = warm[i];
  if (w.flags & kLinkedInt) Unlink(kIntChain, IntKey(w.intId), i);
  w.intId = id;
  w.flags |= kLinkedInt;
  Link(kIntChain, IntKey(id), i);
}

void TweenStorage::SetTargetObject(std::uint32_t i, Object* target) {
  if (target == nullptr) {
    Log::Error("Tween: the target is null; the tween keeps the one it has");
    return;
  }
  // Admit sets this flag for a tween made with a target, so a target set here can still be
  // replaced later, but one given at the making cannot.
  if (warm[i].flags & kTargetFixed) {
    Log::Warning("Tween: this tween belongs to the object it was made on; it keeps that target");
    return;
  }
  if (BeingDestroyed(target)) {
    Log::Warning("Tween: the target '" + Describe(target) + "' is being destroyed; the tween is killed");
    // Release frees the slot without callbacks, so the handle being chained on is dead from here
    // and the settings that follow it do nothing.
    Release(i);
    return;
  }
  SetTarget(i, TargetKey(target));
}

void TweenStorage::SetRelative(std::uint32_t i, bool relative) {
  if (!(HotOf(i).flags & kUnstarted)) {
    Log::Warning("Tween: a relative end set after the tween started is ignored");
    return;
  }
  if (relative) {
    warm[i].flags |= kRelative;
  } else {
    warm[i].flags &= static_cast<std::uint16_t>(~kRelative);
  }
}

void TweenStorage::SetSnapping(std::uint32_t i, bool snapping) {
  if (snapping) {
    HotOf(i).flags |= kSnap;
  } else {
    HotOf(i).flags &= static_cast<std::uint8_t>(~kSnap);
  }
}

void TweenStorage::SetCallback(std::uint32_t i, CallbackSlot slot, TweenCallback&& callback) {
  Warm& w = warm[i];
  switch (slot) {
    case CallbackSlot::Started:
      w.flags |= kSetStarted;
      onStarted[i].call = std::move(callback);
      break;
    case CallbackSlot::Updated:
      w.flags |= kSetUpdated;
      // Tested before the move further down, after which the argument's content can't be relied
      // on. An empty callback clears the hot flag, so setting one takes an earlier update callback
      // away.
      if (callback) {
        HotOf(i).flags |= kHasUpdated;
      } else {
        HotOf(i).flags &= static_cast<std::uint8_t>(~kHasUpdated);
      }
      onUpdated[i].call = std::move(callback);
      break;
    case CallbackSlot::Completed:
      w.flags |= kSetCompleted;
      onCompleted[i].call = std::move(callback);
      break;
  }
}

}  // namespace tween_detail

using tween_detail::Kind;
using tween_detail::TweenStorage;
using CallbackSlot = TweenStorage::CallbackSlot;

// Both halves must hold: the serial finds the module's storage, then Alive checks the slot and its
// generation, so a reused slot reads as dead. Callers may then index by id_.index, but only within
// the same call; the handle keeps no pointer.
TweenStorage* Tween::Live() const {
  TweenStorage* s = tween_detail::TweenRegistry::Find(module_);
  return s != nullptr && s->Alive(id_) ? s : nullptr;
}

bool Tween::IsAlive() const { return Live() != nullptr; }

bool Tween::IsRunning() const {
  const TweenStorage* s = Live();
  return s != nullptr && s->HotOf(id_.index).state == tween_detail::kPlaying;
}

bool Tween::HasStarted() const {
  const TweenStorage* s = Live();
  return s != nullptr && s->Started(id_.index);
}

// The loop index counts from 0, so in its third loop a tween reads 2. A dead handle gives 0 too,
// so the count has to be read before the tween ends.
std::int64_t Tween::LoopsPlayed() const {
  const TweenStorage* s = Live();
  return s != nullptr ? s->warm[id_.index].loopIndex : 0;
}

void Tween::Kill(bool complete) const {
  if (TweenStorage* s = Live()) s->KillOne(id_.index, complete);
}

void Tween::Pause() const {
  if (TweenStorage* s = Live()) s->Pause(id_.index);
}

void Tween::Play() const {
  if (TweenStorage* s = Live()) s->Play(id_.index);
}

Tween Tween::WithEase(Ease ease) const { return WithEase(ease, DefaultOvershoot(ease), DefaultPeriod(ease)); }

Tween Tween::WithEase(Ease ease, float overshoot) const { return WithEase(ease, overshoot, DefaultPeriod(ease)); }

Tween Tween::WithEase(Ease ease, float overshoot, float period) const {
  if (TweenStorage* s = Live()) s->SetEase(id_.index, ease, overshoot, period);
  return *this;
}

Tween Tween::WithEase(std::string_view name) const {
  TweenStorage* s = Live();
  // Leaves before the name is looked up, so a dead handle gives no warning about an unknown name.
  if (s == nullptr) return *this;
  if (const std::optional<Ease> ease = EaseFromName(name)) {
    s->SetEase(id_.index, *ease, DefaultOvershoot(*ease), DefaultPeriod(*ease));
  } else {
    Log::Warning("Tween: unknown ease '" + std::string(name) + "'; the ease is left as it was");
  }
  return *this;
}

Tween Tween::WithDelay(float seconds) const {
  if (TweenStorage* s = Live()) s->SetDelay(id_.index, seconds);
  return *this;
}

Tween Tween::WithLoops(int loops, LoopType type) const {
  if (TweenStorage* s = Live()) s->SetLoops(id_.index, loops, type);
  return *this;
}

Tween Tween::Unscaled(bool unscaled) const {
  if (TweenStorage* s = Live()) s->SetUnscaled(id_.index, unscaled);
  return *this;
}

Tween Tween::WithId(std::string_view id) const {
  if (TweenStorage* s = Live()) s->SetStringId(id_.index, id);
  return *this;
}

Tween Tween::WithId(int id) const {
  if (TweenStorage* s = Live()) s->SetIntId(id_.index, id);
  return *this;
}

Tween Tween::WithTarget(Object* target) const {
  if (TweenStorage* s = Live()) s->SetTargetObject(id_.index, target);
  return *this;
}

Tween Tween::Relative(bool relative) const {
  if (TweenStorage* s = Live()) s->SetRelative(id_.index, relative);
  return *this;
}

Tween Tween::Snapping(bool snapping) const {
  if (TweenStorage* s = Live()) s->SetSnapping(id_.index, snapping);
  return *this;
}

// The address of the parameter is good only until this call returns, and the Kind says what type
// lies behind it. The argument's type picks the overload: StartingAt(1) sends Kind::Int,
// StartingAt(1.0f) Kind::Float.
Tween Tween::StartingAt(float value) const {
  if (TweenStorage* s = Live()) s->SetStart(id_.index, &value, Kind::Float);
  return *this;
}

Tween Tween::StartingAt(int value) const {
  if (TweenStorage* s = Live()) s->SetStart(id_.index, &value, Kind::Int);
  return *this;
}

Tween Tween::StartingAt(Vector2 value) const {
  if (TweenStorage* s = Live()) s->SetStart(id_.index, &value, Kind::Vector2);
  return *this;
}

Tween Tween::StartingAt(Vector3 value) const {
  if (TweenStorage* s = Live()) s->SetStart(id_.index, &value, Kind::Vector3);
  return *this;
}

Tween Tween::StartingAt(Color value) const {
  if (TweenStorage* s = Live()) s->SetStart(id_.index, &value, Kind::Color);
  return *this;
}

// Taken by value and moved on into the tween's slot; on a dead handle the callback is simply
// destroyed when the call returns.
Tween Tween::OnStarted(TweenCallback callback) const {
  if (TweenStorage* s = Live()) s->SetCallback(id_.index, CallbackSlot::Started, std::move(callback));
  return *this;
}

Tween Tween::OnUpdated(TweenCallback callback) const {
  if (TweenStorage* s = Live()) s->SetCallback(id_.index, CallbackSlot::Updated, std::move(callback));
  return *this;
}

Tween Tween::OnCompleted(TweenCallback callback) const {
  if (TweenStorage* s = Live()) s->SetCallback(id_.index, CallbackSlot::Completed, std::move(callback));
  return *this;
}

}  // namespace engine
