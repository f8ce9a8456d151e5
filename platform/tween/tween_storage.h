#pragma once
// TweenStorage: the records and lists behind one TweenModule, and the operations on them. Private
// to platform/tween; the public headers only hold it behind a pointer.
//
//   TweenStorage& s = ...;                         // owned by its module
//   const std::uint32_t i = s.Acquire(Kind::FloatPointer, &value, seconds);
//   s.HotOf(i).to = end;                           // its record read every frame
//   s.warm[i].loops = 3;                           // the other arrays are indexed by the slot
//   s.Release(i);                                  // the slot's id dies with it
//
// A tween's slot comes from `pool`; its record is spread over arrays by how often it is read:
// `hot` every frame (32 bytes), `warm` at loop ends, starts and control calls (one cache line),
// `wide` for the start and end of the wider kinds, and each callback, the getter and setter, the
// target's key and the text id in an array of their own, touched only when set. All but `hot` are
// indexed by the slot. `hot` is in the order the tweens were made, so that the step walks it front
// to back with nothing in between; `slots` holds the slot of each of its entries and a tween's warm
// record its position there.
//
// The operations are grouped by file: slots (tween_slots.cpp), chains and the index
// (tween_chains.cpp), making (tween_makers.cpp), the step (tween_step.cpp), the values of each
// kind (tween_values.cpp), start values given by hand (tween_start.cpp), settings and control of
// one tween (tween.cpp, beside the handle's calls).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_index.h"
#include "platform/tween/tween_module.h"

namespace engine {
class World;
}

namespace engine::tween_detail {

inline constexpr std::uint32_t kNone = TweenIndex::kNone;

// Hot flags. Any flag but kUnscaled and kMirror sends a tween off the float fast path.
inline constexpr std::uint8_t kUnscaled = 1;   // also the index of its clock
inline constexpr std::uint8_t kGeneric = 2;    // not a float behind a pointer
inline constexpr std::uint8_t kUnstarted = 4;  // in its delay, start value not taken yet
inline constexpr std::uint8_t kFresh = 8;      // made in this frame; first step next frame
inline constexpr std::uint8_t kMirror = 16;    // a backward loop of a yoyo
inline constexpr std::uint8_t kHasUpdated = 32;
inline constexpr std::uint8_t kSnap = 64;
inline constexpr std::uint8_t kInstant = 128;  // zero duration or refused end: completes at its first step
inline constexpr std::uint8_t kSlowMask = static_cast<std::uint8_t>(~(kUnscaled | kMirror));

// Warm flags.
inline constexpr std::uint16_t kLinkedTarget = 1;
inline constexpr std::uint16_t kLinkedInt = 2;
inline constexpr std::uint16_t kLinkedString = 4;
inline constexpr std::uint16_t kRelative = 8;
inline constexpr std::uint16_t kFromSet = 16;
inline constexpr std::uint16_t kNoValue = 32;       // refused end value: never writes
inline constexpr std::uint16_t kSetStarted = 64;    // its entry in onStarted was set
inline constexpr std::uint16_t kSetUpdated = 128;   // in onUpdated
inline constexpr std::uint16_t kSetCompleted = 256; // in onCompleted
inline constexpr std::uint16_t kHasAccess = 512;    // it has a getter and setter
inline constexpr std::uint16_t kTargetFixed = 1024; // made on its target; WithTarget can't move it

enum State : std::uint8_t { kFree = 0, kPlaying = 1, kPaused = 2 };
enum Chain { kTargetChain = 0, kIntChain = 1, kStringChain = 2 };

// Ends of loops are met within this fraction of a loop: float durations and summed frame times
// rarely agree to the last bit.
inline constexpr double kTolerance = 1e-6;

// Read every frame. `end` is the time on the tween's clock, in seconds, at which its current loop
// ends (the delay included until it starts); while paused it holds the seconds that were left.
struct Hot {
  double end = 0;
  float inverseDuration = 0;  // 1 / seconds; 0 for zero durations
  float from = 0, to = 0;     // float kinds
  Ease ease = kDefaultEase;
  Kind kind = Kind::FloatPointer;
  std::uint8_t flags = 0;
  std::uint8_t state = kFree;
  void* destination = nullptr;  // the float or int, transform or material
};
static_assert(sizeof(Hot) == 32, "the fields read every frame are 32 bytes: two tweens to a cache line");

// Read at loop ends, starts, ends and by control calls: one cache line, which is all that making
// a tween and its usual settings write.
struct alignas(64) Warm {
  std::uint32_t position = 0;  // of its hot record
  std::uint16_t flags = 0;
  LoopType loopType = LoopType::Restart;
  RotateMode rotateMode = RotateMode::Shortest;
  float duration = 0;  // seconds of one loop
  float delay = 0;     // seconds
  float overshoot = 0, period = 0;
  std::int64_t loopIndex = 0;  // loops played to their end
  std::int32_t loops = 1;      // -1 for ever
  std::int32_t intId = 0;
  std::uint32_t previous[3] = {};  // in the chains by target, number id and text id
  std::uint32_t next[3] = {};
};
static_assert(sizeof(Warm) == 64, "a warm record is one cache line");

// Start and end of the wider kinds: two 16-byte values.
struct Wide {
  alignas(16) unsigned char from[16];
  unsigned char to[16];
};
static_assert(sizeof(Wide) == 32, "the start and end of a wide kind are two 16-byte values");

// A callback on a cache line of its own, so that setting one touches one line.
struct alignas(64) Callback {
  TweenCallback call;
};
static_assert(sizeof(Callback) == 64, "a callback with its 48 bytes of captures fits one cache line");

struct Access {
  Getter getter;
  Setter setter;
};
struct TextId {
  std::uint64_t key = 0;  // its hash, the key of its chain
  std::string text;
};

// A text id of up to 15 characters is kept without allocating.
static_assert(std::string().capacity() >= 15, "text ids of up to 15 characters stay inside the string");

// A game object and its transform are one target: the transform is what the world reports gone.
std::uint64_t TargetKey(const Object* target);
inline std::uint64_t AddressKey(const Object* target) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(target));
}
inline std::uint64_t IntKey(int id) { return (std::uint64_t{1} << 32) | static_cast<std::uint32_t>(id); }
inline std::uint64_t StringKey(std::string_view id) {
  const std::uint64_t h = std::hash<std::string_view>{}(id);
  return h != 0 ? h : 1;
}

