#pragma once
// ProgressQueue: finished records waiting for the server, by merge key (stepName followed by
// status), oldest first. A record whose key is already there adds its count and duration to the
// one there and keeps its place. Taking the oldest records out, or putting records back in front,
// costs only those records, so a batch leaves and rejoins a backlog of thousands without the rest
// being copied.

#include <cstddef>
#include <cstdint>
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
  // The records back in front of all others, in their order (a batch the server did not take):
  // one whose key is here already is summed into that record, which keeps its place.
  void MergeFront(const std::vector<PlayerProgress>& records);
  void Clear();

 private:
  std::deque<Entry> entries_;
  // Key to position on a line that only grows at the back and shrinks or grows at the front;
  // first_ is the front's position, so positions stay valid when the front moves.
  std::unordered_map<std::string, std::int64_t> index_;
  std::int64_t first_ = 0;
};

}  // namespace TovanGM
