// Life of the module, the registry of modules, and the module's calls that reach many tweens.

#include "platform/tween/tween_module.h"

#include <algorithm>
#include <utility>

#include "platform/core/game_object.h"
#include "platform/tween/tween_storage.h"

namespace engine {

using namespace tween_detail;

namespace tween_detail {
namespace {

// Serials count up from 1 and Remove does not hand them back, so 0 is free to mean no module:
// FindSlow refuses it and Remove resets lastSerial_ to it.
struct Modules {
  std::vector<std::pair<std::uint32_t, TweenStorage*>> live;
  std::uint32_t next = 1;
};
// Built on the first call, so it is ready even for a module constructed during static
// initialisation.
Modules& Registry() {
  static Modules modules;
  return modules;
}

}  // namespace

std::uint32_t TweenRegistry::Add(TweenStorage* storage) {
  Modules& r = Registry();
  const std::uint32_t serial = r.next++;
  r.live.emplace_back(serial, storage);
  return serial;
}

void TweenRegistry::Remove(const TweenStorage* storage) {
  Modules& r = Registry();
  r.live.erase(std::remove_if(r.live.begin(), r.live.end(), [&](const auto& e) { return e.second == storage; }),
               r.live.end());
  // FindSlow may have left this storage in last_; without the reset the remembered pair would
  // outlive the storage it points to.
  if (last_ == storage) {
    lastSerial_ = 0;
    last_ = nullptr;
  }
}

// Scans the live modules and remembers a hit in lastSerial_ and last_; a miss leaves the
// remembered pair as it was.
TweenStorage* TweenRegistry::FindSlow(std::uint32_t serial) {
  if (serial == 0) return nullptr;
  for (const auto& [s, storage] : Registry().live)
    if (s == serial) {
      lastSerial_ = s;
      last_ = storage;
      return storage;
    }
  return nullptr;
}

// A game object and its transform share one key, so a tween made on the transform is also found
// through the game object. Any other object is keyed by its own address.
std::uint64_t TargetKey(const Object* target) {
  if (const auto* g = dynamic_cast<const GameObject*>(target)) target = &g->transform();
  return AddressKey(target);
}

}  // namespace tween_detail

TweenModule::TweenModule(World& world) : storage_(std::make_unique<TweenStorage>(world)) {
  storage_->serial = TweenRegistry::Add(storage_.get());
}

// The body runs before storage_ is destroyed, so the registry lets go of the pointer while it is
// still valid.
TweenModule::~TweenModule() { TweenRegistry::Remove(storage_.get()); }

// The handle carries the slot's id, not the bare index, because a released slot is taken again by
// later tweens.
Tween TweenModule::Handle(std::uint32_t index) const {
  return index != kNone ? Tween(storage_->serial, storage_->IdOf(index)) : Tween();
}

// Asks the pool, since the hot records also count the holes that ended tweens leave until the next
// sweep.
std::size_t TweenModule::AliveCount() const { return storage_->pool.LiveCount(); }

void TweenModule::Reserve(std::size_t tweens) { storage_->Reserve(tweens); }

void TweenModule::OnPhase(Phase phase) {
  if (phase == Phase::Tweens) storage_->OnPhase();
}

void TweenModule::OnComponentDestroyed(Component& component) {
  if (storage_->chains[kTargetChain].empty()) return;
  storage_->KillChain(kTargetChain, AddressKey(&component), {}, false);
}

// ---- Control and queries by id and by target

int TweenModule::KillById(std::string_view id, bool complete) {
  return storage_->KillChain(kStringChain, StringKey(id), id, complete);
}
int TweenModule::KillById(int id, bool complete) { return storage_->KillChain(kIntChain, IntKey(id), {}, complete); }
int TweenModule::KillByTarget(const Object* target, bool complete) {
  return target != nullptr ? storage_->KillChain(kTargetChain, TargetKey(target), {}, complete) : 0;
}
int TweenModule::KillEverything(bool complete) { return storage_->KillEverything(complete); }

// The last argument of PauseChain picks the direction: true pauses here, false plays in the Play
// calls below.
int TweenModule::PauseById(std::string_view id) { return storage_->PauseChain(kStringChain, StringKey(id), id, true); }
int TweenModule::PauseById(int id) { return storage_->PauseChain(kIntChain, IntKey(id), {}, true); }
int TweenModule::PauseByTarget(const Object* target) {
  return target != nullptr ? storage_->PauseChain(kTargetChain, TargetKey(target), {}, true) : 0;
}
int TweenModule::PlayById(std::string_view id) { return storage_->PauseChain(kStringChain, StringKey(id), id, false); }
int TweenModule::PlayById(int id) { return storage_->PauseChain(kIntChain, IntKey(id), {}, false); }
int TweenModule::PlayByTarget(const Object* target) {
  return target != nullptr ? storage_->PauseChain(kTargetChain, TargetKey(target), {}, false) : 0;
}

int TweenModule::CountByTarget(const Object* target, bool playingOnly) const {
  return target != nullptr ? storage_->CountChain(kTargetChain, TargetKey(target), {}, playingOnly) : 0;
}
int TweenModule::CountById(std::string_view id) const {
  return storage_->CountChain(kStringChain, StringKey(id), id, false);
}
int TweenModule::CountById(int id) const { return storage_->CountChain(kIntChain, IntKey(id), {}, false); }

std::vector<Tween> TweenModule::ListByTarget(const Object* target) const {
  std::vector<Tween> out;
  if (target == nullptr) return out;
  const TweenStorage& s = *storage_;
  // Follows the links from slot to slot until kNone. The result is a snapshot, so a caller may
  // kill tweens while going through it.
  for (std::uint32_t j = s.chains[kTargetChain].Find(TargetKey(target)); j != kNone; j = s.warm[j].next[kTargetChain])
    out.push_back(Handle(j));
  // The chain holds the newest first; callers read them in the order they were made.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace engine
