#pragma once
// StatTable: the store's table of stats by key, enumerated in the order the keys were added
// (the order the store loads and saves them in). Stats are shared: whoever fetched one keeps it
// alive, but a load replaces the table's entry with a new object, so listeners of Changed fetch
// the stat after PlayerStats::Initialize.
//
//   StatTable stats{{"Coins", std::make_shared<IntStat>(0, 100)}};
//   stats.at("Coins").Changed.Subscribe(...);

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/base_stat.h"

namespace ZanStats {

class StatTable {
 public:
  using Entry = std::pair<std::string, std::shared_ptr<BaseStat>>;

  StatTable() = default;
  // A key given twice keeps its first stat.
  StatTable(std::initializer_list<Entry> entries);
  StatTable(const StatTable&) = delete;
  StatTable& operator=(const StatTable&) = delete;

  // Appends; false (the table unchanged) when the key is present or the stat is null.
  bool Add(std::string key, std::shared_ptr<BaseStat> stat);
  // Puts a new stat in the key's place, keeping the key's position; false when the key is
  // missing or the stat is null.
  bool Replace(std::string_view key, std::shared_ptr<BaseStat> stat);
  void Clear();

  // Throws std::out_of_range, naming the key, for a key that is not in the table.
  [[nodiscard]] BaseStat& at(std::string_view key) const;
  // Null for a key that is not in the table.
  [[nodiscard]] BaseStat* Find(std::string_view key) const;
  [[nodiscard]] std::shared_ptr<BaseStat> FindShared(std::string_view key) const;
  [[nodiscard]] bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  // Insertion order.
  [[nodiscard]] std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  [[nodiscard]] std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace ZanStats