// For log lines: a number without trailing zeros, and the name of a target.
std::string Number(double v);
std::string Describe(const Object* target);
bool BeingDestroyed(const Object* target);

// What a maker asks for. Admit checks every kind's input the same way.
struct Request {
  Kind kind;
  void* destination = nullptr;        // the value, transform or material written; null for getter kinds
  const char* destinationName = "";   // what a null destination is called in the log; "" when none is needed
  Object* target = nullptr;           // the object the tween belongs to
  bool targetGiven = false;           // the caller named a target, so a null one is refused
  float duration = 0;                 // seconds, as given
  bool finiteEnd = true;
};

class TweenStorage {
 public:
  explicit TweenStorage(World& world) : world(world) {}
  TweenStorage(const TweenStorage&) = delete;
  TweenStorage& operator=(const TweenStorage&) = delete;

  World& world;
  std::uint32_t serial = 0;     // set by the registry
  double clock[2] = {0, 0};     // seconds of scaled and of real frame time seen by this module
  std::int64_t phaseFrame = -1;  // the frame whose tween phase ran last
  bool updating = false;
  std::size_t holes = 0;  // entries of ended tweens in hot and slots
  SlotPool pool;
  std::uint32_t records = 0;  // slots that have an entry in every array indexed by slot
  std::vector<Hot> hot;              // in the order the tweens were made; ended ones are kFree
  std::vector<std::uint32_t> slots;  // the slot of each hot record; kNone for ended ones
  std::vector<Warm> warm;
  std::vector<Wide> wide;
  std::vector<Callback> onStarted, onUpdated, onCompleted;
  std::vector<std::uint64_t> targetKeys;  // the key of the chain a tween with a target is in
  std::vector<Access> access;
  std::vector<TextId> textIds;
  std::vector<SlotId> fresh;         // made in this frame before or during its tween phase
  TweenIndex chains[3];              // by target, number id, text id
  std::deque<std::vector<SlotId>> scratch;  // one list per nesting level of completing calls
  std::size_t scratchDepth = 0;

  [[nodiscard]] bool Alive(SlotId id) const { return pool.Alive(id); }
  [[nodiscard]] SlotId IdOf(std::uint32_t i) const { return pool.Current(i); }
  [[nodiscard]] Hot& HotOf(std::uint32_t i) { return hot[warm[i].position]; }
  [[nodiscard]] const Hot& HotOf(std::uint32_t i) const { return hot[warm[i].position]; }
  [[nodiscard]] double Now(std::uint32_t i) const { return clock[HotOf(i).flags & kUnscaled]; }
  [[nodiscard]] bool Started(std::uint32_t i) const { return (HotOf(i).flags & kUnstarted) == 0; }

