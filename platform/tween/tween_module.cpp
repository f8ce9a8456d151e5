#include "platform/tween/tween_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace engine {
namespace {

constexpr std::uint32_t kNone = TweenIndex::kNone;

// Hot flags. Any flag but kUnscaled and kMirror sends a tween off the float fast path.
constexpr std::uint8_t kUnscaled = 1;    // also the index of its clock
constexpr std::uint8_t kGeneric = 2;     // not a float behind a pointer
constexpr std::uint8_t kUnstarted = 4;   // in its delay, start value not taken yet
constexpr std::uint8_t kFresh = 8;       // made in this frame; first step next frame
constexpr std::uint8_t kMirror = 16;     // a backward loop of a yoyo
constexpr std::uint8_t kHasUpdated = 32;
constexpr std::uint8_t kSnap = 64;
constexpr std::uint8_t kInstant = 128;   // zero duration or refused end: completes at its first step
constexpr std::uint8_t kSlowMask = static_cast<std::uint8_t>(~(kUnscaled | kMirror));

// Warm flags.
constexpr std::uint16_t kLinkedTarget = 1;
constexpr std::uint16_t kLinkedInt = 2;
constexpr std::uint16_t kLinkedString = 4;
constexpr std::uint16_t kRelative = 8;
constexpr std::uint16_t kFromSet = 16;
constexpr std::uint16_t kNoValue = 32;      // refused end value: never writes
constexpr std::uint16_t kHasCold = 64;      // something was put in its cold record
constexpr std::uint16_t kTargetFixed = 128; // made on its target; WithTarget can't move it

enum State : std::uint8_t { kFree = 0, kPlaying = 1, kPaused = 2 };
enum Chain { kTargetChain = 0, kIntChain = 1, kStringChain = 2 };

// Ends of loops are met within this fraction of a loop: float durations and summed frame times
// rarely agree to the last bit.
constexpr double kTolerance = 1e-6;

struct Registry {
  std::vector<std::pair<std::uint32_t, TweenModule*>> live;
  std::uint32_t next = 1;
  std::uint32_t lastSerial = 0;  // the module found last; nearly always the only one
  TweenModule* lastModule = nullptr;
};
Registry& Modules() {
  static Registry registry;
  return registry;
}

template <class T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
template <class T>
void Store(unsigned char* p, const T& value) {
  std::memcpy(p, &value, sizeof(T));
}

std::uint64_t AddressKey(const Object* target) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(target));
}
// A game object and its transform are one target: the transform is what the world reports gone.
std::uint64_t TargetKey(const Object* target) {
  if (const auto* g = dynamic_cast<const GameObject*>(target)) target = &g->transform();
  return AddressKey(target);
}
std::uint64_t IntKey(int id) { return (std::uint64_t{1} << 32) | static_cast<std::uint32_t>(id); }
std::uint64_t StringKey(std::string_view id) {
  const std::uint64_t h = std::hash<std::string_view>{}(id);
  return h != 0 ? h : 1;
}

std::string Describe(const Object* target) {
  if (const auto* g = dynamic_cast<const GameObject*>(target)) return g->name();
  if (const auto* c = dynamic_cast<const Component*>(target)) return c->name();
  return "object";
}

bool BeingDestroyed(const Object* target) {
  if (const auto* g = dynamic_cast<const GameObject*>(target)) return g->IsBeingDestroyed();
  if (const auto* c = dynamic_cast<const Component*>(target))
    return c->IsBeingDestroyed() || c->gameObject().IsBeingDestroyed();
  return false;
}

std::string Number(double v) {
  std::string s = std::to_string(v);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

float CheckDuration(float duration) {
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

bool Finite(float v) { return std::isfinite(v); }
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Finite(Vector3 v) { return v.IsFinite(); }
bool Finite(Color c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a); }

void WarnRefusedEnd() {
  Log::Warning("Tween: the end value is not a finite number; the tween completes at once and leaves the value as it is");
}

template <class F, class... A>
void Guarded(F& f, A&&... args) {
  try {
    f(std::forward<A>(args)...);
  } catch (...) {
    Log::Exception(std::current_exception());
  }
}

float Lerp(float a, float b, float e) { return a + (b - a) * e; }
Vector2 Lerp(Vector2 a, Vector2 b, float e) { return a + (b - a) * e; }
Vector3 Lerp(Vector3 a, Vector3 b, float e) { return a + (b - a) * e; }
int LerpInt(int a, int b, float e) {
  const double v = static_cast<double>(a) + (static_cast<double>(b) - a) * static_cast<double>(e);
  const double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::lround(std::clamp(v, lo, hi)));
}
int ShiftInt(int v, std::int64_t by) {
  const std::int64_t r = std::clamp<std::int64_t>(static_cast<std::int64_t>(v) + by, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max());
  return static_cast<int>(r);
}
float SnapValue(float v) { return std::round(v); }
Vector2 SnapValue(Vector2 v) { return {std::round(v.x), std::round(v.y)}; }
Vector3 SnapValue(Vector3 v) { return {std::round(v.x), std::round(v.y), std::round(v.z)}; }

// The shortest arc from one rotation to another, as a turn in the parent's frame: to = turn · from.
void Arc(Quaternion from, Quaternion to, Vector3& axis, float& degrees) {
  Quaternion d = (to * Quaternion::Inverse(from)).normalized();
  if (d.w < 0) d = {-d.x, -d.y, -d.z, -d.w};
  const float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (s < 1e-7f) {
    axis = Vector3::right();
    degrees = 0;
    return;
  }
  axis = Vector3(d.x / s, d.y / s, d.z / s);
  degrees = 2.0f * std::atan2(s, d.w) * Mathf::Rad2Deg;
}

float WrapTurns(double degrees) { return static_cast<float>(std::fmod(degrees, 360.0)); }

