#pragma once
// ListStat<T>: a list of values kept in the store as its JSON array. The list is observable:
// every change through it regenerates the text and marks the stat dirty.
//
//   ListStat<int> seen;
//   seen.List().Add(3);            // text "[3]", dirty, Changed raised

#include <any>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/string_stat.h"
#include "platform/core/event.h"

namespace ZanStats {

// A vector that raises Changed after every change made through it. A copy holds the items only,
// never the listeners; whole-list replacement goes through Assign so that it is heard.
template <class T>
class ObservableList {
 public:
  ObservableList() = default;
  ObservableList(std::initializer_list<T> items) : items_(items) {}
  explicit ObservableList(std::vector<T> items) : items_(std::move(items)) {}
  ObservableList(const ObservableList& other) : items_(other.items_) {}
  ObservableList& operator=(const ObservableList&) = delete;

  engine::Event<> Changed;

  [[nodiscard]] std::size_t Count() const { return items_.size(); }
  [[nodiscard]] const T& operator[](std::size_t index) const { return items_.at(index); }
  [[nodiscard]] const std::vector<T>& Items() const { return items_; }
  [[nodiscard]] auto begin() const { return items_.begin(); }
  [[nodiscard]] auto end() const { return items_.end(); }

  void Add(T item) {
    items_.push_back(std::move(item));
    Changed.Invoke();
  }
  // Throws std::out_of_range past the end (index == Count() appends).
  void Insert(std::size_t index, T item) {
    if (index > items_.size()) throw std::out_of_range("ObservableList::Insert: index past the end");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    Changed.Invoke();
  }
  void SetAt(std::size_t index, T item) {
    items_.at(index) = std::move(item);
    Changed.Invoke();
  }
  void RemoveAt(std::size_t index) {
    if (index >= items_.size()) throw std::out_of_range("ObservableList::RemoveAt: index past the end");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    Changed.Invoke();
  }
  // The first item equal to `item`; false when there is none (nothing is raised).
  bool Remove(const T& item) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (*it == item) {
        items_.erase(it);
        Changed.Invoke();
        return true;
      }
    }
    return false;
  }
  void Clear() {
    items_.clear();
    Changed.Invoke();
  }
  void Assign(std::vector<T> items) {
    items_ = std::move(items);
    Changed.Invoke();
  }

  friend bool operator==(const ObservableList& a, const ObservableList& b) { return a.items_ == b.items_; }

 private:
  template <class>
  friend class ListStat;
  // Replaces the items without raising: the stat rebuilding itself from stored text.
  void Reload(std::vector<T> items) { items_ = std::move(items); }

  std::vector<T> items_;
};

template <class T>
class ListStat : public StringStat {
 public:
  ListStat() : ListStat(ObservableList<T>()) {}
  explicit ListStat(const ObservableList<T>& items) : StringStat(), list_(items) {
    Current = Serialize();
    changed_ = list_.Changed.Connect([this] { OnListChanged(); });
  }

  // The list; change it through its own operations.
  [[nodiscard]] ObservableList<T>& List() { return list_; }
  [[nodiscard]] const ObservableList<T>& List() const { return list_; }

  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<ObservableList<T>>(); }

  bool Reconstruct(const std::string& value) override {
    const nlohmann::json parsed = ParseJson(value);
    if (!parsed.is_array()) return false;
    try {
      list_.Reload(parsed.get<std::vector<T>>());
    } catch (const nlohmann::json::exception&) {
      return false;
    }
    Current = Serialize();
    return true;
  }

 protected:
  [[nodiscard]] std::any GetValue() const override { return list_; }
  // Replaces the items; heard like any other change.
  bool SetValue(std::any value) override {
    list_.Assign(std::any_cast<const ObservableList<T>&>(value).Items());
    return true;
  }

 private:
  [[nodiscard]] std::string Serialize() const { return nlohmann::json(list_.Items()).dump(); }
  void OnListChanged() {
    Current = Serialize();
    SetIsDirty(true);
  }

  ObservableList<T> list_;
  engine::ScopedSubscription changed_;
};

}  // namespace ZanStats
