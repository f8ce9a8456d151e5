#pragma once
// TweenModule: the tweens of one world, advanced once per frame at the world's tween phase (after
// Update and the routines, before LateUpdate). Scaled tweens move with the world's scaled frame
// time, unscaled ones with real frame time, so they go on at time scale 0.
//
// When a tween moves:
//   - it first advances in the first tween phase after the one it was made in: a tween made
//     during a frame (in Update, in a routine, in another tween's callback, in LateUpdate) makes
//     its first step in the next frame, with that frame's time; one made between frames steps in
//     the next frame too. Every tween therefore takes exactly its duration from the moment it was
//     made, as the world counts time.
//   - its delay comes first; when it is over the tween takes its start value (the current one,
//     unless StartingAt gave one), turns a relative end into a value, calls its start callback,
//     and moves in the same step.
//   - tweens of one frame step in the order they were made.
//   - a zero duration lands on the end on the first step after the delay and completes.
//
// Callbacks may make, kill, pause and complete tweens, their own included, at any moment; a tween
// that has been killed never calls back again. The complete callback runs after the tween has been
// removed. A callback that throws is written to the log as an exception entry and the tween goes
// on. A tween whose target is destroyed ends at that moment without calling back.
//
// Bad input never crashes and always leaves a log line:
//   - a null value pointer, transform, material or target: an error; no tween (a dead handle);
//   - a target that is being destroyed: a warning; no tween;
//   - a negative or non-finite duration: a warning; the duration is taken as zero;
//   - an end value that is not finite: a warning; the tween completes at its first step without
//     touching the value, so its callbacks still run and flows waiting on it go on;
//   - a negative or non-finite delay: a warning; no delay.
//
// Storage is built for many tweens: slots from a generational pool (platform/core/handle.h), the
// fields read every frame (32 bytes) apart from settings and callbacks and kept in the order the
// tweens were made, so that a frame walks them front to back, and a float behind a pointer
// stepped without any call (its ease without a dispatch when it is the default). Once the pool has
// grown to its working size, starting, stepping and ending tweens allocate nothing (callbacks up
// to 48 bytes of captures, ids of up to 15 characters). The storage is private to this folder
// (tween_storage.h); its header checks these sizes.
//
// Times are in seconds throughout; rotations take Euler angles in degrees.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/inplace_function.h"
#include "platform/core/material.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween.h"

namespace engine {

namespace tween_detail {

class TweenStorage;

// What a tween moves and how it reaches it.
enum class Kind : std::uint8_t {
  FloatPointer, IntPointer,                    // behind a pointer
  Float, Int, Vector2, Vector3, Color, Alpha,  // through a getter and setter
  Position, LocalPosition, LocalScale, Rotation, LocalRotation,
  MaterialColor, MaterialAlpha,
};
using Getter = InplaceFunction<void(void*)>;
using Setter = InplaceFunction<void(const void*)>;

}  // namespace tween_detail

class TweenModule final : public WorldModule {
 public:
  explicit TweenModule(World& world);
  ~TweenModule() override;
  TweenModule(const TweenModule&) = delete;
  TweenModule& operator=(const TweenModule&) = delete;

  // ---- Making tweens. Each starts playing at once (see above for its first step).

  // A value behind a pointer, moved to `end` over `duration` seconds. The value must outlive the
  // tween; give the tween the value's owner as target (WithTarget) so that it ends with it. Ints
  // are rounded to the nearest.
  Tween To(float* value, float end, float duration);
  Tween To(int* value, int end, float duration);

  // A value read with a getter (once, when the tween starts) and written with a setter (every
  // step), for T = float, int, Vector2, Vector3 or Color, over `duration` seconds. T is taken from
  // `end`.
  template <class T, class Getter, class Setter>
  Tween To(Getter getter, Setter setter, T end, float duration) {
    return MakeValue<T>(nullptr, false, std::move(getter), std::move(setter), end, duration);
  }
  // The same, belonging to a target whose destruction ends it. A null target is refused.
  template <class T, class Getter, class Setter>
  Tween To(Object* target, Getter getter, Setter setter, T end, float duration) {
    return MakeValue<T>(target, true, std::move(getter), std::move(setter), end, duration);
  }
  // Only the alpha of a colour (0 to 1), over `duration` seconds: the getter is read every step,
  // so the other channels may change meanwhile.
  template <class Getter, class Setter>
  Tween ToAlpha(Getter getter, Setter setter, float alpha, float duration) {
    return MakeAlpha(nullptr, false, std::move(getter), std::move(setter), alpha, duration);
  }
  template <class Getter, class Setter>
  Tween ToAlpha(Object* target, Getter getter, Setter setter, float alpha, float duration) {
    return MakeAlpha(target, true, std::move(getter), std::move(setter), alpha, duration);
  }