Vector3 Floor360(Vector3 e) {
  return {std::floor(e.x / 360.0f) * 360.0f, std::floor(e.y / 360.0f) * 360.0f, std::floor(e.z / 360.0f) * 360.0f};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life of the module

TweenModule::TweenModule(World& world) : world_(world), serial_(Modules().next++) {
  Modules().live.emplace_back(serial_, this);
}

TweenModule::~TweenModule() {
  Registry& r = Modules();
  r.live.erase(std::remove_if(r.live.begin(), r.live.end(), [&](const auto& e) { return e.second == this; }),
               r.live.end());
  if (r.lastModule == this) {
    r.lastSerial = 0;
    r.lastModule = nullptr;
  }
}

TweenModule* Tween::Owner() const {
  if (module_ == 0) return nullptr;
  Registry& r = Modules();
  if (module_ == r.lastSerial) return r.lastModule;
  for (const auto& [serial, module] : r.live)
    if (serial == module_) {
      r.lastSerial = serial;
      r.lastModule = module;
      return module;
    }
  return nullptr;
}

std::uint32_t TweenModule::Resolve(const Tween& tween) const {
  if (tween.module_ != serial_ || tween.index_ >= warm_.size()) return kNone;
  const std::uint32_t i = tween.index_;
  return warm_[i].generation == tween.generation_ && hot_[i].state != kFree ? i : kNone;
}

void TweenModule::Reserve(std::size_t tweens) {
  hot_.reserve(tweens);
  warm_.reserve(tweens);
  wide_.reserve(tweens);
  cold_.reserve(tweens);
  free_.reserve(tweens);
  order_.reserve(tweens * 2);
}

std::uint32_t TweenModule::Acquire(Kind kind, void* destination, float duration) {
  if (!updating_) MaybeCompactOrder();
  std::uint32_t i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
  } else {
    i = static_cast<std::uint32_t>(hot_.size());
    hot_.emplace_back();
    warm_.emplace_back();
    wide_.emplace_back();
    cold_.emplace_back();
  }
  const bool fresh = updating_ || (world_.InFrame() && phaseFrame_ != world_.time().FrameCount());
  Hot& h = hot_[i];
  h.end = clock_[0] + duration;
  h.inverseDuration = duration > 0 ? 1.0f / duration : 0.0f;
  h.from = h.to = 0;
  h.ease = kDefaultEase;
  h.kind = kind;
  h.flags = static_cast<std::uint8_t>(kUnstarted | (kind != Kind::FloatPointer ? kGeneric : 0) |
                                      (duration > 0 ? 0 : kInstant) | (fresh ? kFresh : 0));
  h.state = kPlaying;
  h.destination = destination;
  Warm& w = warm_[i];
  w.orderPosition = static_cast<std::uint32_t>(order_.size());
  w.duration = duration;
  w.delay = 0;
  w.overshoot = DefaultOvershoot(kDefaultEase);
  w.period = DefaultPeriod(kDefaultEase);
  w.loopIndex = 0;
  w.loops = 1;
  w.flags = 0;
  w.loopType = LoopType::Restart;
  w.rotateMode = RotateMode::Shortest;
  order_.push_back(i);
  if (fresh) fresh_.push_back(Ticket{i, w.generation});
  ++alive_;
  return i;
}

void TweenModule::Release(std::uint32_t i) {
  Warm& w = warm_[i];
  if (w.flags & kLinkedTarget) Unlink(kTargetChain, w.targetKey, i);
  if (w.flags & kLinkedInt) Unlink(kIntChain, IntKey(w.intId), i);
  if (w.flags & kLinkedString) Unlink(kStringChain, w.stringKey, i);
  if (w.flags & kHasCold) {
    Cold& c = cold_[i];
    c.onStarted.Reset();
    c.onUpdated.Reset();
    c.onCompleted.Reset();
    c.getter.Reset();
    c.setter.Reset();
    c.stringId.clear();
  }
  w.flags = 0;
  if (++w.generation == 0) w.generation = 1;
  order_[w.orderPosition] = kNone;
  ++holes_;
  hot_[i].state = kFree;
  hot_[i].flags = 0;
  free_.push_back(i);
  --alive_;
}

// Ended tweens leave holes in the order; the update skips them, so they are only swept out once
// they make up a quarter of it, which keeps the sweep's cost per ended tween constant.
void TweenModule::MaybeCompactOrder() {
  if (holes_ > 32 && holes_ * 4 > order_.size()) CompactOrder();
}

void TweenModule::CompactOrder() {
  std::size_t out = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    const std::uint32_t i = order_[k];
    if (i == kNone) continue;
    warm_[i].orderPosition = static_cast<std::uint32_t>(out);
    order_[out++] = i;
  }
  order_.resize(out);
  holes_ = 0;
}

void TweenModule::MarkRefused(std::uint32_t i) {
  warm_[i].flags |= kNoValue;
  hot_[i].flags |= kInstant;
}

Tween TweenModule::NullTarget() {
  Log::Error("Tween: the target is null; nothing to tween");
  return {};
}

// ---------------------------------------------------------------------------------------------
// Makers

Tween TweenModule::To(float* value, float end, float duration) {
  if (value == nullptr) {
    Log::Error("Tween: the value pointer is null; nothing to tween");
    return {};
  }
  const float d = CheckDuration(duration);
  const std::uint32_t i = Acquire(Kind::FloatPointer, value, d);
  hot_[i].to = end;
  if (!Finite(end)) {
    WarnRefusedEnd();
    MarkRefused(i);
  }
  return Handle(i);
}

Tween TweenModule::To(int* value, int end, float duration) {
  if (value == nullptr) {
    Log::Error("Tween: the value pointer is null; nothing to tween");
    return {};
  }
  const std::uint32_t i = Acquire(Kind::IntPointer, value, CheckDuration(duration));
  Store(wide_[i].to, end);
  return Handle(i);
}

