#pragma once
// StatType: the type of the value a stat holds, as the store needs it: an identity to compare
// (Get<int> on an int stat), a readable name for error texts and logs, and the kind that decides
// how the value is kept in the preference store.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "platform/core/date_time.h"
#include "platform/core/type_name.h"

namespace ZanStats {

enum class StatKind {
  Int,
  Float,
  Long,
  Date,
  Bool,
  String,
  ObservableList,
  ObservableDict,
  ObservableObject,
  Other,  // no stat of the store holds it; the store cannot keep it
};

template <class T>
class ObservableList;
template <class K, class V>
class ObservableDict;
class ObservableModel;

// The readable name of a value type: short names for the plain ones, the template spelled with
// its arguments for the observable collections, the demangled name otherwise.
template <class T>
struct StatTypeName {
  static std::string Get() { return engine::TypeName<T>(); }
};
template <>
struct StatTypeName<std::int32_t> {
  static std::string Get() { return "int"; }
};
template <>
struct StatTypeName<float> {
  static std::string Get() { return "float"; }
};
template <>
struct StatTypeName<std::int64_t> {
  static std::string Get() { return "std::int64_t"; }
};
template <>
struct StatTypeName<bool> {
  static std::string Get() { return "bool"; }
};
template <>
struct StatTypeName<std::string> {
  static std::string Get() { return "std::string"; }
};
template <>
struct StatTypeName<engine::DateTime> {
  static std::string Get() { return "engine::DateTime"; }
};
template <class T>
struct StatTypeName<ObservableList<T>> {
  static std::string Get() { return "ZanStats::ObservableList<" + StatTypeName<T>::Get() + ">"; }
};
template <class K, class V>
struct StatTypeName<ObservableDict<K, V>> {
  static std::string Get() {
    return "ZanStats::ObservableDict<" + StatTypeName<K>::Get() + ", " + StatTypeName<V>::Get() + ">";
  }
};

template <class T>
struct StatKindOf {
  static constexpr StatKind value =
      std::is_base_of_v<ObservableModel, T> ? StatKind::ObservableObject : StatKind::Other;
};
template <>
struct StatKindOf<std::int32_t> {
  static constexpr StatKind value = StatKind::Int;
};
template <>
struct StatKindOf<float> {
  static constexpr StatKind value = StatKind::Float;
};
template <>
struct StatKindOf<std::int64_t> {
  static constexpr StatKind value = StatKind::Long;
};
template <>
struct StatKindOf<engine::DateTime> {
  static constexpr StatKind value = StatKind::Date;
};
template <>
struct StatKindOf<bool> {
  static constexpr StatKind value = StatKind::Bool;
};
template <>
struct StatKindOf<std::string> {
  static constexpr StatKind value = StatKind::String;
};
template <class T>
struct StatKindOf<ObservableList<T>> {
  static constexpr StatKind value = StatKind::ObservableList;
};
template <class K, class V>
struct StatKindOf<ObservableDict<K, V>> {
  static constexpr StatKind value = StatKind::ObservableDict;
};

class StatType {
 public:
  template <class T>
  [[nodiscard]] static StatType Of() {
    // One name per type for the whole run: comparing and passing a StatType never allocates.
    static const std::string name = StatTypeName<T>::Get();
    return StatType(typeid(T), name, StatKindOf<T>::value);
  }

  [[nodiscard]] const std::string& Name() const { return *name_; }
  [[nodiscard]] StatKind Kind() const { return kind_; }
  // Int, float and long stats have bounds that GetMin/GetMax serve.
  [[nodiscard]] bool IsNumeric() const {
    return kind_ == StatKind::Int || kind_ == StatKind::Float || kind_ == StatKind::Long;
  }

  friend bool operator==(const StatType& a, const StatType& b) { return a.id_ == b.id_; }

 private:
  StatType(const std::type_info& id, const std::string& name, StatKind kind) : id_(id), name_(&name), kind_(kind) {}

  std::type_index id_;
  const std::string* name_;
  StatKind kind_;
};

}  // namespace ZanStats