  // Transforms, over `duration` seconds; the transform is the target. Positions are in world
  // units (local ones in the parent's), scales are factors.
  Tween Position(Transform* transform, Vector3 end, float duration);
  Tween LocalPosition(Transform* transform, Vector3 end, float duration);
  Tween LocalScale(Transform* transform, Vector3 end, float duration);
  Tween LocalScale(Transform* transform, float end, float duration) {
    return LocalScale(transform, Vector3(end, end, end), duration);
  }
  // Rotations given as Euler angles in degrees, over `duration` seconds.
  Tween Rotation(Transform* transform, Vector3 euler, float duration, RotateMode mode = RotateMode::Shortest);
  Tween LocalRotation(Transform* transform, Vector3 euler, float duration, RotateMode mode = RotateMode::Shortest);

  // A material's base colour, or only its alpha (0 to 1), over `duration` seconds. A material is
  // not a world object, so the tween belongs to the owner given (the component that draws with it).
  Tween MaterialColor(Object* owner, Material* material, Color end, float duration);
  Tween MaterialAlpha(Object* owner, Material* material, float alpha, float duration);

  // ---- Control. Each returns how many tweens it reached. Completion is as for Tween::Kill.

  int KillById(std::string_view id, bool complete = false);
  int KillById(int id, bool complete = false);
  int KillByTarget(const Object* target, bool complete = false);
  int KillEverything(bool complete = false);
  int CompleteById(std::string_view id) { return KillById(id, true); }
  int CompleteById(int id) { return KillById(id, true); }
  int CompleteByTarget(const Object* target) { return KillByTarget(target, true); }
  // A paused tween keeps its place in time, delay included, until it plays again.
  int PauseById(std::string_view id);
  int PauseById(int id);
  int PauseByTarget(const Object* target);
  int PlayById(std::string_view id);
  int PlayById(int id);
  int PlayByTarget(const Object* target);

  // ---- Queries. Tweens of a target are the living ones: playing, paused or in their delay.

  [[nodiscard]] int CountByTarget(const Object* target, bool playingOnly = false) const;
  [[nodiscard]] std::vector<Tween> ListByTarget(const Object* target) const;
  [[nodiscard]] bool HasTweens(const Object* target, bool playingOnly = false) const {
    return CountByTarget(target, playingOnly) > 0;
  }
  [[nodiscard]] int CountById(std::string_view id) const;
  [[nodiscard]] int CountById(int id) const;
  [[nodiscard]] std::size_t AliveCount() const;
  // Grows the pool ahead of a burst of tweens.
  void Reserve(std::size_t tweens);

  void OnPhase(Phase phase) override;
  void OnComponentDestroyed(Component& component) override;

 private:
  using Kind = tween_detail::Kind;
  using Getter = tween_detail::Getter;
  using Setter = tween_detail::Setter;

  template <class T>
  static constexpr bool kValueType =
      std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, engine::Vector2> ||
      std::is_same_v<T, engine::Vector3> || std::is_same_v<T, engine::Color>;

  template <class T>
  static constexpr Kind KindOf() {
    if constexpr (std::is_same_v<T, float>) return Kind::Float;
    else if constexpr (std::is_same_v<T, int>) return Kind::Int;
    else if constexpr (std::is_same_v<T, engine::Vector2>) return Kind::Vector2;
    else if constexpr (std::is_same_v<T, engine::Vector3>) return Kind::Vector3;
    else return Kind::Color;
  }

  template <class T, class G, class S>
  Tween MakeValue(Object* target, bool targetGiven, G getter, S setter, T end, float duration) {
    static_assert(kValueType<T>, "tweened values are float, int, Vector2, Vector3 or Color");
    static_assert(std::is_invocable_r_v<T, G&>, "the getter must return the tweened type");
    static_assert(std::is_invocable_v<S&, T>, "the setter must take the tweened type");
    return MakeGeneric(KindOf<T>(), target, targetGiven,
                       Getter([g = std::move(getter)](void* out) mutable { *static_cast<T*>(out) = static_cast<T>(g()); }),
                       Setter([s = std::move(setter)](const void* in) mutable { s(*static_cast<const T*>(in)); }),
                       &end, duration);
  }
  template <class G, class S>
  Tween MakeAlpha(Object* target, bool targetGiven, G getter, S setter, float alpha, float duration) {
    static_assert(std::is_invocable_r_v<engine::Color, G&>, "the getter must return a Color");
    static_assert(std::is_invocable_v<S&, engine::Color>, "the setter must take a Color");
    return MakeGeneric(
        Kind::Alpha, target, targetGiven,
        Getter([g = std::move(getter)](void* out) mutable { *static_cast<engine::Color*>(out) = g(); }),
        Setter([s = std::move(setter)](const void* in) mutable { s(*static_cast<const engine::Color*>(in)); }),
        &alpha, duration);
  }

  Tween MakeGeneric(Kind kind, Object* target, bool targetGiven, Getter getter, Setter setter, const void* end,
                    float duration);
  // The handle of a slot, or a dead handle for kNone.
  [[nodiscard]] Tween Handle(std::uint32_t index) const;

  std::unique_ptr<tween_detail::TweenStorage> storage_;
};

// The tween module of a world (made on first use).
inline TweenModule& Tweens(World& world) { return world.Module<TweenModule>(); }
inline TweenModule& Tweens(Component& component) { return component.world().Module<TweenModule>(); }

}  // namespace engine
