#include "gm/progress_queue.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace TovanGM {
namespace {

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

}  // namespace

const PlayerProgress* ProgressQueue::Find(const std::string& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second - first_].second;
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
    PlayerProgress& existing = entries_[it->second - first_].second;
    existing.stepCount = SaturatingAdd(existing.stepCount, progress.stepCount);
    existing.stepDuration = std::max<std::int32_t>(0, SaturatingAdd(existing.stepDuration, progress.stepDuration));
    return;
  }
  index_.emplace(key, first_ + entries_.size());
  entries_.emplace_back(std::move(key), progress);
}

std::vector<PlayerProgress> ProgressQueue::TakeOldest(std::size_t count) {
  count = std::min(count, entries_.size());
  std::vector<PlayerProgress> taken;
  taken.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Entry& front = entries_.front();
    index_.erase(front.first);
    taken.push_back(std::move(front.second));
    entries_.pop_front();
    ++first_;
  }
  return taken;
}

void ProgressQueue::Clear() {
  entries_.clear();
  index_.clear();
  first_ = 0;
}

}  // namespace TovanGM