  // Slots (tween_slots.cpp).
  void Reserve(std::size_t tweens);
  std::uint32_t Acquire(Kind kind, void* destination, float duration);
  void Release(std::uint32_t i);
  void MarkRefused(std::uint32_t i);
  void MaybeCompactOrder();
  void CompactOrder();

  // Making (tween_makers.cpp): the slot of a tween that passed the checks, or kNone (logged).
  std::uint32_t Admit(const Request& request);
  std::uint32_t MakeGeneric(Kind kind, Object* target, bool targetGiven, Getter getter, Setter setter,
                            const void* end, float duration);
  std::uint32_t MakeTransform(Kind kind, Transform* transform, Vector3 end, float duration, RotateMode mode);
  std::uint32_t MakeMaterial(Kind kind, Object* owner, Material* material, const void* end, float duration);

  // Chains of tweens under a target or an id (tween_chains.cpp).
  void Link(int chain, std::uint64_t key, std::uint32_t i);
  void Unlink(int chain, std::uint64_t key, std::uint32_t i);
  void SetTarget(std::uint32_t i, std::uint64_t key);
  [[nodiscard]] bool InChain(int chain, std::uint32_t i, std::string_view id) const;
  int KillChain(int chain, std::uint64_t key, std::string_view id, bool complete);
  int KillEverything(bool complete);
  int PauseChain(int chain, std::uint64_t key, std::string_view id, bool pause);
  [[nodiscard]] int CountChain(int chain, std::uint64_t key, std::string_view id, bool playingOnly) const;
  std::vector<SlotId>& LeaseScratch();
  void ReturnScratch();

  // Stepping (tween_step.cpp).
  void OnPhase();
  void Run();
  bool StepFloat(Hot& h, std::size_t position);
  void Advance(std::uint32_t i);
  bool Begin(SlotId id);
  void Finish(SlotId id);
  int FinishListed(const std::vector<SlotId>& list);
  void NextLoops(std::uint32_t i, std::int64_t loops, bool moveClock);
  bool CallGetter(SlotId id, void* out);
  bool CallSetter(SlotId id, const void* in);
  bool CallUpdated(SlotId id);

  // The values of each kind (tween_values.cpp).
  bool CaptureStart(SlotId id);
  void ResolveEnd(std::uint32_t i);
  void Shift(std::uint32_t i, std::int64_t loops);  // incremental loops move start and end on
  void ShiftRotation(std::uint32_t i, std::int64_t loops);
  bool Apply(SlotId id, float progress);
  void ApplyRotation(std::uint32_t i, float progress);

  // Settings and control of one live tween (tween.cpp; SetStart in tween_start.cpp).
  void KillOne(std::uint32_t i, bool complete);
  void Pause(std::uint32_t i);
  void Play(std::uint32_t i);
  void SetEase(std::uint32_t i, Ease ease, float overshoot, float period);
  void SetDelay(std::uint32_t i, float seconds);
  void SetLoops(std::uint32_t i, int loops, LoopType type);
  void SetUnscaled(std::uint32_t i, bool unscaled);
  void SetStringId(std::uint32_t i, std::string_view id);
  void SetIntId(std::uint32_t i, int id);
  void SetTargetObject(std::uint32_t i, Object* target);
  void SetRelative(std::uint32_t i, bool relative);
  void SetSnapping(std::uint32_t i, bool snapping);
  void SetStart(std::uint32_t i, const void* value, Kind given);
  void SetStartRotation(std::uint32_t i, Vector3 euler);
  enum class CallbackSlot : std::uint8_t { Started, Updated, Completed };
  void SetCallback(std::uint32_t i, CallbackSlot slot, TweenCallback&& callback);

 private:
  template <class T>
  bool CaptureWide(SlotId id);
};

// The live modules' storage by serial, so that a handle outliving its module reads as dead.
class TweenRegistry {
 public:
  static std::uint32_t Add(TweenStorage* storage);  // the new module's serial
  static void Remove(const TweenStorage* storage);
  [[nodiscard]] static TweenStorage* Find(std::uint32_t serial) {
    return serial == lastSerial_ ? last_ : FindSlow(serial);  // nearly always the only module
  }

 private:
  static TweenStorage* FindSlow(std::uint32_t serial);
  static inline std::uint32_t lastSerial_ = 0;  // 0 finds nothing
  static inline TweenStorage* last_ = nullptr;
};

}  // namespace engine::tween_detail
