/*
 * Keeps the stats in a vector for their order and a hash map from key to vector position for
 * lookup. Add and Clear change both together, and since no single entry can be removed, the stored
 * positions stay valid.
 */
#include "game/stat_table.h"

#include <stdexcept>

namespace ZanStats {

StatTable::StatTable(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) Add(entry.first, entry.second);
}

bool StatTable::Add(std::string key, std::shared_ptr<BaseStat> stat) {
  if (stat == nullptr || index_.count(key) != 0) return false;
  // The position is the size before the append, so the third key gets 2. This must run before the
  // next line moves the key away.
  index_.emplace(key, entries_.size());
  entries_.emplace_back(std::move(key), std::move(stat));
  return true;
}

bool StatTable::Replace(std::string_view key, std::shared_ptr<BaseStat> stat) {
  const auto it = index_.find(key);
  if (stat == nullptr || it == index_.end()) return false;
  // Anyone still sharing the old stat keeps it alive, but the table no longer refers to it.
  entries_[it->second].second = std::move(stat);
  return true;
}

void StatTable::Clear() {
  entries_.clear();
  index_.clear();
}

BaseStat& StatTable::at(std::string_view key) const {
  BaseStat* stat = Find(key);
  if (stat == nullptr) throw std::out_of_range("StatTable: no stat with the key \"" + std::string(key) + "\"");
  return *stat;
}

BaseStat* StatTable::Find(std::string_view key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : entries_[it->second].second.get();
}

std::shared_ptr<BaseStat> StatTable::FindShared(std::string_view key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : entries_[it->second].second;
}

}  // namespace ZanStats