Tween TweenModule::MakeGeneric(Kind kind, Object* target, Getter getter, Setter setter, const void* end,
                               float duration) {
  if (target != nullptr && BeingDestroyed(target)) {
    Log::Warning("Tween: the target '" + Describe(target) + "' is being destroyed; nothing to tween");
    return {};
  }
  const std::uint32_t i = Acquire(kind, nullptr, CheckDuration(duration));
  bool finite = true;
  switch (kind) {
    case Kind::Float:
    case Kind::Alpha: {
      const float v = *static_cast<const float*>(end);
      hot_[i].to = v;
      finite = Finite(v);
      break;
    }
    case Kind::Int: Store(wide_[i].to, *static_cast<const int*>(end)); break;
    case Kind::Vector2: {
      const auto v = *static_cast<const engine::Vector2*>(end);
      Store(wide_[i].to, v);
      finite = Finite(v);
      break;
    }
    case Kind::Vector3: {
      const auto v = *static_cast<const engine::Vector3*>(end);
      Store(wide_[i].to, v);
      finite = Finite(v);
      break;
    }
    case Kind::Color: {
      const auto v = *static_cast<const engine::Color*>(end);
      Store(wide_[i].to, v);
      finite = Finite(v);
      break;
    }
    default: break;
  }
  Cold& c = cold_[i];
  c.getter = std::move(getter);
  c.setter = std::move(setter);
  warm_[i].flags |= kHasCold;
  if (!finite) {
    WarnRefusedEnd();
    MarkRefused(i);
  }
  if (target != nullptr) {
    SetTarget(i, TargetKey(target));
    warm_[i].flags |= kTargetFixed;
  }
  return Handle(i);
}

Tween TweenModule::MakeTransform(Kind kind, Transform* transform, engine::Vector3 end, float duration,
                                 RotateMode mode) {
  if (transform == nullptr) {
    Log::Error("Tween: the transform is null; nothing to tween");
    return {};
  }
  if (BeingDestroyed(transform)) {
    Log::Warning("Tween: the target '" + Describe(transform) + "' is being destroyed; nothing to tween");
    return {};
  }
  const std::uint32_t i = Acquire(kind, transform, CheckDuration(duration));
  Store(wide_[i].to, end);
  warm_[i].rotateMode = mode;
  if (!Finite(end)) {
    WarnRefusedEnd();
    MarkRefused(i);
  }
  SetTarget(i, TargetKey(transform));
  warm_[i].flags |= kTargetFixed;
  return Handle(i);
}

Tween TweenModule::Position(Transform* t, engine::Vector3 end, float duration) {
  return MakeTransform(Kind::Position, t, end, duration, RotateMode::Shortest);
}
Tween TweenModule::LocalPosition(Transform* t, engine::Vector3 end, float duration) {
  return MakeTransform(Kind::LocalPosition, t, end, duration, RotateMode::Shortest);
}
Tween TweenModule::LocalScale(Transform* t, engine::Vector3 end, float duration) {
  return MakeTransform(Kind::LocalScale, t, end, duration, RotateMode::Shortest);
}
Tween TweenModule::Rotation(Transform* t, engine::Vector3 euler, float duration, RotateMode mode) {
  return MakeTransform(Kind::Rotation, t, euler, duration, mode);
}
Tween TweenModule::LocalRotation(Transform* t, engine::Vector3 euler, float duration, RotateMode mode) {
  return MakeTransform(Kind::LocalRotation, t, euler, duration, mode);
}

Tween TweenModule::MakeMaterial(Kind kind, Object* owner, Material* material, const void* end, float duration) {
  if (owner == nullptr) return NullTarget();
  if (material == nullptr) {
    Log::Error("Tween: the material is null; nothing to tween");
    return {};
  }
  if (BeingDestroyed(owner)) {
    Log::Warning("Tween: the target '" + Describe(owner) + "' is being destroyed; nothing to tween");
    return {};
  }
  const std::uint32_t i = Acquire(kind, material, CheckDuration(duration));
  bool finite;
  if (kind == Kind::MaterialColor) {
    const auto c = *static_cast<const engine::Color*>(end);
    Store(wide_[i].to, c);
    finite = Finite(c);
  } else {
    hot_[i].to = *static_cast<const float*>(end);
    finite = Finite(hot_[i].to);
  }
  if (!finite) {
    WarnRefusedEnd();
    MarkRefused(i);
  }
  SetTarget(i, TargetKey(owner));
  warm_[i].flags |= kTargetFixed;
  return Handle(i);
}

Tween TweenModule::MaterialColor(Object* owner, Material* material, engine::Color end, float duration) {
  return MakeMaterial(Kind::MaterialColor, owner, material, &end, duration);
}
Tween TweenModule::MaterialAlpha(Object* owner, Material* material, float alpha, float duration) {
  return MakeMaterial(Kind::MaterialAlpha, owner, material, &alpha, duration);
}

// ---------------------------------------------------------------------------------------------
// Chains

void TweenModule::Link(int chain, std::uint64_t key, std::uint32_t i) {
  TweenIndex& index = chains_[chain];
  const std::uint32_t head = index.Find(key);
  warm_[i].previous[chain] = kNone;
  warm_[i].next[chain] = head;
  if (head != kNone) warm_[head].previous[chain] = i;
  index.Set(key, i);
}

void TweenModule::Unlink(int chain, std::uint64_t key, std::uint32_t i) {
  const std::uint32_t p = warm_[i].previous[chain], n = warm_[i].next[chain];
  if (p != kNone) {
    warm_[p].next[chain] = n;
  } else if (n != kNone) {
    chains_[chain].Set(key, n);
  } else {
    chains_[chain].Erase(key);
  }
  if (n != kNone) warm_[n].previous[chain] = p;
}

