// The values of each kind: reading the start, turning a relative end into a value, moving the
// start and end on for incremental loops, and writing the value at a point of the loop.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/material.h"
#include "platform/core/transform.h"
#include "platform/tween/tween_storage.h"
#include "platform/tween/tween_values.h"

namespace engine::tween_detail {
namespace {

// The progress e is not clamped, so an ease that overshoots carries the value past its ends: from
// 0 to 10 at 1.1 gives 11.
float Lerp(float a, float b, float e) { return a + (b - a) * e; }
Vector2 Lerp(Vector2 a, Vector2 b, float e) { return a + (b - a) * e; }
Vector3 Lerp(Vector3 a, Vector3 b, float e) { return a + (b - a) * e; }
// Works in double because b - a may not fit an int and a float can't hold every int exactly. The
// clamp comes before the cast, since an e beyond 1 can leave the int range. Halves round away from
// zero: 0 to 5 at 0.5 is 2.5 and gives 3.
int LerpInt(int a, int b, float e) {
  const double v = static_cast<double>(a) + (static_cast<double>(b) - a) * static_cast<double>(e);
  const double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::lround(std::clamp(v, lo, hi)));
}
// Adds in 64 bits and stops at the int limits, so a counter that runs past the largest int stays
// there instead of wrapping.
int ShiftInt(int v, std::int64_t by) {
  const std::int64_t r = std::clamp<std::int64_t>(static_cast<std::int64_t>(v) + by, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max());
  return static_cast<int>(r);
}
float SnapValue(float v) { return std::round(v); }
Vector2 SnapValue(Vector2 v) { return {std::round(v.x), std::round(v.y)}; }
Vector3 SnapValue(Vector3 v) { return {std::round(v.x), std::round(v.y), std::round(v.z)}; }

// Reduced while still a double, because a large angle narrowed to float first would lose its
// fraction. The sign is kept: -450 gives -90.
float WrapTurns(double degrees) { return static_cast<float>(std::fmod(degrees, 360.0)); }

// The whole turns in each angle, rounded down so that what remains is never negative: 750 gives
// 720 and leaves 30, -30 gives -360 and leaves 330.
Vector3 Floor360(Vector3 e) {
  return {std::floor(e.x / 360.0f) * 360.0f, std::floor(e.y / 360.0f) * 360.0f, std::floor(e.z / 360.0f) * 360.0f};
}

}  // namespace

void Arc(Quaternion from, Quaternion to, Vector3& axis, float& degrees) {
  Quaternion d = (to * Quaternion::Inverse(from)).normalized();
  // A quaternion and its negative are the same rotation; the one with w of at least 0 turns by 180
  // degrees at most. A turn of 270 degrees has w = -0.71 and becomes 90 the other way.
  if (d.w < 0) d = {-d.x, -d.y, -d.z, -d.w};
  const float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // With almost no turn the axis has no direction and the division below would blow up. Any unit
  // axis serves for 0 degrees.
  if (s < 1e-7f) {
    axis = Vector3::right();
    degrees = 0;
    return;
  }
  axis = Vector3(d.x / s, d.y / s, d.z / s);
  // s and w are the sine and cosine of half the angle. For a quarter turn both are 0.71, atan2
  // gives 45 degrees, and doubling gives 90.
  degrees = 2.0f * std::atan2(s, d.w) * Mathf::Rad2Deg;
}

template <class T>
bool TweenStorage::CaptureWide(SlotId id) {
  // The getter fills a local, and `wide` is indexed only after it returns, so no reference into
  // the vector is held while the caller's code runs. A failed call leaves the stored start as it
  // was.
  T v{};
  if (!CallGetter(id, &v)) return false;
  Store(wide[id.index].from, v);
  return true;
}

