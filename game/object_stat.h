#pragma once
// ObjectStat<T>: a model object kept in the store as its JSON text. The model derives from
// ObservableModel and raises PropertyChanged from its setters; each raise regenerates the text
// and marks the stat dirty. T converts to and from JSON (to_json/from_json found by ADL) and is
// default-constructible.
//
//   struct Profile : ZanStats::ObservableModel {
//     void SetName(std::string v) { SetProperty(name, std::move(v)); }
//     std::string name;
//   };
//   ObjectStat<Profile> profile;
//   profile.Model().SetName("Ana");       // text regenerated, dirty, Changed raised

#include <any>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/string_stat.h"
#include "platform/core/event.h"

namespace ZanStats {

// Base of the models an ObjectStat keeps. A copy or assignment carries the model's fields only:
// the listeners stay with the object they subscribed to.
class ObservableModel {
 public:
  ObservableModel() = default;
  ObservableModel(const ObservableModel& /*other*/) {}
  ObservableModel& operator=(const ObservableModel& /*other*/) { return *this; }
  ~ObservableModel() = default;

  engine::Event<> PropertyChanged;

 protected:
  // Stores the value and raises PropertyChanged when it differs; true when it did.
  template <class V>
  bool SetProperty(V& field, V value) {
    if (field == value) return false;
    field = std::move(value);
    PropertyChanged.Invoke();
    return true;
  }
  void RaisePropertyChanged() { PropertyChanged.Invoke(); }
};

template <class T>
class ObjectStat : public StringStat {
  static_assert(std::is_base_of_v<ObservableModel, T>, "an ObjectStat keeps an ObservableModel");

 public:
  ObjectStat() : ObjectStat(T()) {}
  explicit ObjectStat(const T& model) : StringStat(), model_(model) {
    Current = Serialize();
    changed_ = model_.PropertyChanged.Connect([this] { OnModelChanged(); });
  }

  [[nodiscard]] T& Model() { return model_; }
  [[nodiscard]] const T& Model() const { return model_; }

  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<T>(); }

  bool Reconstruct(const std::string& value) override {
    const nlohmann::json parsed = ParseJson(value);
    if (parsed.is_discarded() || parsed.is_null()) return false;
    try {
      model_ = parsed.get<T>();
    } catch (const nlohmann::json::exception&) {
      return false;
    }
    Current = Serialize();
    return true;
  }

 protected:
  [[nodiscard]] std::any GetValue() const override { return model_; }
  // Replaces the model's fields; a change like any other.
  bool SetValue(std::any value) override {
    model_ = std::any_cast<const T&>(value);
    OnModelChanged();
    return true;
  }

 private:
  [[nodiscard]] std::string Serialize() const { return nlohmann::json(model_).dump(); }
  void OnModelChanged() {
    Current = Serialize();
    SetIsDirty(true);
  }

  T model_;
  engine::ScopedSubscription changed_;
};

}  // namespace ZanStats