void TweenModule::SetTarget(std::uint32_t i, std::uint64_t key) {
  Warm& w = warm_[i];
  if (w.flags & kLinkedTarget) Unlink(kTargetChain, w.targetKey, i);
  w.targetKey = key;
  w.flags |= kLinkedTarget;
  Link(kTargetChain, key, i);
}

bool TweenModule::InChain(int chain, std::uint32_t i, std::string_view id) const {
  // Text ids share a chain when their hashes collide; the text decides.
  return chain != kStringChain || cold_[i].stringId == id;
}

std::vector<TweenModule::Ticket>& TweenModule::LeaseScratch() {
  if (scratchDepth_ == scratch_.size()) scratch_.emplace_back();
  std::vector<Ticket>& list = scratch_[scratchDepth_++];
  list.clear();
  return list;
}

void TweenModule::ReturnScratch() { --scratchDepth_; }

int TweenModule::KillChain(int chain, std::uint64_t key, std::string_view id, bool complete) {
  std::uint32_t j = chains_[chain].Find(key);
  if (j == kNone) return 0;
  int count = 0;
  if (!complete) {
    // Nothing calls back, so the chain can be walked while it is taken apart.
    while (j != kNone) {
      const std::uint32_t next = warm_[j].next[chain];
      if (InChain(chain, j, id)) {
        Release(j);
        ++count;
      }
      j = next;
    }
    return count;
  }
  // Completions call back, and callbacks may change any chain: take the list first, oldest first
  // (the chain holds the newest first).
  std::vector<Ticket>& list = LeaseScratch();
  for (; j != kNone; j = warm_[j].next[chain])
    if (InChain(chain, j, id)) list.push_back(Ticket{j, warm_[j].generation});
  std::reverse(list.begin(), list.end());
  for (std::size_t k = 0; k < list.size(); ++k) {
    const Ticket t = list[k];
    if (!Alive(t.index, t.generation)) continue;
    ++count;
    Finish(t.index, t.generation);
  }
  ReturnScratch();
  return count;
}

int TweenModule::PauseChain(int chain, std::uint64_t key, std::string_view id, bool pause) {
  int count = 0;
  for (std::uint32_t j = chains_[chain].Find(key); j != kNone; j = warm_[j].next[chain]) {
    if (!InChain(chain, j, id)) continue;
    ++count;
    if (pause) {
      Pause(j);
    } else {
      Play(j);
    }
  }
  return count;
}

int TweenModule::CountChain(int chain, std::uint64_t key, std::string_view id, bool playingOnly) const {
  int count = 0;
  for (std::uint32_t j = chains_[chain].Find(key); j != kNone; j = warm_[j].next[chain])
    if (InChain(chain, j, id) && (!playingOnly || hot_[j].state == kPlaying)) ++count;
  return count;
}

int TweenModule::KillById(std::string_view id, bool complete) {
  return KillChain(kStringChain, StringKey(id), id, complete);
}
int TweenModule::KillById(int id, bool complete) { return KillChain(kIntChain, IntKey(id), {}, complete); }
int TweenModule::KillByTarget(const Object* target, bool complete) {
  return target != nullptr ? KillChain(kTargetChain, TargetKey(target), {}, complete) : 0;
}

int TweenModule::KillEverything(bool complete) {
  int count = 0;
  if (!complete) {
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::uint32_t i = order_[k];
      if (i == kNone) continue;
      Release(i);
      ++count;
    }
    return count;
  }
  std::vector<Ticket>& list = LeaseScratch();
  for (const std::uint32_t i : order_)
    if (i != kNone) list.push_back(Ticket{i, warm_[i].generation});
  for (std::size_t k = 0; k < list.size(); ++k) {
    const Ticket t = list[k];
    if (!Alive(t.index, t.generation)) continue;
    ++count;
    Finish(t.index, t.generation);
  }
  ReturnScratch();
  return count;
}

int TweenModule::PauseById(std::string_view id) { return PauseChain(kStringChain, StringKey(id), id, true); }
int TweenModule::PauseById(int id) { return PauseChain(kIntChain, IntKey(id), {}, true); }
int TweenModule::PauseByTarget(const Object* target) {
  return target != nullptr ? PauseChain(kTargetChain, TargetKey(target), {}, true) : 0;
}
int TweenModule::PlayById(std::string_view id) { return PauseChain(kStringChain, StringKey(id), id, false); }
int TweenModule::PlayById(int id) { return PauseChain(kIntChain, IntKey(id), {}, false); }
int TweenModule::PlayByTarget(const Object* target) {
  return target != nullptr ? PauseChain(kTargetChain, TargetKey(target), {}, false) : 0;
}

int TweenModule::CountByTarget(const Object* target, bool playingOnly) const {
  return target != nullptr ? CountChain(kTargetChain, TargetKey(target), {}, playingOnly) : 0;
}
int TweenModule::CountById(std::string_view id) const { return CountChain(kStringChain, StringKey(id), id, false); }
int TweenModule::CountById(int id) const { return CountChain(kIntChain, IntKey(id), {}, false); }

std::vector<Tween> TweenModule::ListByTarget(const Object* target) const {
  std::vector<Tween> out;
  if (target == nullptr) return out;
  for (std::uint32_t j = chains_[kTargetChain].Find(TargetKey(target)); j != kNone; j = warm_[j].next[kTargetChain])
    out.push_back(Handle(j));
  // The chain holds the newest first; callers read them in the order they were made.
  std::reverse(out.begin(), out.end());
  return out;
}

void TweenModule::OnComponentDestroyed(Component& component) {
  if (chains_[kTargetChain].empty()) return;
  KillChain(kTargetChain, AddressKey(&component), {}, false);
}

// ---------------------------------------------------------------------------------------------
// Stepping

