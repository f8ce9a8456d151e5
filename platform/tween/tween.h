#pragma once
// Tween: a handle to one running tween of a TweenModule (see tween_module.h for how they run).
//
// A handle is the serial of its module and the SlotId of its tween (slot and generation, see
// platform/core/handle.h). It reads as dead once the tween has ended, been killed, or its module
// has gone, and every call on a dead handle does nothing; a new tween in the same slot never
// revives it. Settings are chained on the handle the maker returned:
//
//   tweens.LocalScale(&hand, Vector3::one() * 0.6f, 0.4f)
//       .WithEase(Ease::InExpo).WithLoops(-1, LoopType::Yoyo).Unscaled()
//       .OnCompleted([this] { Done(); });

#include <cstdint>
#include <string_view>

#include "platform/core/handle.h"
#include "platform/core/inplace_function.h"
#include "platform/core/math.h"
#include "platform/tween/ease.h"

namespace engine {

class Object;
class TweenModule;
namespace tween_detail {
class TweenStorage;
}

// Small lambdas (up to 48 bytes of captures) are kept inside the tween without allocating.
using TweenCallback = InplaceFunction<void(), 48>;

enum class LoopType : std::uint8_t {
  Restart,      // every loop plays from the start value to the end value
  Yoyo,         // every second loop plays backwards in time, from the end value to the start
  Incremental,  // every loop starts where the previous one ended and moves by the same change
};

enum class RotateMode : std::uint8_t {
  Shortest,     // the shortest arc between the start and end rotations
  Beyond360,    // the Euler angles taken literally: 0 to 360 about y is one full turn
  AddWorldAxes, // the Euler angles are a change added step by step about the world's axes
                // (the parent's axes for a local rotation), on top of whatever else turns the object
  AddLocalAxes, // the same about the object's own axes
};

class Tween {
 public:
  Tween() = default;

  // Playing, paused or waiting for its delay.
  [[nodiscard]] bool IsAlive() const;
  // Alive and not paused.
  [[nodiscard]] bool IsRunning() const;
  // Its delay is over and it has taken its start value.
  [[nodiscard]] bool HasStarted() const;
  // Loops played to their end so far.
  [[nodiscard]] std::int64_t LoopsPlayed() const;
  // The tween's slot and generation in its module (none for a handle that never had a tween).
  [[nodiscard]] SlotId Id() const { return id_; }

  // Ends the tween. Without completion the value stays where it is and nothing is called; with
  // completion it lands on the end value of its final loop (for endless loops: of the loop it is
  // in) and its update and complete callbacks run once, after its start callback if it had not
  // started yet. Killing a dead tween does nothing.
  void Kill(bool complete = false) const;
  void Complete() const { Kill(true); }
  void Pause() const;
  void Play() const;

  // Settings return the handle, so they chain. Each may be given at any time; the ones that only
  // make sense before the start (delay, relative end) warn and are ignored afterwards.
  Tween WithEase(Ease ease) const;
  // Back: the overshoot; Elastic: the amplitude and the period (a fraction of the loop's time);
  // Flash: the number of flashes and the period from -1 to 1. Not-a-number parameters take the
  // ease's defaults, with a warning.
  Tween WithEase(Ease ease, float overshoot) const;
  Tween WithEase(Ease ease, float overshoot, float period) const;
  // By template name; an unknown name keeps the current ease and logs a warning.
  Tween WithEase(std::string_view name) const;
  // Seconds before the first loop begins, on the tween's own clock (scaled or unscaled).
  Tween WithDelay(float seconds) const;
  // Number of loops: 1 plays once, -1 (or any negative number) loops for ever, 0 counts as 1.
  Tween WithLoops(int loops, LoopType type = LoopType::Restart) const;
  // Unscaled tweens run on real frame time, so they go on at time scale 0.
  Tween Unscaled(bool unscaled = true) const;
  // A tween may carry a text id and a number id at once; setting one again replaces it.
  Tween WithId(std::string_view id) const;
  Tween WithId(int id) const;
  // The object the tween belongs to: it can be found, paused and killed through it, and it ends
  // without calling back when the object is destroyed. A game object stands for its transform.
  // Tweens made on a transform or with a target already have one; they keep it.
  Tween WithTarget(Object* target) const;
  // The end value is a change from the start value rather than a value.
  Tween Relative(bool relative = true) const;
  // Rounds the values of float and vector tweens to whole units (whole numbers of the value's unit).
  Tween Snapping(bool snapping = true) const;
  // Starts from this value instead of the current one, and sets it at once. Rotations take Euler
  // angles in degrees. A value of the wrong kind is ignored with a warning.
  Tween StartingAt(float value) const;
  Tween StartingAt(int value) const;
  Tween StartingAt(Vector2 value) const;
  Tween StartingAt(Vector3 value) const;
  Tween StartingAt(Color value) const;

  // When the delay is over, before the first step. Replaces an earlier one.
  Tween OnStarted(TweenCallback callback) const;
  // After every step that moved the value, the last one included.
  Tween OnUpdated(TweenCallback callback) const;
  // Once, after the final step (the tween is already dead when it runs).
  Tween OnCompleted(TweenCallback callback) const;

  friend bool operator==(const Tween&, const Tween&) = default;

 private:
  friend class TweenModule;
  Tween(std::uint32_t module, SlotId id) : module_(module), id_(id) {}
  // The storage of the module while the tween is alive (its slot is id_.index), else null.
  [[nodiscard]] tween_detail::TweenStorage* Live() const;

  std::uint32_t module_ = 0;  // serial of the owning module; 0 is none
  SlotId id_;
};
static_assert(sizeof(Tween) == 12, "a tween handle is its module's serial and a SlotId");

}  // namespace engine
