#pragma once
// DictStat<K, V>: a dictionary kept in the store as JSON (an object for text keys, an array of
// [key, value] pairs otherwise). The dictionary is observable: every change through it
// regenerates the text and marks the stat dirty.
//
//   DictStat<std::string, int> best;
//   best.Dict().Set("Level_A", 120);   // text {"Level_A":120}, dirty, Changed raised

#include <any>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/string_stat.h"
#include "platform/core/event.h"

namespace ZanStats {

// A map ordered by key that raises Changed after every change made through it. A copy holds the
// pairs only, never the listeners; whole replacement goes through Assign so that it is heard.
template <class K, class V>
class ObservableDict {
 public:
  using Map = std::map<K, V>;

  ObservableDict() = default;
  ObservableDict(std::initializer_list<typename Map::value_type> pairs) : map_(pairs) {}
  explicit ObservableDict(Map pairs) : map_(std::move(pairs)) {}
  ObservableDict(const ObservableDict& other) : map_(other.map_) {}
  ObservableDict& operator=(const ObservableDict&) = delete;

  engine::Event<> Changed;

  [[nodiscard]] std::size_t Count() const { return map_.size(); }
  [[nodiscard]] bool ContainsKey(const K& key) const { return map_.count(key) != 0; }
  // Throws std::out_of_range for a missing key.
  [[nodiscard]] const V& at(const K& key) const { return map_.at(key); }
  // Null for a missing key.
  [[nodiscard]] const V* Find(const K& key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  [[nodiscard]] const Map& Items() const { return map_; }
  [[nodiscard]] auto begin() const { return map_.begin(); }
  [[nodiscard]] auto end() const { return map_.end(); }

  // Adds the pair or replaces the key's value.
  void Set(const K& key, V value) {
    map_.insert_or_assign(key, std::move(value));
    Changed.Invoke();
  }
  // False when the key is missing (nothing is raised).
  bool Remove(const K& key) {
    if (map_.erase(key) == 0) return false;
    Changed.Invoke();
    return true;
  }
  void Clear() {
    map_.clear();
    Changed.Invoke();
  }
  void Assign(Map pairs) {
    map_ = std::move(pairs);
    Changed.Invoke();
  }

  friend bool operator==(const ObservableDict& a, const ObservableDict& b) { return a.map_ == b.map_; }

 private:
  template <class, class>
  friend class DictStat;
  void Reload(Map pairs) { map_ = std::move(pairs); }

  Map map_;
};

template <class K, class V>
class DictStat : public StringStat {
 public:
  DictStat() : DictStat(ObservableDict<K, V>()) {}
  explicit DictStat(const ObservableDict<K, V>& pairs) : StringStat(), dict_(pairs) {
    Current = Serialize();
    changed_ = dict_.Changed.Connect([this] { OnDictChanged(); });
  }

  [[nodiscard]] ObservableDict<K, V>& Dict() { return dict_; }
  [[nodiscard]] const ObservableDict<K, V>& Dict() const { return dict_; }

  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<ObservableDict<K, V>>(); }

  bool Reconstruct(const std::string& value) override {
    const nlohmann::json parsed = ParseJson(value);
    if (!parsed.is_object() && !parsed.is_array()) return false;
    try {
      dict_.Reload(parsed.get<typename ObservableDict<K, V>::Map>());
    } catch (const nlohmann::json::exception&) {
      return false;
    }
    Current = Serialize();
    return true;
  }

 protected:
  [[nodiscard]] std::any GetValue() const override { return dict_; }
  bool SetValue(std::any value) override {
    dict_.Assign(std::any_cast<const ObservableDict<K, V>&>(value).Items());
    return true;
  }

 private:
  [[nodiscard]] std::string Serialize() const { return nlohmann::json(dict_.Items()).dump(); }
  void OnDictChanged() {
    Current = Serialize();
    SetIsDirty(true);
  }

  ObservableDict<K, V> dict_;
  engine::ScopedSubscription changed_;
};

}  // namespace ZanStats