void TweenModule::OnPhase(Phase phase) {
  if (phase != Phase::Tweens) return;
  const Time& time = world_.time();
  const double delta[2] = {time.DeltaTime(), time.UnscaledDeltaTime()};
  clock_[0] += delta[0];
  clock_[1] += delta[1];
  phaseFrame_ = time.FrameCount();
  // Tweens made earlier in this frame begin at this frame's time, so they first move next frame.
  for (const Ticket& t : fresh_)
    if (Alive(t.index, t.generation) && hot_[t.index].state == kPlaying)
      hot_[t.index].end += delta[hot_[t.index].flags & kUnscaled];
  updating_ = true;
  Run();
  updating_ = false;
  for (const Ticket& t : fresh_)
    if (Alive(t.index, t.generation)) hot_[t.index].flags &= static_cast<std::uint8_t>(~kFresh);
  fresh_.clear();
  MaybeCompactOrder();
}

void TweenModule::Run() {
  // Tweens made by callbacks during the run are fresh and wait for the next frame. Callbacks may
  // grow the arrays, so the pointers are fetched again after every slow step.
  const std::size_t count = order_.size();
  const std::uint32_t* order = order_.data();
  Hot* hot = hot_.data();
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t i = order[k];
    if (i == kNone) continue;
    Hot& h = hot[i];
    if (h.state != kPlaying) continue;
    if ((h.flags & kSlowMask) == 0) {
      const double left = (h.end - clock_[h.flags & kUnscaled]) * h.inverseDuration;
      if (left > kTolerance) {
        const float t = (h.flags & kMirror) ? static_cast<float>(left) : static_cast<float>(1.0 - left);
        float e;
        if (ease_detail::IsPolynomial(h.ease)) {
          e = t > 0.0f ? (t < 1.0f ? ease_detail::EasePolynomial(h.ease, t) : 1.0f) : 0.0f;
        } else {
          e = Evaluate(h.ease, t, warm_[i].overshoot, warm_[i].period);
        }
        *static_cast<float*>(h.destination) = h.from + (h.to - h.from) * e;
        continue;
      }
    }
    Advance(i);
    order = order_.data();
    hot = hot_.data();
  }
}

void TweenModule::Advance(std::uint32_t i) {
  const std::uint32_t gen = warm_[i].generation;
  if (hot_[i].flags & kFresh) return;
  const double now = Now(i);
  if (hot_[i].flags & kUnstarted) {
    const Warm& w = warm_[i];
    const double loopStart = hot_[i].end - w.duration;
    if (now < loopStart - kTolerance * std::max(1.0, static_cast<double>(w.delay))) return;  // in its delay
    if (!Begin(i, gen)) return;
  }
  if (hot_[i].flags & kInstant) {
    Finish(i, gen);
    return;
  }
  const double duration = warm_[i].duration;
  double left = (hot_[i].end - now) / duration;
  if (left <= kTolerance) {
    const double past = std::min(-left, 1e15);  // loops' worth of time past the end of this one
    const std::int64_t crossed = 1 + static_cast<std::int64_t>(std::floor(past + kTolerance));
    const Warm& w = warm_[i];
    if (w.loops >= 0 && w.loopIndex + crossed >= w.loops) {
      Finish(i, gen);
      return;
    }
    NextLoops(i, crossed, true);
    left = (hot_[i].end - now) / duration;
  }
  const float t = std::clamp(static_cast<float>(1.0 - left), 0.0f, 1.0f);
  const Warm& w = warm_[i];
  const float local = (hot_[i].flags & kMirror) ? 1.0f - t : t;
  const float e = Evaluate(hot_[i].ease, local, w.overshoot, w.period);
  if (!Apply(i, gen, e)) return;
  if (hot_[i].flags & kHasUpdated) CallUpdated(i, gen);
}

bool TweenModule::Begin(std::uint32_t i, std::uint32_t gen) {
  hot_[i].flags &= static_cast<std::uint8_t>(~kUnstarted);
  if (!(warm_[i].flags & kNoValue)) {
    if (!(warm_[i].flags & kFromSet) && !CaptureStart(i, gen)) return false;
    ResolveEnd(i);
  }
  if ((warm_[i].flags & kHasCold) && cold_[i].onStarted) {
    TweenCallback started = std::move(cold_[i].onStarted);
    Guarded(started);
    if (!Alive(i, gen)) return false;
  }
  return true;
}

template <class T>
bool TweenModule::CaptureWide(std::uint32_t i, std::uint32_t gen) {
  T v{};
  if (!CallGetter(i, gen, &v)) return false;
  Store(wide_[i].from, v);
  return true;
}

bool TweenModule::CaptureStart(std::uint32_t i, std::uint32_t gen) {
  void* dest = hot_[i].destination;
  unsigned char* from = wide_[i].from;
  switch (hot_[i].kind) {
    case Kind::FloatPointer: hot_[i].from = *static_cast<float*>(dest); break;
    case Kind::IntPointer: Store(from, *static_cast<int*>(dest)); break;
    case Kind::Float: {
      float v = 0;
      if (!CallGetter(i, gen, &v)) return false;
      hot_[i].from = v;
      break;
    }
    case Kind::Int: return CaptureWide<int>(i, gen);
    case Kind::Vector2: return CaptureWide<engine::Vector2>(i, gen);
    case Kind::Vector3: return CaptureWide<engine::Vector3>(i, gen);
    case Kind::Color: return CaptureWide<engine::Color>(i, gen);
    case Kind::Alpha: {
      engine::Color v;
      if (!CallGetter(i, gen, &v)) return false;
      hot_[i].from = v.a;
      break;
    }
    case Kind::Position: Store(from, static_cast<Transform*>(dest)->position()); break;
    case Kind::LocalPosition: Store(from, static_cast<Transform*>(dest)->localPosition()); break;
    case Kind::LocalScale: Store(from, static_cast<Transform*>(dest)->localScale()); break;
    case Kind::Rotation:
    case Kind::LocalRotation: {
      const auto* t = static_cast<Transform*>(dest);
      const bool world = hot_[i].kind == Kind::Rotation;
      switch (warm_[i].rotateMode) {
        case RotateMode::Shortest: Store(from, world ? t->rotation() : t->localRotation()); break;
        case RotateMode::Beyond360: Store(from, world ? t->eulerAngles() : t->localEulerAngles()); break;
        default: break;  // additive modes add to whatever the rotation is
      }
      break;
    }
    case Kind::MaterialColor: Store(from, static_cast<Material*>(dest)->color()); break;
    case Kind::MaterialAlpha: hot_[i].from = static_cast<Material*>(dest)->color().a; break;
  }
  return true;
}

