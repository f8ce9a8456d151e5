// Making tweens: every maker describes what it was given, one check refuses bad input the same
// way for every kind, and the end value goes where its kind keeps it.

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/tween/tween_storage.h"
#include "platform/tween/tween_values.h"

namespace engine {

using namespace tween_detail;

namespace tween_detail {
namespace {

float CheckDuration(float duration) {
  // A NaN fails both comparisons and plus infinity the second, so one test passes every usable
  // duration; 0 passes without a warning.
  if (duration >= 0 && duration <= std::numeric_limits<float>::max()) return duration;  // not NaN either
  if (std::isnan(duration)) {
    Log::Warning("Tween: the duration is not a number; taken as 0");
    return 0;
  }
  if (duration < 0) {
    Log::Warning("Tween: duration " + Number(duration) + " is negative; taken as 0");
    return 0;
  }
  if (std::isinf(duration)) {
    Log::Warning("Tween: the duration is infinite; taken as 0");
    return 0;
  }
  return duration;
}

// Floats live in the hot record, wider values in the wide one.
template <class T>
void StoreEnd(TweenStorage& s, std::uint32_t i, const T& end) {
  // Chosen at compile time, so the float assignment is never compiled for a vector or colour. An
  // int takes the other branch: its end sits in the wide record too.
  if constexpr (std::is_same_v<T, float>) {
    s.HotOf(i).to = end;
  } else {
    Store(s.wide[i].to, end);
  }
}

// Takes the request by value to fill in finiteEnd on its own copy, while the type of the end is
// still known. The end is stored after Admit because there is no slot to put it in before, and
// none at all when Admit refuses.
template <class T>
std::uint32_t Make(TweenStorage& s, Request r, const T& end) {
  r.finiteEnd = Finite(end);
  const std::uint32_t i = s.Admit(r);
  if (i != kNone) StoreEnd(s, i, end);
  return i;
}

}  // namespace

std::string Number(double v) {
  // For a finite number to_string writes six decimals: 0.5 comes as 0.500000 and leaves as 0.5.
  // For 100 the point keeps the stripping from eating the whole number's own zeros, and the last
  // step then drops the point.
  std::string s = std::to_string(v);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Describe(const Object* target) {
  if (const auto* g = dynamic_cast<const GameObject*>(target)) return g->name();
  if (const auto* c = dynamic_cast<const Component*>(target)) return c->name();
  return "object";
}

// A component counts as going as soon as its game object is, whatever its own state says. Null and
// other kinds of object give false.
bool BeingDestroyed(const Object* target) {
  if (const auto* g = dynamic_cast<const GameObject*>(target)) return g->IsBeingDestroyed();
  if (const auto* c = dynamic_cast<const Component*>(target))
    return c->IsBeingDestroyed() || c->gameObject().IsBeingDestroyed();
  return false;
}

// In order: a named target that is null, a destination that is null, a target being destroyed
// (each refused: no tween), then a duration that is not a time and an end that is not finite
// (each mended: a zero duration, or a tween that completes at once without writing).
std::uint32_t TweenStorage::Admit(const Request& r) {
  // targetGiven tells a caller who passed a null target, which is an error, from one who named
  // none, which is allowed.
  if (r.targetGiven && r.target == nullptr) {
    Log::Error("Tween: the target is null; nothing to tween");
    return kNone;
  }
  if (*r.destinationName != '\0' && r.destination == nullptr) {
    Log::Error(std::string("Tween: the ") + r.destinationName + " is null; nothing to tween");
    return kNone;
  }
  if (r.target != nullptr && BeingDestroyed(r.target)) {
    Log::Warning("Tween: the target '" + Describe(r.target) + "' is being destroyed; nothing to tween");
    return kNone;
  }
  // Acquired only after every refusal, so a refused request uses no slot; from here on the tween
  // exists and bad input is mended, not turned down.
  const std::uint32_t i = Acquire(r.kind, r.destination, CheckDuration(r.duration));
  if (!r.finiteEnd) {
    Log::Warning(
        "Tween: the end value is not a finite number; the tween completes at once and leaves the value as it is");
    MarkRefused(i);
  }
  // Looks at the target and not at targetGiven, because a transform's tween passes its transform
  // as target with targetGiven false. The fixed flag then makes SetTargetObject turn down a later
  // WithTarget.
  if (r.target != nullptr) {
    SetTarget(i, TargetKey(r.target));
    warm[i].flags |= kTargetFixed;
  }
  return i;
}

std::uint32_t TweenStorage::MakeGeneric(Kind kind, Object* target, bool targetGiven, Getter getter, Setter setter,
                                        const void* end, float duration) {
  const Request r{kind, nullptr, "", target, targetGiven, duration};
  std::uint32_t i = kNone;
  // The end comes without a type, so the kind has to match what it points to; every kind without a
  // case of its own is read as a float.
  switch (kind) {
    case Kind::Int: i = Make(*this, r, *static_cast<const int*>(end)); break;
    case Kind::Vector2: i = Make(*this, r, *static_cast<const Vector2*>(end)); break;
    case Kind::Vector3: i = Make(*this, r, *static_cast<const Vector3*>(end)); break;
    case Kind::Color: i = Make(*this, r, *static_cast<const Color*>(end)); break;
    default: i = Make(*this, r, *static_cast<const float*>(end)); break;  // Float, Alpha
  }
  // The getter and setter are moved only once there is a slot to hold them, since kNone is no
  // index.
  if (i == kNone) return kNone;
  access[i].getter = std::move(getter);
  access[i].setter = std::move(setter);
  warm[i].flags |= kHasAccess;
  return i;
}

std::uint32_t TweenStorage::MakeTransform(Kind kind, Transform* transform, Vector3 end, float duration,
                                          RotateMode mode) {
  // The transform is both what is written and what the tween belongs to.
  const std::uint32_t i = Make(*this, Request{kind, transform, "transform", transform, false, duration}, end);
  if (i != kNone) warm[i].rotateMode = mode;
  return i;
}

std::uint32_t TweenStorage::MakeMaterial(Kind kind, Object* owner, Material* material, const void* end,
                                         float duration) {
  const Request r{kind, material, "material", owner, true, duration};
  if (kind == Kind::MaterialColor) return Make(*this, r, *static_cast<const Color*>(end));
  return Make(*this, r, *static_cast<const float*>(end));
}

}  // namespace tween_detail

// The tween writes through this pointer and has no target that would end it, so the value must
// outlive the tween, unless the tween is killed first.
Tween TweenModule::To(float* value, float end, float duration) {
  return Handle(Make(*storage_, Request{Kind::FloatPointer, value, "value pointer", nullptr, false, duration}, end));
}

Tween TweenModule::To(int* value, int end, float duration) {
  return Handle(Make(*storage_, Request{Kind::IntPointer, value, "value pointer", nullptr, false, duration}, end));
}

Tween TweenModule::MakeGeneric(Kind kind, Object* target, bool targetGiven, Getter getter, Setter setter,
                               const void* end, float duration) {
  return Handle(storage_->MakeGeneric(kind, target, targetGiven, std::move(getter), std::move(setter), end, duration));
}

Tween TweenModule::Position(Transform* t, Vector3 end, float duration) {
  return Handle(storage_->MakeTransform(Kind::Position, t, end, duration, RotateMode::Shortest));
}
Tween TweenModule::LocalPosition(Transform* t, Vector3 end, float duration) {
  return Handle(storage_->MakeTransform(Kind::LocalPosition, t, end, duration, RotateMode::Shortest));
}
Tween TweenModule::LocalScale(Transform* t, Vector3 end, float duration) {
  return Handle(storage_->MakeTransform(Kind::LocalScale, t, end, duration, RotateMode::Shortest));
}
// The Euler angles are stored as given, not turned into a rotation here, because Beyond360 needs
// 360 about y to stay distinct from 0.
Tween TweenModule::Rotation(Transform* t, Vector3 euler, float duration, RotateMode mode) {
  return Handle(storage_->MakeTransform(Kind::Rotation, t, euler, duration, mode));
}
Tween TweenModule::LocalRotation(Transform* t, Vector3 euler, float duration, RotateMode mode) {
  return Handle(storage_->MakeTransform(Kind::LocalRotation, t, euler, duration, mode));
}

// The address of the parameter is enough, since Make copies the end into the tween's record before
// the call returns.
Tween TweenModule::MaterialColor(Object* owner, Material* material, Color end, float duration) {
  return Handle(storage_->MakeMaterial(Kind::MaterialColor, owner, material, &end, duration));
}
Tween TweenModule::MaterialAlpha(Object* owner, Material* material, float alpha, float duration) {
  return Handle(storage_->MakeMaterial(Kind::MaterialAlpha, owner, material, &alpha, duration));
}

}  // namespace engine
