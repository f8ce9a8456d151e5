#pragma once
// NumericStat<T>: a number with bounds; IntStat, FloatStat and LongStat. A set clamps into
// [Min, Max] and changes the stat only when the clamped value differs from Current. A value
// given to the constructor (a loaded one) is kept as given, even outside the bounds: the next
// set clamps it.

#include <any>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "game/base_stat.h"

namespace ZanStats {

template <class T>
class NumericStat : public BaseStat {
  static_assert(std::is_arithmetic_v<T>);

 public:
  // Starts at its minimum.
  NumericStat(T min, T max) : NumericStat(min, max, min) {}
  NumericStat(T min, T max, T current) : Min(min), Max(max), Current(current) {}

  T Min;
  T Max;
  T Current;

  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<T>(); }

 protected:
  [[nodiscard]] std::any GetValue() const override { return Current; }
  bool SetValue(std::any value) override {
    T v = std::any_cast<T>(value);
    if constexpr (std::is_floating_point_v<T>) {
      // Not a number has no place between the bounds, and the store could not keep it.
      if (std::isnan(v)) return false;
    }
    if (v < Min) v = Min;
    if (v > Max) v = Max;
    if (v == Current) return false;
    Current = v;
    SetIsDirty(true);
    return true;
  }
  [[nodiscard]] std::any GetMinValue() const override { return Min; }
  [[nodiscard]] std::any GetMaxValue() const override { return Max; }
};

using IntStat = NumericStat<std::int32_t>;
using FloatStat = NumericStat<float>;
using LongStat = NumericStat<std::int64_t>;

}  // namespace ZanStats