void TweenModule::ResolveEnd(std::uint32_t i) {
  Hot& h = hot_[i];
  Wide& x = wide_[i];
  const bool relative = (warm_[i].flags & kRelative) != 0;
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
      switch (warm_[i].rotateMode) {
        case RotateMode::Shortest: {
          // The end is kept as Euler angles until now; from here on as an arc from the start.
          const Quaternion start = Load<Quaternion>(x.from);
          engine::Vector3 end = Load<engine::Vector3>(x.to);
          if (relative) end += start.eulerAngles();
          engine::Vector3 axis;
          float degrees;
          Arc(start, Quaternion::Euler(end), axis, degrees);
          Store(x.to, axis);
          Store(x.to + 12, degrees);
          break;
        }
        case RotateMode::Beyond360:
          if (relative) Store(x.to, Load<engine::Vector3>(x.to) + Load<engine::Vector3>(x.from));
          break;
        default: Store(x.from, 0.0f); break;  // the part of the turn applied so far
      }
      break;
  }
}

void TweenModule::Finish(std::uint32_t i, std::uint32_t gen) {
  if ((hot_[i].flags & kUnstarted) && !Begin(i, gen)) return;
  if (!(warm_[i].flags & kNoValue)) {
    const Warm& w = warm_[i];
    const std::int64_t last = w.loops < 0 ? w.loopIndex : std::max<std::int64_t>(w.loops - 1, w.loopIndex);
    const bool backwards = w.loopType == LoopType::Yoyo && (last & 1) != 0;
    if (last > w.loopIndex) NextLoops(i, last - w.loopIndex, false);
    if (!Apply(i, gen, backwards ? 0.0f : 1.0f)) return;
  }
  if ((hot_[i].flags & kHasUpdated) && !CallUpdated(i, gen)) return;
  TweenCallback completed;
  if (warm_[i].flags & kHasCold) completed = std::move(cold_[i].onCompleted);
  Release(i);
  if (completed) Guarded(completed);
}

void TweenModule::NextLoops(std::uint32_t i, std::int64_t loops, bool moveClock) {
  Warm& w = warm_[i];
  w.loopIndex += loops;
  if (moveClock) hot_[i].end += static_cast<double>(loops) * w.duration;
  switch (w.loopType) {
    case LoopType::Restart: break;
    case LoopType::Yoyo:
      if (w.loopIndex & 1) {
        hot_[i].flags |= kMirror;
      } else {
        hot_[i].flags &= static_cast<std::uint8_t>(~kMirror);
      }
      break;
    case LoopType::Incremental: Shift(i, loops); break;
  }
}

void TweenModule::Shift(std::uint32_t i, std::int64_t loops) {
  Hot& h = hot_[i];
  Wide& x = wide_[i];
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
    case Kind::LocalRotation:
      switch (warm_[i].rotateMode) {
        case RotateMode::Shortest: {
          // The next loop starts where this one ended and turns the same way again.
          const auto axis = Load<engine::Vector3>(x.to);
          const float degrees = Load<float>(x.to + 12);
          const Quaternion start = Load<Quaternion>(x.from);
          const Quaternion turn = Quaternion::AngleAxis(WrapTurns(static_cast<double>(degrees) * loops), axis);
          Store(x.from, (turn * start).normalized());
          break;
        }
        case RotateMode::Beyond360: {
          const auto a = Load<engine::Vector3>(x.from), b = Load<engine::Vector3>(x.to);
          engine::Vector3 na = a + (b - a) * n, nb = b + (b - a) * n;
          // Whole turns change nothing; dropping them keeps the numbers small.
          const engine::Vector3 turns = Floor360(na);
          Store(x.from, na - turns);
          Store(x.to, nb - turns);
          break;
        }
        default:
          // The applied part counts from the start of the current loop.
          Store(x.from, Load<float>(x.from) - n);
          break;
      }
      break;
  }
}

