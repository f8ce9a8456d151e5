#pragma once
// DateStat: a date and time with bounds held as tick counts (100 ns since 0001-01-01). A set
// clamps into the bounds and changes the stat only when the date differs.

#include <any>
#include <cstdint>

#include "game/base_stat.h"
#include "platform/core/date_time.h"

namespace ZanStats {

class DateStat : public BaseStat {
 public:
  // The whole calendar as bounds.
  explicit DateStat(engine::DateTime current = engine::DateTime::MinValue())
      : DateStat(engine::DateTime::MinValue().Ticks(), engine::DateTime::MaxValue().Ticks(), current) {}
  // Kept as given, even outside the bounds; the next set clamps.
  DateStat(std::int64_t minTicks, std::int64_t maxTicks, engine::DateTime current)
      : Min(minTicks), Max(maxTicks), Current(current) {}

  std::int64_t Min;
  std::int64_t Max;
  engine::DateTime Current;

  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<engine::DateTime>(); }

 protected:
  [[nodiscard]] std::any GetValue() const override { return Current; }
  bool SetValue(std::any value) override {
    std::int64_t ticks = std::any_cast<engine::DateTime>(value).Ticks();
    if (ticks < Min) ticks = Min;
    if (ticks > Max) ticks = Max;
    const engine::DateTime v = engine::DateTime::FromTicks(ticks);
    if (v == Current) return false;
    Current = v;
    SetIsDirty(true);
    return true;
  }
};

}  // namespace ZanStats
