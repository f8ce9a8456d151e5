/*
 * Keeps records in a deque, with a hash map from merge key to position. The rule that ties them
 * together is that the entry at offset i has position first_ + i, so a lookup subtracts first_.
 * Every change at either end must update the deque, the map and, at the front, first_ together.
 */
#include "gm/progress_queue.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace TovanGM {
namespace {

// The sum is formed in 64 bits, where two 32-bit values cannot overflow, and then clamped.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

void SumInto(PlayerProgress& existing, const PlayerProgress& progress) {
  existing.stepCount = SaturatingAdd(existing.stepCount, progress.stepCount);
  existing.stepDuration = std::max<std::int32_t>(0, SaturatingAdd(existing.stepDuration, progress.stepDuration));
}

}  // namespace

// Null when the key is absent. The pointer survives additions at either end, but not the removal
// of its record.
const PlayerProgress* ProgressQueue::Find(const std::string& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[static_cast<std::size_t>(it->second - first_)].second;
}

std::vector<std::string> ProgressQueue::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const Entry& e : entries_) keys.push_back(e.first);
  return keys;
}

std::vector<PlayerProgress> ProgressQueue::Values() const {
  std::vector<PlayerProgress> values;
  values.reserve(entries_.size());
  for (const Entry& e : entries_) values.push_back(e.second);
  return values;
}

void ProgressQueue::Merge(const PlayerProgress& progress) {
  std::string key = progress.Key();
  if (const auto it = index_.find(key); it != index_.end()) {
    SumInto(entries_[static_cast<std::size_t>(it->second - first_)].second, progress);
    return;
  }
  // The position is taken before the push, while size() is still the new entry's offset. The map
  // copies the key first because the next line moves it away.
  index_.emplace(key, first_ + static_cast<std::int64_t>(entries_.size()));
  entries_.emplace_back(std::move(key), progress);
}

std::vector<PlayerProgress> ProgressQueue::TakeOldest(std::size_t count) {
  count = std::min(count, entries_.size());
  std::vector<PlayerProgress> taken;
  taken.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Entry& front = entries_.front();
    // Erased while the entry still holds its key; pop_front destroys it.
    index_.erase(front.first);
    taken.push_back(std::move(front.second));
    entries_.pop_front();
    // Moving first_ spares renumbering the rest: with A, B, C at 0, 1, 2, taking A makes first_ 1,
    // and B, still at 1, is now offset 0.
    ++first_;
  }
  return taken;
}

void ProgressQueue::MergeFront(const std::vector<PlayerProgress>& records) {
  // The new ones are gathered first (a key that comes twice is summed into its first record), then
  // put in front back to front, so that they keep their order.
  std::vector<Entry> front;
  std::unordered_map<std::string, std::size_t> gathered;
  for (const PlayerProgress& record : records) {
    std::string key = record.Key();
    // A key still queued wins over the returning batch, so that record is not moved to the front.
    if (const auto it = index_.find(key); it != index_.end()) {
      SumInto(entries_[static_cast<std::size_t>(it->second - first_)].second, record);
    } else if (const auto at = gathered.find(key); at != gathered.end()) {
      SumInto(front[at->second].second, record);
    } else {
      gathered.emplace(key, front.size());
      front.emplace_back(std::move(key), record);
    }
  }
  // Positions may go below zero, hence the signed type. Putting X, Y before an entry at 0 gives Y
  // -1 and then X -2.
  for (auto entry = front.rbegin(); entry != front.rend(); ++entry) {
    --first_;
    index_.emplace(entry->first, first_);
    entries_.push_front(std::move(*entry));
  }
}

void ProgressQueue::Clear() {
  entries_.clear();
  index_.clear();
  first_ = 0;
}

}  // namespace TovanGM
