#include "platform/tween/tween.h"

#include <string>

#include "platform/core/log.h"
#include "platform/tween/tween_module.h"

namespace engine {
namespace {

constexpr std::uint32_t kNone = TweenIndex::kNone;

}  // namespace

std::uint32_t Tween::Slot(TweenModule*& module) const {
  module = Owner();
  return module != nullptr ? module->Resolve(*this) : kNone;
}

bool Tween::IsAlive() const {
  TweenModule* m;
  return Slot(m) != kNone;
}

bool Tween::IsRunning() const {
  TweenModule* m;
  const std::uint32_t i = Slot(m);
  return i != kNone && m->Playing(i);
}

bool Tween::HasStarted() const {
  TweenModule* m;
  const std::uint32_t i = Slot(m);
  return i != kNone && m->Started(i);
}

std::int64_t Tween::LoopsPlayed() const {
  TweenModule* m;
  const std::uint32_t i = Slot(m);
  return i != kNone ? m->LoopsDone(i) : 0;
}

void Tween::Kill(bool complete) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->KillOne(i, complete);
}

void Tween::Pause() const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->Pause(i);
}

void Tween::Play() const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->Play(i);
}

Tween Tween::WithEase(Ease ease) const { return WithEase(ease, DefaultOvershoot(ease), DefaultPeriod(ease)); }

Tween Tween::WithEase(Ease ease, float overshoot) const { return WithEase(ease, overshoot, DefaultPeriod(ease)); }

Tween Tween::WithEase(Ease ease, float overshoot, float period) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetEase(i, ease, overshoot, period);
  return *this;
}

Tween Tween::WithEase(std::string_view name) const {
  TweenModule* m;
  const std::uint32_t i = Slot(m);
  if (i == kNone) return *this;
  if (const std::optional<Ease> ease = EaseFromName(name)) {
    m->SetEase(i, *ease, DefaultOvershoot(*ease), DefaultPeriod(*ease));
  } else {
    Log::Warning("Tween: unknown ease '" + std::string(name) + "'; the ease is left as it was");
  }
  return *this;
}

Tween Tween::WithDelay(float seconds) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetDelay(i, seconds);
  return *this;
}

Tween Tween::WithLoops(int loops, LoopType type) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetLoops(i, loops, type);
  return *this;
}

Tween Tween::Unscaled(bool unscaled) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetUnscaled(i, unscaled);
  return *this;
}

Tween Tween::WithId(std::string_view id) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetStringId(i, id);
  return *this;
}

Tween Tween::WithId(int id) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetIntId(i, id);
  return *this;
}

Tween Tween::WithTarget(Object* target) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetTargetObject(i, target);
  return *this;
}

Tween Tween::Relative(bool relative) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetRelative(i, relative);
  return *this;
}

Tween Tween::Snapping(bool snapping) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetSnapping(i, snapping);
  return *this;
}

Tween Tween::StartingAt(float value) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetStart(i, &value, TweenModule::Kind::Float);
  return *this;
}

Tween Tween::StartingAt(int value) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetStart(i, &value, TweenModule::Kind::Int);
  return *this;
}

Tween Tween::StartingAt(Vector2 value) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetStart(i, &value, TweenModule::Kind::Vector2);
  return *this;
}

Tween Tween::StartingAt(Vector3 value) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetStart(i, &value, TweenModule::Kind::Vector3);
  return *this;
}

Tween Tween::StartingAt(Color value) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetStart(i, &value, TweenModule::Kind::Color);
  return *this;
}

Tween Tween::OnStarted(TweenCallback callback) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetCallback(i, TweenModule::CallbackSlot::Started, std::move(callback));
  return *this;
}

Tween Tween::OnUpdated(TweenCallback callback) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetCallback(i, TweenModule::CallbackSlot::Updated, std::move(callback));
  return *this;
}

Tween Tween::OnCompleted(TweenCallback callback) const {
  TweenModule* m;
  if (const std::uint32_t i = Slot(m); i != kNone) m->SetCallback(i, TweenModule::CallbackSlot::Completed, std::move(callback));
  return *this;
}

}  // namespace engine
