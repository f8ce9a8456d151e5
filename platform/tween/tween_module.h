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
// Storage is built for many tweens: slots in contiguous arrays with a free list and generations,
// the fields read every frame (32 bytes) apart from settings and callbacks, eases chosen by a
// switch, and a float behind a pointer stepped without any call. Once the pool has grown to its
// working size, starting, stepping and ending tweens allocate nothing (callbacks up to 48 bytes
// of captures, ids of up to 15 characters).

#include <cstdint>
#include <deque>
#include <string>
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
#include "platform/tween/tween_index.h"

namespace engine {

class TweenModule final : public WorldModule {
 public:
  explicit TweenModule(World& world);
  ~TweenModule() override;
  TweenModule(const TweenModule&) = delete;
  TweenModule& operator=(const TweenModule&) = delete;

  // ---- Making tweens. Each starts playing at once (see above for its first step).

  // A value behind a pointer. The value must outlive the tween; give the tween the value's owner
  // as target (WithTarget) so that it ends with it. Ints are rounded to the nearest.
  Tween To(float* value, float end, float duration);
  Tween To(int* value, int end, float duration);

  // A value read with a getter (once, when the tween starts) and written with a setter (every
  // step), for T = float, int, Vector2, Vector3 or Color. T is taken from `end`.
  template <class T, class Getter, class Setter>
  Tween To(Getter getter, Setter setter, T end, float duration) {
    return MakeValue<T>(nullptr, std::move(getter), std::move(setter), end, duration);
  }
  // The same, belonging to a target whose destruction ends it. A null target is refused.
  template <class T, class Getter, class Setter>
  Tween To(Object* target, Getter getter, Setter setter, T end, float duration) {
    if (target == nullptr) return NullTarget();
    return MakeValue<T>(target, std::move(getter), std::move(setter), end, duration);
  }
  // Only the alpha of a colour: the getter is read every step, so the other channels may change
  // meanwhile.
  template <class Getter, class Setter>
  Tween ToAlpha(Getter getter, Setter setter, float alpha, float duration) {
    return MakeAlpha(nullptr, std::move(getter), std::move(setter), alpha, duration);
  }
  template <class Getter, class Setter>
  Tween ToAlpha(Object* target, Getter getter, Setter setter, float alpha, float duration) {
    if (target == nullptr) return NullTarget();
    return MakeAlpha(target, std::move(getter), std::move(setter), alpha, duration);
  }

  // Transforms; the transform is the target.
  Tween Position(Transform* transform, Vector3 end, float duration);
  Tween LocalPosition(Transform* transform, Vector3 end, float duration);
  Tween LocalScale(Transform* transform, Vector3 end, float duration);
  Tween LocalScale(Transform* transform, float end, float duration) {
    return LocalScale(transform, Vector3(end, end, end), duration);
  }
  // Rotations given as Euler angles in degrees.
  Tween Rotation(Transform* transform, Vector3 euler, float duration, RotateMode mode = RotateMode::Shortest);
  Tween LocalRotation(Transform* transform, Vector3 euler, float duration, RotateMode mode = RotateMode::Shortest);

  // A material's base colour, or only its alpha. A material is not a world object, so the tween
  // belongs to the owner given (the component that draws with it).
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
  [[nodiscard]] std::size_t AliveCount() const { return alive_; }
  // Grows the pool ahead of a burst of tweens.
  void Reserve(std::size_t tweens);

  void OnPhase(Phase phase) override;
  void OnComponentDestroyed(Component& component) override;

 private:
  friend class Tween;

  enum class Kind : std::uint8_t {
    FloatPointer, IntPointer,                 // behind a pointer
    Float, Int, Vector2, Vector3, Color, Alpha,  // through a getter and setter
    Position, LocalPosition, LocalScale, Rotation, LocalRotation,
    MaterialColor, MaterialAlpha,
  };
  using Getter = InplaceFunction<void(void*)>;
  using Setter = InplaceFunction<void(const void*)>;