// Float kinds keep their start in the hot record, the others as raw bytes in the wide one. Only a
// failed getter call gives false. The pointer, transform and material kinds read through the
// destination unchecked, so it must still be valid here.
bool TweenStorage::CaptureStart(SlotId id) {
  const std::uint32_t i = id.index;
  void* dest = HotOf(i).destination;
  unsigned char* from = wide[i].from;
  switch (HotOf(i).kind) {
    case Kind::FloatPointer: HotOf(i).from = *static_cast<float*>(dest); break;
    case Kind::IntPointer: Store(from, *static_cast<int*>(dest)); break;
    case Kind::Float: {
      float v = 0;
      if (!CallGetter(id, &v)) return false;
      // Looked up again after the getter, which may have made tweens and so moved the hot records.
      HotOf(i).from = v;
      break;
    }
    case Kind::Int: return CaptureWide<int>(id);
    case Kind::Vector2: return CaptureWide<engine::Vector2>(id);
    case Kind::Vector3: return CaptureWide<engine::Vector3>(id);
    case Kind::Color: return CaptureWide<engine::Color>(id);
    case Kind::Alpha: {
      engine::Color v;
      if (!CallGetter(id, &v)) return false;
      HotOf(i).from = v.a;
      break;
    }
    case Kind::Position: Store(from, static_cast<Transform*>(dest)->position()); break;
    case Kind::LocalPosition: Store(from, static_cast<Transform*>(dest)->localPosition()); break;
    case Kind::LocalScale: Store(from, static_cast<Transform*>(dest)->localScale()); break;
    case Kind::Rotation:
    case Kind::LocalRotation: {
      const auto* t = static_cast<Transform*>(dest);
      const bool inWorld = HotOf(i).kind == Kind::Rotation;
      // The mode decides what the bytes of `from` are: a quaternion for Shortest, Euler angles for
      // Beyond360. ResolveEnd, ShiftRotation and ApplyRotation read them by the same mode, so it
      // must not change once the start is taken.
      switch (warm[i].rotateMode) {
        case RotateMode::Shortest: Store(from, inWorld ? t->rotation() : t->localRotation()); break;
        case RotateMode::Beyond360: Store(from, inWorld ? t->eulerAngles() : t->localEulerAngles()); break;
        default: break;  // additive modes add to whatever the rotation is
      }
      break;
    }
    case Kind::MaterialColor: Store(from, static_cast<Material*>(dest)->color()); break;
    case Kind::MaterialAlpha: HotOf(i).from = static_cast<Material*>(dest)->color().a; break;
  }
  return true;
}

// Runs once, after CaptureStart, because it rewrites the end in place. A relative 5 from a start
// of 10 becomes 15; a second call would make it 25.
void TweenStorage::ResolveEnd(std::uint32_t i) {
  Hot& h = HotOf(i);
  Wide& x = wide[i];
  const bool relative = (warm[i].flags & kRelative) != 0;
  switch (h.kind) {
    case Kind::FloatPointer:
    case Kind::Float:
    case Kind::Alpha:
    case Kind::MaterialAlpha:
      if (relative) h.to += h.from;
      break;
    case Kind::IntPointer:
    case Kind::Int:
      if (relative) Store(x.to, ShiftInt(Load<int>(x.to), Load<int>(x.from)));
      break;
    case Kind::Vector2:
      if (relative) Store(x.to, Load<engine::Vector2>(x.to) + Load<engine::Vector2>(x.from));
      break;
    case Kind::Vector3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::LocalScale:
      if (relative) Store(x.to, Load<engine::Vector3>(x.to) + Load<engine::Vector3>(x.from));
      break;
    case Kind::Color:
    case Kind::MaterialColor:
      if (relative) {
        const engine::Color a = Load<engine::Color>(x.from), b = Load<engine::Color>(x.to);
        Store(x.to, engine::Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a));
      }
      break;
    case Kind::Rotation:
    case Kind::LocalRotation:
      switch (warm[i].rotateMode) {
        case RotateMode::Shortest: {
          // The end is kept as Euler angles until now; from here on as an arc from the start.
          const Quaternion start = Load<Quaternion>(x.from);
          engine::Vector3 end = Load<engine::Vector3>(x.to);
          // The sum is only a target orientation, and Arc then takes the short way to it: from 0,
          // a relative 270 about one axis turns 90 degrees backwards.
          if (relative) end += start.eulerAngles();
          engine::Vector3 axis;
          float degrees;
          Arc(start, Quaternion::Euler(end), axis, degrees);
          Store(x.to, axis);
          // The angle follows the three floats of the axis, filling the 16 bytes of `to`.
          Store(x.to + 12, degrees);
          break;
        }
        case RotateMode::Beyond360:
          if (relative) Store(x.to, Load<engine::Vector3>(x.to) + Load<engine::Vector3>(x.from));
          break;
        // The additive modes pay no heed to kRelative, as their end is already an amount to turn
        // by.
        default: Store(x.from, 0.0f); break;  // the part of the turn applied so far
      }
      break;
  }
}

