#pragma once
// TweenIndex: the tween module's map from a 64-bit key (a target's address, an id) to the first
// tween of the chain of tweens under that key. Open addressing with linear probing; a removal
// shifts the entries after it back, so the table never fills with tombstones. It doubles when
// more than half full and never shrinks, so in steady state nothing allocates.

#include <cstdint>
#include <vector>

namespace engine {

class TweenIndex {
 public:
  static constexpr std::uint32_t kNone = 0xffffffffu;

  // Key 0 is never stored.
  [[nodiscard]] std::uint32_t Find(std::uint64_t key) const {
    if (size_ == 0) return kNone;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = Home(key); ; i = (i + 1) & mask) {
      if (entries_[i].key == key) return entries_[i].value;
      if (entries_[i].key == 0) return kNone;
    }
  }

  void Set(std::uint64_t key, std::uint32_t value) { FindOrAdd(key) = value; }

  // The value under the key, kNone for a key added now: one probe to read and write a chain's head.
  // The reference holds until the next change to the index.
  [[nodiscard]] std::uint32_t& FindOrAdd(std::uint64_t key) {
    if ((size_ + 1) * 2 > entries_.size()) Grow();
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = Home(key);
    while (entries_[i].key != 0 && entries_[i].key != key) i = (i + 1) & mask;
    if (entries_[i].key == 0) {
      ++size_;
      entries_[i] = Entry{key, kNone};
    }
    return entries_[i].value;
  }

  void Erase(std::uint64_t key) {
    if (size_ == 0) return;
    const std::size_t mask = entries_.size() - 1;
    std::size_t hole = Home(key);
    while (entries_[hole].key != key) {
      if (entries_[hole].key == 0) return;
      hole = (hole + 1) & mask;
    }
    entries_[hole].key = 0;
    --size_;
    // Entries after the hole move into it unless their home lies cyclically in (hole, j].
    for (std::size_t j = (hole + 1) & mask; entries_[j].key != 0; j = (j + 1) & mask) {
      const std::size_t home = Home(entries_[j].key);
      const bool stays = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (stays) continue;
      entries_[hole] = entries_[j];
      entries_[j].key = 0;
      hole = j;
    }
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void Clear() {
    for (Entry& e : entries_) e.key = 0;
    size_ = 0;
  }

 private:
  struct Entry {
    std::uint64_t key = 0;
    std::uint32_t value = 0;
  };

  // Addresses and small ids cluster; a mixing step spreads them over the table.
  [[nodiscard]] std::size_t Home(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & (entries_.size() - 1);
  }

  void Grow() {
    std::vector<Entry> old;
    old.swap(entries_);
    entries_.assign(old.empty() ? 16 : old.size() * 2, Entry{});
    size_ = 0;
    for (const Entry& e : old)
      if (e.key != 0) Set(e.key, e.value);
  }

  std::vector<Entry> entries_;  // a power of two in size; key 0 marks a free entry
  std::size_t size_ = 0;
};

}  // namespace engine
