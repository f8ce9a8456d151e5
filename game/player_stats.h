#pragma once
// PlayerStats: the persisted statistics store. Initialize takes the game's table of stats, loads
// each key from the preference store (or writes its declared default when the key is new) and
// starts a routine that writes the changed stats back at once and then every 15 seconds of real
// time, paused game or not; SaveDirtyStats writes them on demand (app paused or quitting).
// Reads and writes in between touch memory only.
//
//   ZanStats::PlayerStats::Initialize(PlayerData::Stats());
//   ZanStats::PlayerStats::Set<int>("CurrencyAmount", 10);
//   ZanStats::PlayerStats::SaveDirtyStats();
//
// How values sit in the preference store (which holds ints, floats and strings): int and float
// natively, string and the JSON of list, dictionary and model stats as strings, bool as the int
// 0 or 1, long and date (its ticks) as decimal text, so every value reads back exactly. A stored
// value of another kind than its stat expects (damaged, or from an older version) is logged as an
// error and skipped: the stat keeps its declared default and the stored value stays until the
// stat changes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/tov_log.h"
#include "game/stat_table.h"
#include "game/stat_type.h"
#include "platform/routine/routine.h"

namespace engine {
class PrefsStore;
}

namespace ZanStats {

class PlayerStats {
 public:
  // Seconds of real time between two passes of the save routine.
  static constexpr int kSaveWaitTime = 15;

  // Takes `stats` as the working table (kept by reference; it must outlive the store's use),
  // loads or writes every key, then starts the save routine. A stat type the store cannot keep
  // throws InvalidCastException "Wrong Type ..." (the table is wrong, not the stored data).
  static void Initialize(StatTable& stats);

  // False before Initialize.
  [[nodiscard]] static bool HasStat(std::string_view statKey);

  // An unknown key throws std::out_of_range, a wrong T InvalidCastException, a call before
  // Initialize std::logic_error.
  template <class T>
  [[nodiscard]] static T Get(std::string_view statKey) {
    return Table().at(statKey).Get<T>();
  }
  template <class T>
  static void Set(std::string_view statKey, T value) {
    (void)Table().at(statKey).Set<T>(std::move(value));
  }
  template <class T>
  [[nodiscard]] static T GetMin(std::string_view statKey) {
    return Table().at(statKey).GetMin<T>();
  }
  template <class T>
  [[nodiscard]] static T GetMax(std::string_view statKey) {
    return Table().at(statKey).GetMax<T>();
  }

  // Writes every dirty stat to the preference store, in table order, and marks it clean. Clean
  // stats are not touched. Nothing before Initialize.
  static void SaveDirtyStats();

  // Named after the class, at level Info.
  static TovanLog::TovLog& Log();

  // Stops the save routine and forgets the table: the state at process start.
  static void ResetForTesting();

 private:
  [[nodiscard]] static StatTable& Table();

  static void LoadStat(const std::string& key);
  // Writes the stat's current value under its key.
  static void SaveStat(const std::string& key, const StatType& type);
  // The value stored under the key when it is of the kind a stat of T is kept as.
  template <class T>
  [[nodiscard]] static std::optional<T> GetStoredValue(const engine::PrefsStore& store, const std::string& key);
  static void LogWrongStoredType(const std::string& key, const StatType& type);

  static engine::Routine SaveTimerCoroutine(int waitTime);

  static inline StatTable* _stats = nullptr;
};

}  // namespace ZanStats
