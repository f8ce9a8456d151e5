#pragma once
// ProgressQueue: finished records waiting for the server, by merge key (stepName followed by
// status), oldest first. A record whose key is already there adds its count and duration to the
// one there and keeps its place. Taking the oldest records out costs only what is taken, so a
// batch leaves a backlog of thousands without the rest being copied.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gm/player_progress.h"

namespace TovanGM {

class ProgressQueue {
 public:
  using Entry = std::pair<std::string, PlayerProgress>;  // merge key, record

  [[nodiscard]] std::size_t Count() const { return entries_.size(); }
  [[nodiscard]] bool ContainsKey(const std::string& key) const { return index_.count(key) != 0; }
  [[nodiscard]] const PlayerProgress* Find(const std::string& key) const;
  [[nodiscard]] std::vector<std::string> Keys() const;
  [[nodiscard]] std::vector<PlayerProgress> Values() const;
  [[nodiscard]] auto begin() const { return entries_.begin(); }
  [[nodiscard]] auto end() const { return entries_.end(); }

  // Under its key at the back, or summed into the record already under that key (durations
  // never below 0, sums held at the 32-bit limits).
  void Merge(const PlayerProgress& progress);
  // The `count` oldest records (all when there are fewer), removed.
  [[nodiscard]] std::vector<PlayerProgress> TakeOldest(std::size_t count);
  void Clear();

 private:
  std::deque<Entry> entries_;
  // Key to position counted from the first record ever added; first_ is that count for the front.
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t first_ = 0;
};

}  // namespace TovanGM
