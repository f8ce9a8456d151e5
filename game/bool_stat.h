#pragma once
// BoolStat: a flag; a set changes it (and marks it dirty) only when the value differs.

#include <any>

#include "game/base_stat.h"

namespace ZanStats {

class BoolStat : public BaseStat {
 public:
  explicit BoolStat(bool current = false) : Current(current) {}

  bool Current;

  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<bool>(); }

 protected:
  [[nodiscard]] std::any GetValue() const override { return Current; }
  bool SetValue(std::any value) override {
    const bool v = std::any_cast<bool>(value);
    if (v == Current) return false;
    Current = v;
    SetIsDirty(true);
    return true;
  }
};

}  // namespace ZanStats