  // Read every frame. `end` is the time on the tween's clock at which its current loop ends (the
  // delay included until it starts); while paused it holds the seconds that were left instead.
  struct Hot {
    double end = 0;
    float inverseDuration = 0;  // 0 for zero durations
    float from = 0, to = 0;     // float kinds
    Ease ease = kDefaultEase;
    Kind kind = Kind::FloatPointer;
    std::uint8_t flags = 0;
    std::uint8_t state = 0;
    void* destination = nullptr;  // the float or int, transform or material
  };
  // Read at loop ends, starts, ends and by control calls.
  struct Warm {
    std::uint32_t generation = 1;
    std::uint32_t orderPosition = 0;
    float duration = 0;
    float delay = 0;
    float overshoot = 0, period = 0;
    std::int64_t loopIndex = 0;  // loops played to their end
    std::int32_t loops = 1;      // -1 for ever
    std::int32_t intId = 0;
    std::uint64_t targetKey = 0;
    std::uint64_t stringKey = 0;
    std::uint32_t previous[3] = {};
    std::uint32_t next[3] = {};
    std::uint16_t flags = 0;
    LoopType loopType = LoopType::Restart;
    RotateMode rotateMode = RotateMode::Shortest;
  };
  // Start and end of the wider kinds: two 16-byte values.
  struct Wide {
    alignas(16) unsigned char from[16];
    unsigned char to[16];
  };
  // Touched only when set, at the start, and for getter and setter kinds at every step.
  struct Cold {
    TweenCallback onStarted, onUpdated, onCompleted;
    Getter getter;
    Setter setter;
    std::string stringId;
  };
  struct Ticket {
    std::uint32_t index;
    std::uint32_t generation;
  };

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
  Tween MakeValue(Object* target, G getter, S setter, T end, float duration) {
    static_assert(kValueType<T>, "tweened values are float, int, Vector2, Vector3 or Color");
    static_assert(std::is_invocable_r_v<T, G&>, "the getter must return the tweened type");
    static_assert(std::is_invocable_v<S&, T>, "the setter must take the tweened type");
    return MakeGeneric(KindOf<T>(), target,
                       Getter([g = std::move(getter)](void* out) mutable { *static_cast<T*>(out) = static_cast<T>(g()); }),
                       Setter([s = std::move(setter)](const void* in) mutable { s(*static_cast<const T*>(in)); }),
                       &end, duration);
  }
  template <class G, class S>
  Tween MakeAlpha(Object* target, G getter, S setter, float alpha, float duration) {
    static_assert(std::is_invocable_r_v<engine::Color, G&>, "the getter must return a Color");
    static_assert(std::is_invocable_v<S&, engine::Color>, "the setter must take a Color");
    return MakeGeneric(
        Kind::Alpha, target,
        Getter([g = std::move(getter)](void* out) mutable { *static_cast<engine::Color*>(out) = g(); }),
        Setter([s = std::move(setter)](const void* in) mutable { s(*static_cast<const engine::Color*>(in)); }),
        &alpha, duration);
  }

  Tween MakeGeneric(Kind kind, Object* target, Getter getter, Setter setter, const void* end, float duration);
  Tween MakeTransform(Kind kind, Transform* transform, engine::Vector3 end, float duration, RotateMode mode);
  Tween MakeMaterial(Kind kind, Object* owner, Material* material, const void* end, float duration);
  static Tween NullTarget();
  // Reads a getter tween's start value of type T into its wide start slot.
  template <class T>
  bool CaptureWide(std::uint32_t i, std::uint32_t gen);

  // Slots.
  std::uint32_t Acquire(Kind kind, void* destination, float duration);
  void Release(std::uint32_t index);
  [[nodiscard]] Tween Handle(std::uint32_t index) const { return Tween(serial_, index, warm_[index].generation); }
  [[nodiscard]] std::uint32_t Resolve(const Tween& tween) const;
  [[nodiscard]] bool Alive(std::uint32_t index, std::uint32_t generation) const {
    return warm_[index].generation == generation;
  }
  [[nodiscard]] double Now(std::uint32_t index) const { return clock_[hot_[index].flags & 1u]; }
  void MarkRefused(std::uint32_t index);
  void MaybeCompactOrder();
  void CompactOrder();

