/*
 * Declares the game's stats with their bounds and defaults and exposes each through a typed
 * accessor. The table is filled on the first call of Stats(). The accessors hold no values
 * themselves but go through PlayerStats, so they work only once Initialize has been given a table
 * with these keys.
 */
#include "game/player_data.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "game/bool_stat.h"
#include "game/numeric_stat.h"
#include "game/player_stats.h"
#include "game/stat_keys.h"

namespace {

using ZanStats::BoolStat;
using ZanStats::IntStat;
using ZanStats::PlayerStats;

void FillDefaults(ZanStats::StatTable& stats) {
  constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
  // Add refuses a key that is already present, so a refill without this step would keep the old
  // stats.
  stats.Clear();
  // An int stat made with bounds only starts at its minimum: 0 coins, level 1.
  stats.Add(StatKeys::CurrencyAmount, std::make_shared<IntStat>(0, kMaxInt));
  stats.Add(StatKeys::PlayerLevel, std::make_shared<IntStat>(1, kMaxInt));
  stats.Add(StatKeys::FirstLevelCompleted, std::make_shared<BoolStat>(false));
  stats.Add(StatKeys::Vibration, std::make_shared<BoolStat>(true));
}

}  // namespace

PlayerData& PlayerData::Instance() {
  static PlayerData instance;
  return instance;
}

ZanStats::StatTable& PlayerData::Stats() {
  static ZanStats::StatTable stats;
  // The comma expression lets a static initializer run FillDefaults once; later calls skip it, so
  // changed values are not put back to their defaults.
  static const bool filled = (FillDefaults(stats), true);
  (void)filled;
  return stats;
}

ZanStats::StatTable& PlayerData::TmpStats() {
  static ZanStats::StatTable stats;
  return stats;
}

int PlayerData::CurrencyAmount() const { return PlayerStats::Get<int>(StatKeys::CurrencyAmount); }
void PlayerData::SetCurrencyAmount(int value) { PlayerStats::Set<int>(StatKeys::CurrencyAmount, value); }
int PlayerData::PlayerLevel() const { return PlayerStats::Get<int>(StatKeys::PlayerLevel); }
void PlayerData::SetPlayerLevel(int value) { PlayerStats::Set<int>(StatKeys::PlayerLevel, value); }
bool PlayerData::FirstLevelCompleted() const { return PlayerStats::Get<bool>(StatKeys::FirstLevelCompleted); }
void PlayerData::SetFirstLevelCompleted(bool value) { PlayerStats::Set<bool>(StatKeys::FirstLevelCompleted, value); }
bool PlayerData::Vibration() const { return PlayerStats::Get<bool>(StatKeys::Vibration); }
void PlayerData::SetVibration(bool value) { PlayerStats::Set<bool>(StatKeys::Vibration, value); }

void PlayerData::ResetForTesting() {
  // The table object stays the same and only its entries are new, so a stat fetched earlier is no
  // longer the one in the table.
  FillDefaults(Stats());
  TmpStats().Clear();
}
