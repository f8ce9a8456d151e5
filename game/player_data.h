#pragma once
// PlayerData: the game's persisted player values, declared once with their types, bounds and
// defaults in Stats(), the table the statistics store works on; each accessor is a thin call
// into the store with its key.
//
//   ZanStats::PlayerStats::Initialize(PlayerData::Stats());   // once, at start-up
//   PlayerData::Instance().SetCurrencyAmount(PlayerData::Instance().CurrencyAmount() + 10);
//   PlayerData::Stats().at(StatKeys::CurrencyAmount).Changed.Subscribe(...);   // after Initialize

#include "game/stat_table.h"

class PlayerData {
 public:
  [[nodiscard]] static PlayerData& Instance();

  // CurrencyAmount (int 0..2147483647, 0), PlayerLevel (int 1..2147483647, 1),
  // FirstLevelCompleted (bool, false), Vibration (bool, true), in that order.
  [[nodiscard]] static ZanStats::StatTable& Stats();
  // Empty; kept for values that must not persist.
  [[nodiscard]] static ZanStats::StatTable& TmpStats();

  [[nodiscard]] int CurrencyAmount() const;
  void SetCurrencyAmount(int value);
  [[nodiscard]] int PlayerLevel() const;
  void SetPlayerLevel(int value);
  [[nodiscard]] bool FirstLevelCompleted() const;
  void SetFirstLevelCompleted(bool value);
  [[nodiscard]] bool Vibration() const;
  void SetVibration(bool value);

  // Refills Stats() with fresh stats at their defaults and empties TmpStats(). The store keeps a
  // reference to the table, so call ZanStats::PlayerStats::ResetForTesting() first.
  static void ResetForTesting();

 private:
  PlayerData() = default;
};
