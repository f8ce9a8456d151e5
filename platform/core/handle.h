#pragma once
// Generational handles: one id layout and one pool for everything the platform hands out by id
// (objects, routines, tweens, scheduler entries).
//
//   SlotPool pool;
//   SlotId id = pool.Acquire();        // {index, generation}; payload arrays are indexed by id.index
//   pool.Alive(id);                    // true
//   pool.Release(id);                  // the slot's generation moves on: `id` never matches again
//   SlotId next = pool.Acquire();      // may reuse the index, never the generation
//
// Generation 0 is none, so a zero-initialised id is always dead. A slot's generation grows each
// time it is freed; a slot whose generation would wrap is retired instead of reused, so an old id
// never revives, however many times its slot was used. Not thread-safe: each pool is used from one
// thread (the main thread, for the platform's pools).

#include <cstdint>
#include <vector>

namespace engine {

struct SlotId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 is none
  [[nodiscard]] explicit operator bool() const { return generation != 0; }
  friend bool operator==(SlotId, SlotId) = default;
};
static_assert(sizeof(SlotId) == 8, "a slot id is two 32-bit words");

class SlotPool {
 public:
  SlotPool() = default;

  // A free slot (the one freed last first, for a warm cache), else a new one at the end.
  [[nodiscard]] SlotId Acquire() {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<std::uint32_t>(generations_.size());
      generations_.push_back(1);
    }
    ++live_;
    return SlotId{index, generations_[index]};
  }

  // Frees a live id's slot; false (and nothing changes) for a dead or foreign id.
  bool Release(SlotId id) {
    if (!Alive(id)) return false;
    ReleaseIndex(id.index);
    return true;
  }

  // Frees a slot known to be live, by index (for owners that checked the id already).
  void ReleaseIndex(std::uint32_t index) {
    std::uint32_t& generation = generations_[index];
    --live_;
    if (generation == kLastGeneration) {
      generation = kRetired;  // no id has this generation, and the slot is never handed out again
      return;
    }
    ++generation;
    free_.push_back(index);
  }

  [[nodiscard]] bool Alive(SlotId id) const {
    return id.generation != 0 && id.index < generations_.size() && generations_[id.index] == id.generation;
  }
  // The id of the slot's holder, for a slot known to be live. A free slot already carries the
  // generation of its next holder, so Alive cannot tell it from a live one: owners mark their live
  // slots themselves (an owner pointer, a state) where they need to ask by index.
  [[nodiscard]] SlotId Current(std::uint32_t index) const { return SlotId{index, generations_[index]}; }

  // Slots ever made, live or free: the size payload arrays indexed by id must have.
  [[nodiscard]] std::uint32_t Capacity() const { return static_cast<std::uint32_t>(generations_.size()); }
  [[nodiscard]] std::uint32_t LiveCount() const { return live_; }
  void Reserve(std::uint32_t slots) {
    generations_.reserve(slots);
    free_.reserve(slots);
  }

  // Makes the next Release of a fresh slot the one that wraps its generation.
  void AgeSlotForTesting(std::uint32_t index) { generations_[index] = kLastGeneration; }

 private:
  static constexpr std::uint32_t kLastGeneration = 0xFFFFFFFFu;
  static constexpr std::uint32_t kRetired = 0;

  std::vector<std::uint32_t> generations_;
  std::vector<std::uint32_t> free_;
  std::uint32_t live_ = 0;
};

}  // namespace engine
