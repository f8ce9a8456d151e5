// Start values given by hand (Tween::StartingAt): checked against the tween's kind and written at
// once.

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/tween/tween_storage.h"
#include "platform/tween/tween_values.h"

namespace engine::tween_detail {

// Numbers convert between float and int; everything else must match the tween's kind.
void TweenStorage::SetStart(std::uint32_t i, const void* value, Kind given) {
  Hot& h = HotOf(i);
  Wide& x = wide[i];
  const bool number = given == Kind::Float || given == Kind::Int;
  const double v = !number ? 0.0
                   : given == Kind::Float ? static_cast<double>(*static_cast<const float*>(value))
                                          : static_cast<double>(*static_cast<const int*>(value));
  bool accepted = true;
  switch (h.kind) {
    case Kind::FloatPointer:
    case Kind::Float:
    case Kind::Alpha:
    case Kind::MaterialAlpha:
      accepted = number && std::isfinite(v);
      if (accepted) h.from = static_cast<float>(v);
      break;
    case Kind::IntPointer:
    case Kind::Int:
      accepted = number && std::isfinite(v);
      if (accepted) Store(x.from, static_cast<int>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0))));
      break;
    case Kind::Vector2:
      accepted = given == Kind::Vector2 && Finite(*static_cast<const Vector2*>(value));
      if (accepted) Store(x.from, *static_cast<const Vector2*>(value));
      break;
    case Kind::Vector3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::LocalScale:
      accepted = given == Kind::Vector3 && Finite(*static_cast<const Vector3*>(value));
      if (accepted) Store(x.from, *static_cast<const Vector3*>(value));
      break;
    case Kind::Color:
    case Kind::MaterialColor:
      accepted = given == Kind::Color && Finite(*static_cast<const Color*>(value));
      if (accepted) Store(x.from, *static_cast<const Color*>(value));
      break;
    case Kind::Rotation:
    case Kind::LocalRotation:
      accepted = given == Kind::Vector3 && Finite(*static_cast<const Vector3*>(value));
      if (accepted) {
        SetStartRotation(i, *static_cast<const Vector3*>(value));
        return;  // the rotation has been written
      }
      break;
  }
  if (!accepted) {
    Log::Warning("Tween: the start value is not of this tween's kind or not finite; ignored");
    return;
  }
  warm[i].flags |= kFromSet;
  if (warm[i].flags & kNoValue) return;
  // Set at once; a tween under way goes on from its progress at its next step.
  Apply(IdOf(i), 0.0f);
}

void TweenStorage::SetStartRotation(std::uint32_t i, Vector3 euler) {
  const Hot& h = HotOf(i);
  Wide& x = wide[i];
  auto* t = static_cast<Transform*>(h.destination);
  const Quaternion q = Quaternion::Euler(euler);
  if (h.kind == Kind::Rotation) {
    t->SetRotation(q);
  } else {
    t->SetLocalRotation(q);
  }
  switch (warm[i].rotateMode) {
    case RotateMode::Shortest:
      if (h.flags & kUnstarted) {
        Store(x.from, q);
      } else {
        // Already under way: the arc to the same end starts again from here.
        const Vector3 axis = Load<Vector3>(x.to);
        const Quaternion end = Quaternion::AngleAxis(Load<float>(x.to + 12), axis) * Load<Quaternion>(x.from);
        Vector3 newAxis;
        float degrees;
        Arc(q, end, newAxis, degrees);
        Store(x.from, q);
        Store(x.to, newAxis);
        Store(x.to + 12, degrees);
      }
      break;
    case RotateMode::Beyond360: Store(x.from, euler); break;
    default: break;  // additive: only the rotation is set
  }
  warm[i].flags |= kFromSet;
}

}  // namespace engine::tween_detail