  // Chains of tweens under a target or an id.
  void Link(int chain, std::uint64_t key, std::uint32_t index);
  void Unlink(int chain, std::uint64_t key, std::uint32_t index);
  [[nodiscard]] bool InChain(int chain, std::uint32_t index, std::string_view id) const;
  int KillChain(int chain, std::uint64_t key, std::string_view id, bool complete);
  int PauseChain(int chain, std::uint64_t key, std::string_view id, bool pause);
  [[nodiscard]] int CountChain(int chain, std::uint64_t key, std::string_view id, bool playingOnly) const;
  void SetTarget(std::uint32_t index, std::uint64_t key);

  // Stepping.
  void Run();
  void Advance(std::uint32_t index);
  bool Begin(std::uint32_t index, std::uint32_t generation);
  bool CaptureStart(std::uint32_t index, std::uint32_t generation);
  void ResolveEnd(std::uint32_t index);
  void Finish(std::uint32_t index, std::uint32_t generation);
  void NextLoops(std::uint32_t index, std::int64_t loops, bool moveClock);
  void Shift(std::uint32_t index, std::int64_t loops);
  bool Apply(std::uint32_t index, std::uint32_t generation, float progress);
  void ApplyRotation(std::uint32_t index, float progress);
  bool CallGetter(std::uint32_t index, std::uint32_t generation, void* out);
  bool CallSetter(std::uint32_t index, std::uint32_t generation, const void* in);
  bool CallUpdated(std::uint32_t index, std::uint32_t generation);

  // What Tween's calls land on; `index` is resolved and alive.
  [[nodiscard]] bool Started(std::uint32_t index) const;
  [[nodiscard]] bool Playing(std::uint32_t index) const;
  [[nodiscard]] std::int64_t LoopsDone(std::uint32_t index) const;
  void KillOne(std::uint32_t index, bool complete);
  void Pause(std::uint32_t index);
  void Play(std::uint32_t index);
  void SetEase(std::uint32_t index, Ease ease, float overshoot, float period);
  void SetDelay(std::uint32_t index, float seconds);
  void SetLoops(std::uint32_t index, int loops, LoopType type);
  void SetUnscaled(std::uint32_t index, bool unscaled);
  void SetStringId(std::uint32_t index, std::string_view id);
  void SetIntId(std::uint32_t index, int id);
  void SetTargetObject(std::uint32_t index, Object* target);
  void SetRelative(std::uint32_t index, bool relative);
  void SetSnapping(std::uint32_t index, bool snapping);
  void SetStart(std::uint32_t index, const void* value, Kind valueKind);
  enum class CallbackSlot : std::uint8_t { Started, Updated, Completed };
  void SetCallback(std::uint32_t index, CallbackSlot slot, TweenCallback callback);

  std::vector<Ticket>& LeaseScratch();
  void ReturnScratch();

  World& world_;
  std::uint32_t serial_;
  double clock_[2] = {0, 0};  // seconds of scaled and of real frame time seen by this module
  std::int64_t phaseFrame_ = -1;  // the frame whose tween phase ran last
  bool updating_ = false;
  std::size_t alive_ = 0;
  std::size_t holes_ = 0;  // dead entries in order_
  std::vector<Hot> hot_;
  std::vector<Warm> warm_;
  std::vector<Wide> wide_;
  std::vector<Cold> cold_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> order_;  // slots in the order their tweens were made; kNone for ended ones
  std::vector<Ticket> fresh_;         // made in this frame before or during its tween phase
  TweenIndex chains_[3];              // by target, number id, text id
  std::deque<std::vector<Ticket>> scratch_;  // one list per nesting level of completing calls
  std::size_t scratchDepth_ = 0;
};

// The tween module of a world (made on first use).
inline TweenModule& Tweens(World& world) { return world.Module<TweenModule>(); }
inline TweenModule& Tweens(Component& component) { return component.world().Module<TweenModule>(); }

}  // namespace engine