// Moves both ends by whole loops and keeps the distance between them, so several loops can be
// skipped in one call: 0 to 10 moved by 3 becomes 30 to 40. It needs the end that ResolveEnd
// leaves.
void TweenStorage::Shift(std::uint32_t i, std::int64_t loops) {
  Hot& h = HotOf(i);
  Wide& x = wide[i];
  const float n = static_cast<float>(loops);
  switch (h.kind) {
    case Kind::FloatPointer:
    case Kind::Float:
    case Kind::Alpha:
    case Kind::MaterialAlpha: {
      const float d = h.to - h.from;
      h.from += d * n;
      h.to += d * n;
      break;
    }
    case Kind::IntPointer:
    case Kind::Int: {
      const int a = Load<int>(x.from), b = Load<int>(x.to);
      // Widened before subtracting, since two ints can lie further apart than an int can hold.
      const std::int64_t by = (static_cast<std::int64_t>(b) - a) * loops;
      Store(x.from, ShiftInt(a, by));
      Store(x.to, ShiftInt(b, by));
      break;
    }
    case Kind::Vector2: {
      const auto a = Load<engine::Vector2>(x.from), b = Load<engine::Vector2>(x.to);
      Store(x.from, a + (b - a) * n);
      Store(x.to, b + (b - a) * n);
      break;
    }
    case Kind::Vector3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::LocalScale: {
      const auto a = Load<engine::Vector3>(x.from), b = Load<engine::Vector3>(x.to);
      Store(x.from, a + (b - a) * n);
      Store(x.to, b + (b - a) * n);
      break;
    }
    case Kind::Color:
    case Kind::MaterialColor: {
      const auto a = Load<engine::Color>(x.from), b = Load<engine::Color>(x.to);
      const engine::Color d(b.r - a.r, b.g - a.g, b.b - a.b, b.a - a.a);
      Store(x.from, engine::Color(a.r + d.r * n, a.g + d.g * n, a.b + d.b * n, a.a + d.a * n));
      Store(x.to, engine::Color(b.r + d.r * n, b.g + d.g * n, b.b + d.b * n, b.a + d.a * n));
      break;
    }
    case Kind::Rotation:
    case Kind::LocalRotation: ShiftRotation(i, loops); break;
  }
}

void TweenStorage::ShiftRotation(std::uint32_t i, std::int64_t loops) {
  Wide& x = wide[i];
  const float n = static_cast<float>(loops);
  switch (warm[i].rotateMode) {
    case RotateMode::Shortest: {
      // The next loop starts where this one ended and turns the same way again.
      const auto axis = Load<engine::Vector3>(x.to);
      const float degrees = Load<float>(x.to + 12);
      const Quaternion start = Load<Quaternion>(x.from);
      // Only the start moves; the axis and angle in `to` serve every loop. Five loops of 90
      // degrees make 450, which wraps to a turn of 90.
      const Quaternion turn = Quaternion::AngleAxis(WrapTurns(static_cast<double>(degrees) * loops), axis);
      Store(x.from, (turn * start).normalized());
      break;
    }
    // Both ends drop the whole turns of the new start, so the sweep between them survives: 300 to
    // 400 moves to 400 to 500, loses 360 and is kept as 40 to 140.
    case RotateMode::Beyond360: {
      const auto a = Load<engine::Vector3>(x.from), b = Load<engine::Vector3>(x.to);
      engine::Vector3 na = a + (b - a) * n, nb = b + (b - a) * n;
      // Whole turns change nothing; dropping them keeps the numbers small.
      const engine::Vector3 turns = Floor360(na);
      Store(x.from, na - turns);
      Store(x.to, nb - turns);
      break;
    }
    // If 0.95 of the turn was applied when one loop ended, this leaves -0.05, and the next step at
    // 0.1 turns by 0.15: the missing rest and the new part.
    default:
      // The applied part counts from the start of the current loop.
      Store(x.from, Load<float>(x.from) - n);
      break;
  }
}