bool TweenModule::Apply(std::uint32_t i, std::uint32_t gen, float e) {
  Hot& h = hot_[i];
  const Wide& x = wide_[i];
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
      return CallSetter(i, gen, &out);
    }
    case Kind::Int: {
      const int v = LerpInt(Load<int>(x.from), Load<int>(x.to), e);
      return CallSetter(i, gen, &v);
    }
    case Kind::Vector2: {
      const auto v = Lerp(Load<engine::Vector2>(x.from), Load<engine::Vector2>(x.to), e);
      const auto out = snap ? SnapValue(v) : v;
      return CallSetter(i, gen, &out);
    }
    case Kind::Vector3: {
      const auto v = Lerp(Load<engine::Vector3>(x.from), Load<engine::Vector3>(x.to), e);
      const auto out = snap ? SnapValue(v) : v;
      return CallSetter(i, gen, &out);
    }
    case Kind::Color: {
      const auto v = engine::Color::LerpUnclamped(Load<engine::Color>(x.from), Load<engine::Color>(x.to), e);
      return CallSetter(i, gen, &v);
    }
    case Kind::Alpha: {
      const float alpha = Lerp(h.from, h.to, e);
      engine::Color c;
      if (!CallGetter(i, gen, &c)) return false;
      c.a = alpha;
      return CallSetter(i, gen, &c);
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

void TweenModule::ApplyRotation(std::uint32_t i, float e) {
  const Hot& h = hot_[i];
  Wide& x = wide_[i];
  auto* t = static_cast<Transform*>(h.destination);
  const bool world = h.kind == Kind::Rotation;
  Quaternion q;
  switch (warm_[i].rotateMode) {
    case RotateMode::Shortest:
      q = Quaternion::AngleAxis(Load<float>(x.to + 12) * e, Load<engine::Vector3>(x.to)) * Load<Quaternion>(x.from);
      break;
    case RotateMode::Beyond360:
      q = Quaternion::Euler(Lerp(Load<engine::Vector3>(x.from), Load<engine::Vector3>(x.to), e));
      break;
    case RotateMode::AddWorldAxes:
    case RotateMode::AddLocalAxes: {
      const float applied = Load<float>(x.from);
      Store(x.from, e);
      const Quaternion turn = Quaternion::Euler(Load<engine::Vector3>(x.to) * (e - applied));
      const Quaternion current = world ? t->rotation() : t->localRotation();
      q = warm_[i].rotateMode == RotateMode::AddWorldAxes ? turn * current : current * turn;
      break;
    }
  }
  if (world) {
    t->SetRotation(q.normalized());
  } else {
    t->SetLocalRotation(q);
  }
}

// Getters, setters and callbacks are moved out while they run: they may kill their own tween,
// and the slot may be taken by a new tween before they return.
// One that is already running (it asked for its own tween's completion) is not called again.
bool TweenModule::CallGetter(std::uint32_t i, std::uint32_t gen, void* out) {
  if (!cold_[i].getter) return true;
  Getter f = std::move(cold_[i].getter);
  Guarded(f, out);
  if (!Alive(i, gen)) return false;
  if (!cold_[i].getter) cold_[i].getter = std::move(f);
  return true;
}

bool TweenModule::CallSetter(std::uint32_t i, std::uint32_t gen, const void* in) {
  if (!cold_[i].setter) return true;
  Setter f = std::move(cold_[i].setter);
  Guarded(f, in);
  if (!Alive(i, gen)) return false;
  if (!cold_[i].setter) cold_[i].setter = std::move(f);
  return true;
}

bool TweenModule::CallUpdated(std::uint32_t i, std::uint32_t gen) {
  if (!cold_[i].onUpdated) return true;
  TweenCallback f = std::move(cold_[i].onUpdated);
  Guarded(f);
  if (!Alive(i, gen)) return false;
  if (!cold_[i].onUpdated && (hot_[i].flags & kHasUpdated)) cold_[i].onUpdated = std::move(f);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Settings and control of one tween

bool TweenModule::Started(std::uint32_t i) const { return (hot_[i].flags & kUnstarted) == 0; }
bool TweenModule::Playing(std::uint32_t i) const { return hot_[i].state == kPlaying; }
std::int64_t TweenModule::LoopsDone(std::uint32_t i) const { return warm_[i].loopIndex; }

void TweenModule::KillOne(std::uint32_t i, bool complete) {
  if (complete) {
    Finish(i, warm_[i].generation);
  } else {
    Release(i);
  }
}

void TweenModule::Pause(std::uint32_t i) {
  Hot& h = hot_[i];
  if (h.state != kPlaying) return;
  h.end -= Now(i);  // now the seconds left
  h.state = kPaused;
}

void TweenModule::Play(std::uint32_t i) {
  Hot& h = hot_[i];
  if (h.state != kPaused) return;
  h.end += Now(i);
  h.state = kPlaying;
}

void TweenModule::SetEase(std::uint32_t i, Ease ease, float overshoot, float period) {
  if (static_cast<int>(ease) >= kEaseCount) {
    Log::Warning("Tween: ease " + std::to_string(static_cast<int>(ease)) + " does not exist; the ease is left as it was");
    return;
  }
  if (std::isnan(overshoot) || std::isnan(period)) {
    Log::Warning("Tween: an ease parameter is not a number; the ease's default is used");
    if (std::isnan(overshoot)) overshoot = DefaultOvershoot(ease);
    if (std::isnan(period)) period = DefaultPeriod(ease);
  }
  hot_[i].ease = ease;
  warm_[i].overshoot = overshoot;
  warm_[i].period = period;
}

void TweenModule::SetDelay(std::uint32_t i, float seconds) {
  if (!(hot_[i].flags & kUnstarted)) {
    Log::Warning("Tween: a delay set after the tween started is ignored");
    return;
  }
  if (!std::isfinite(seconds) || seconds < 0) {
    Log::Warning("Tween: delay " + Number(seconds) + " is not a time; no delay");
    seconds = 0;
  }
  // Both the loop's end and, while paused, the seconds left move by the change.
  hot_[i].end += static_cast<double>(seconds) - warm_[i].delay;
  warm_[i].delay = seconds;
}

void TweenModule::SetLoops(std::uint32_t i, int loops, LoopType type) {
  Warm& w = warm_[i];
  w.loops = loops < 0 ? -1 : std::max(loops, 1);
  w.loopType = type;
  if (type == LoopType::Yoyo && (w.loopIndex & 1)) {
    hot_[i].flags |= kMirror;
  } else {
    hot_[i].flags &= static_cast<std::uint8_t>(~kMirror);
  }
}

void TweenModule::SetUnscaled(std::uint32_t i, bool unscaled) {
  Hot& h = hot_[i];
  if (((h.flags & kUnscaled) != 0) == unscaled) return;
  const double before = Now(i);
  h.flags ^= kUnscaled;
  if (h.state == kPlaying) h.end += Now(i) - before;  // the same time left, on the other clock
}

void TweenModule::SetStringId(std::uint32_t i, std::string_view id) {
  Warm& w = warm_[i];
  if (w.flags & kLinkedString) Unlink(kStringChain, w.stringKey, i);
  cold_[i].stringId.assign(id.data(), id.size());
  w.stringKey = StringKey(id);
  w.flags |= kLinkedString | kHasCold;
  Link(kStringChain, w.stringKey, i);
}

void TweenModule::SetIntId(std::uint32_t i, int id) {
  Warm& w = warm_[i];
  if (w.flags & kLinkedInt) Unlink(kIntChain, IntKey(w.intId), i);
  w.intId = id;
  w.flags |= kLinkedInt;
  Link(kIntChain, IntKey(id), i);
}

void TweenModule::SetTargetObject(std::uint32_t i, Object* target) {
  if (target == nullptr) {
    Log::Error("Tween: the target is null; the tween keeps the one it has");
    return;
  }
  if (warm_[i].flags & kTargetFixed) {
    Log::Warning("Tween: this tween belongs to the object it was made on; it keeps that target");
    return;
  }
  if (BeingDestroyed(target)) {
    Log::Warning("Tween: the target '" + Describe(target) + "' is being destroyed; the tween is killed");
    Release(i);
    return;
  }
  SetTarget(i, TargetKey(target));
}

void TweenModule::SetRelative(std::uint32_t i, bool relative) {
  if (!(hot_[i].flags & kUnstarted)) {
    Log::Warning("Tween: a relative end set after the tween started is ignored");
    return;
  }
  if (relative) {
    warm_[i].flags |= kRelative;
  } else {
    warm_[i].flags &= static_cast<std::uint16_t>(~kRelative);
  }
}

void TweenModule::SetSnapping(std::uint32_t i, bool snapping) {
  if (snapping) {
    hot_[i].flags |= kSnap;
  } else {
    hot_[i].flags &= static_cast<std::uint8_t>(~kSnap);
  }
}

void TweenModule::SetStart(std::uint32_t i, const void* value, Kind given) {
  Hot& h = hot_[i];
  Wide& x = wide_[i];
  // Numbers convert between float and int; everything else must match.
  auto number = [&]() -> double {
    return given == Kind::Float ? *static_cast<const float*>(value) : *static_cast<const int*>(value);
  };
  bool accepted = true;
  switch (h.kind) {
    case Kind::FloatPointer:
    case Kind::Float:
    case Kind::Alpha:
    case Kind::MaterialAlpha:
      if (given == Kind::Float || given == Kind::Int) {
        const double v = number();
        if (!std::isfinite(v)) {
          accepted = false;
          break;
        }
        h.from = static_cast<float>(v);
      } else {
        accepted = false;
      }
      break;
    case Kind::IntPointer:
    case Kind::Int:
      if (given == Kind::Float || given == Kind::Int) {
        const double v = number();
        if (!std::isfinite(v)) {
          accepted = false;
          break;
        }
        Store(x.from, static_cast<int>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0))));
      } else {
        accepted = false;
      }
      break;
    case Kind::Vector2:
      accepted = given == Kind::Vector2 && Finite(*static_cast<const engine::Vector2*>(value));
      if (accepted) Store(x.from, *static_cast<const engine::Vector2*>(value));
      break;
    case Kind::Vector3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::LocalScale:
      accepted = given == Kind::Vector3 && Finite(*static_cast<const engine::Vector3*>(value));
      if (accepted) Store(x.from, *static_cast<const engine::Vector3*>(value));
      break;
    case Kind::Color:
    case Kind::MaterialColor:
      accepted = given == Kind::Color && Finite(*static_cast<const engine::Color*>(value));
      if (accepted) Store(x.from, *static_cast<const engine::Color*>(value));
      break;
    case Kind::Rotation:
    case Kind::LocalRotation: {
      accepted = given == Kind::Vector3 && Finite(*static_cast<const engine::Vector3*>(value));
      if (!accepted) break;
      const auto euler = *static_cast<const engine::Vector3*>(value);
      auto* t = static_cast<Transform*>(h.destination);
      const Quaternion q = Quaternion::Euler(euler);
      if (h.kind == Kind::Rotation) {
        t->SetRotation(q);
      } else {
        t->SetLocalRotation(q);
      }
      switch (warm_[i].rotateMode) {
        case RotateMode::Shortest:
          if (h.flags & kUnstarted) {
            Store(x.from, q);
          } else {
            // Already under way: the arc to the same end starts again from here.
            const engine::Vector3 axis = Load<engine::Vector3>(x.to);
            const Quaternion end = Quaternion::AngleAxis(Load<float>(x.to + 12), axis) * Load<Quaternion>(x.from);
            engine::Vector3 newAxis;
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
      warm_[i].flags |= kFromSet;
      return;  // the rotation has been written
    }
  }
  if (!accepted) {
    Log::Warning("Tween: the start value is not of this tween's kind or not finite; ignored");
    return;
  }
  warm_[i].flags |= kFromSet;
  if (warm_[i].flags & kNoValue) return;
  // Set at once; a tween under way goes on from its progress at its next step.
  Apply(i, warm_[i].generation, 0.0f);
}

void TweenModule::SetCallback(std::uint32_t i, CallbackSlot slot, TweenCallback callback) {
  Cold& c = cold_[i];
  warm_[i].flags |= kHasCold;
  switch (slot) {
    case CallbackSlot::Started: c.onStarted = std::move(callback); break;
    case CallbackSlot::Updated:
      if (callback) {
        hot_[i].flags |= kHasUpdated;
      } else {
        hot_[i].flags &= static_cast<std::uint8_t>(~kHasUpdated);
      }
      c.onUpdated = std::move(callback);
      break;
    case CallbackSlot::Completed: c.onCompleted = std::move(callback); break;
  }
}

}  // namespace engine
