#pragma once
// BaseStat: one persisted player value of the statistics store. The value lives in memory; the
// stat tracks whether it differs from what was last written to the preference store (IsDirty)
// and tells listeners when it changes (Changed).
//
//   IntStat coins(0, 2147483647);
//   coins.Changed.Subscribe([] { ... });
//   coins.Set<int>(5);           // true: changed, dirty, Changed raised
//   coins.Get<int>();            // 5
//   coins.Get<float>();          // throws InvalidCastException naming int and float

#include <any>
#include <string>
#include <utility>

#include "game/custom_stat_exception.h"
#include "game/stat_type.h"
#include "platform/core/event.h"

namespace ZanStats {

class BaseStat {
 public:
  BaseStat() = default;
  BaseStat(const BaseStat&) = delete;
  BaseStat& operator=(const BaseStat&) = delete;
  virtual ~BaseStat() = default;

  // Raised whenever IsDirty is set to true.
  engine::Event<> Changed;

  [[nodiscard]] bool IsDirty() const { return _isDirty; }
  // Setting true raises Changed (also when it already was); setting false raises nothing.
  void SetIsDirty(bool value) {
    _isDirty = value;
    if (value) Changed.Invoke();
  }

  // The value as T; T must be the stat's own type.
  template <class T>
  [[nodiscard]] T Get() const {
    ValidateType(StatType::Of<T>());
    return std::any_cast<T>(GetValue());
  }
  // Stores the value when it differs from the current one (after clamping into the stat's
  // bounds, if it has any): true when it changed, which also marks the stat dirty.
  template <class T>
  bool Set(T value) {
    ValidateType(StatType::Of<T>());
    return SetValue(std::any(std::move(value)));
  }
  // The bounds of an int, float or long stat; CustomStatException for any other stat.
  template <class T>
  [[nodiscard]] T GetMin() const {
    RequireNumeric();
    ValidateType(StatType::Of<T>());
    return std::any_cast<T>(GetMinValue());
  }
  template <class T>
  [[nodiscard]] T GetMax() const {
    RequireNumeric();
    ValidateType(StatType::Of<T>());
    return std::any_cast<T>(GetMaxValue());
  }

  [[nodiscard]] virtual StatType GetStatType() const = 0;
  // Throws InvalidCastException, naming both types, when `type` is not GetStatType().
  virtual void ValidateType(const StatType& type) const;

 protected:
  // The typed slots behind Get/Set/GetMin/GetMax; the any holds exactly GetStatType().
  [[nodiscard]] virtual std::any GetValue() const = 0;
  // The base version only marks the stat dirty and reports a change.
  virtual bool SetValue(std::any value);
  [[nodiscard]] virtual std::any GetMinValue() const;
  [[nodiscard]] virtual std::any GetMaxValue() const;

 private:
  void RequireNumeric() const;

  bool _isDirty = false;
};

}  // namespace ZanStats