// Gives false only when a getter or setter call fails. Those calls run the caller's code, which
// may make tweens and move the records, so h and x are not used after one.
bool TweenStorage::Apply(SlotId id, float e) {
  const std::uint32_t i = id.index;
  Hot& h = HotOf(i);
  const Wide& x = wide[i];
  // Heeded by the float, vector, position and scale kinds. Ints are rounded anyway; colours,
  // alphas and rotations ignore it.
  const bool snap = (h.flags & kSnap) != 0;
  switch (h.kind) {
    case Kind::FloatPointer: {
      const float v = Lerp(h.from, h.to, e);
      *static_cast<float*>(h.destination) = snap ? SnapValue(v) : v;
      return true;
    }
    case Kind::IntPointer:
      *static_cast<int*>(h.destination) = LerpInt(Load<int>(x.from), Load<int>(x.to), e);
      return true;
    case Kind::Float: {
      const float v = Lerp(h.from, h.to, e);
      const float out = snap ? SnapValue(v) : v;
      return CallSetter(id, &out);
    }
    case Kind::Int: {
      const int v = LerpInt(Load<int>(x.from), Load<int>(x.to), e);
      return CallSetter(id, &v);
    }
    case Kind::Vector2: {
      const auto v = Lerp(Load<engine::Vector2>(x.from), Load<engine::Vector2>(x.to), e);
      const auto out = snap ? SnapValue(v) : v;
      return CallSetter(id, &out);
    }
    case Kind::Vector3: {
      const auto v = Lerp(Load<engine::Vector3>(x.from), Load<engine::Vector3>(x.to), e);
      const auto out = snap ? SnapValue(v) : v;
      return CallSetter(id, &out);
    }
    case Kind::Color: {
      const auto v = engine::Color::LerpUnclamped(Load<engine::Color>(x.from), Load<engine::Color>(x.to), e);
      return CallSetter(id, &v);
    }
    case Kind::Alpha: {
      const float alpha = Lerp(h.from, h.to, e);
      engine::Color c;
      // Read again at each step, so changes made to the other channels meanwhile are written back
      // rather than undone.
      if (!CallGetter(id, &c)) return false;
      c.a = alpha;
      return CallSetter(id, &c);
    }
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::LocalScale: {
      auto* t = static_cast<Transform*>(h.destination);
      auto v = Lerp(Load<engine::Vector3>(x.from), Load<engine::Vector3>(x.to), e);
      if (snap) v = SnapValue(v);
      if (h.kind == Kind::Position) {
        t->SetPosition(v);
      } else if (h.kind == Kind::LocalPosition) {
        t->SetLocalPosition(v);
      } else {
        t->SetLocalScale(v);
      }
      return true;
    }
    case Kind::Rotation:
    case Kind::LocalRotation: ApplyRotation(i, e); return true;
    case Kind::MaterialColor:
      static_cast<Material*>(h.destination)
          ->SetColor(engine::Color::LerpUnclamped(Load<engine::Color>(x.from), Load<engine::Color>(x.to), e));
      return true;
    case Kind::MaterialAlpha: {
      auto* m = static_cast<Material*>(h.destination);
      engine::Color c = m->color();
      c.a = Lerp(h.from, h.to, e);
      m->SetColor(c);
      return true;
    }
  }
  return true;
}

void TweenStorage::ApplyRotation(std::uint32_t i, float e) {
  const Hot& h = HotOf(i);
  Wide& x = wide[i];
  auto* t = static_cast<Transform*>(h.destination);
  const bool inWorld = h.kind == Kind::Rotation;
  Quaternion q;
  switch (warm[i].rotateMode) {
    case RotateMode::Shortest:
      // The turn stands on the left because Arc measured it in the parent's frame.
      q = Quaternion::AngleAxis(Load<float>(x.to + 12) * e, Load<engine::Vector3>(x.to)) * Load<Quaternion>(x.from);
      break;
    case RotateMode::Beyond360:
      // Blending angles rather than quaternions keeps turns over 360: 0 to 720 at 0.25 is 180.
      q = Quaternion::Euler(Lerp(Load<engine::Vector3>(x.from), Load<engine::Vector3>(x.to), e));
      break;
    case RotateMode::AddWorldAxes:
    case RotateMode::AddLocalAxes: {
      // Only the part since the last call is turned, on top of the current rotation, so turns made
      // by other code remain. For an end of 90 degrees, going from 0.2 to 0.3 adds 9; a falling e
      // turns back.
      const float applied = Load<float>(x.from);
      Store(x.from, e);
      const Quaternion turn = Quaternion::Euler(Load<engine::Vector3>(x.to) * (e - applied));
      const Quaternion current = inWorld ? t->rotation() : t->localRotation();
      // On the left, the turn is about the axes of the world, or of the parent for a local
      // rotation; on the right, about the object's own.
      q = warm[i].rotateMode == RotateMode::AddWorldAxes ? turn * current : current * turn;
      break;
    }
  }
  if (inWorld) {
    t->SetRotation(q.normalized());
  } else {
    t->SetLocalRotation(q);
  }
}

}  // namespace engine::tween_detail
