// The player's values through PlayerData and the statistics store: the first run, loading from
// and saving to the preference store, change detection, the save routine's real-time schedule,
// damaged stored values, and the errors of a wrong key, type or call order.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "game/custom_stat_exception.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "game/stat_keys.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"
#include "tests/game/stats_fixture.h"

namespace stats_test {
namespace {

using ZanStats::PlayerStats;

// Upper bound expected for both int stats, and the coin amount the restart case stores, so the
// largest value has to survive the trip through the file as well.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

class PlayerDataTest : public StatsFixture {
 protected:
  PlayerData& player() { return PlayerData::Instance(); }
  // Called by each case itself, not by the fixture, so that a case can first store values,
  // subscribe or start recording writes; what the load does depends on what is in the preferences
  // by then.
  void Initialize() { PlayerStats::Initialize(PlayerData::Stats()); }

  // Keys written to the preference store from now on.
  std::vector<std::string>& RecordWrites() {
    // The observer captures this, and the returned reference is to a member, so both are good only
    // while the fixture lives. A second call installs the observer again but keeps the keys
    // already recorded; a caller that wants a fresh list clears it.
    prefs().SetWriteObserverForTesting([this](std::string_view key) { writes_.emplace_back(key); });
    return writes_;
  }

 private:
  std::vector<std::string> writes_;
};

TEST_F(PlayerDataTest, TheFirstRunWritesEveryDefaultAtOnce) {
  Initialize();  // no frame has run: the writes happen inside the call
  ASSERT_TRUE(prefs().HasKey("CurrencyAmount"));
  ASSERT_TRUE(prefs().HasKey("PlayerLevel"));
  ASSERT_TRUE(prefs().HasKey("FirstLevelCompleted"));
  ASSERT_TRUE(prefs().HasKey("Vibration"));
  // The fallback -1 is none of the defaults, so a key that is absent cannot pass for a stored 0.
  EXPECT_EQ(prefs().GetInt("CurrencyAmount", -1), 0);
  EXPECT_EQ(prefs().GetInt("PlayerLevel", -1), 1);
  EXPECT_EQ(prefs().GetInt("FirstLevelCompleted", -1), 0);
  EXPECT_EQ(prefs().GetInt("Vibration", -1), 1);

  EXPECT_EQ(player().CurrencyAmount(), 0);
  EXPECT_EQ(player().PlayerLevel(), 1);
  EXPECT_FALSE(player().FirstLevelCompleted());
  EXPECT_TRUE(player().Vibration());
  for (const auto& [key, stat] : PlayerData::Stats()) EXPECT_FALSE(stat->IsDirty()) << key;
  EXPECT_TRUE(PlayerData::TmpStats().empty());
}

TEST_F(PlayerDataTest, TheTableDeclaresTheValuesInOrderWithTheirBounds) {
  Initialize();
  std::vector<std::string> keys;
  for (const auto& [key, stat] : PlayerData::Stats()) keys.push_back(key);
  // The order is part of the contract: saving walks the table, so the expected write order and log
  // lines in the cases below follow from it.
  EXPECT_EQ(keys, (std::vector<std::string>{StatKeys::CurrencyAmount, StatKeys::PlayerLevel,
                                            StatKeys::FirstLevelCompleted, StatKeys::Vibration}));
  EXPECT_EQ(PlayerStats::GetMin<int>(StatKeys::CurrencyAmount), 0);
  EXPECT_EQ(PlayerStats::GetMax<int>(StatKeys::CurrencyAmount), kIntMax);
  EXPECT_EQ(PlayerStats::GetMin<int>(StatKeys::PlayerLevel), 1);
  EXPECT_EQ(PlayerStats::GetMax<int>(StatKeys::PlayerLevel), kIntMax);
  EXPECT_TRUE(PlayerStats::HasStat(StatKeys::Vibration));
  EXPECT_FALSE(PlayerStats::HasStat("IsVip"));
}

TEST_F(PlayerDataTest, ValuesBelowTheMinimumAreClampedAndTheCurrentValueChangesNothing) {
  Initialize();
  // Fetched after Initialize(), because loading a stored value puts a new stat in the table and a
  // listener on the earlier one would hear nothing.
  ZanStats::BaseStat& coins = PlayerData::Stats().at(StatKeys::CurrencyAmount);
  int changes = 0;
  coins.Changed.Subscribe([&] { ++changes; });

  player().SetCurrencyAmount(-5);  // clamped to 0, which it already is
  EXPECT_EQ(player().CurrencyAmount(), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(coins.IsDirty());

  player().SetCurrencyAmount(10);
  // Puts 10 in the store, so the 0 read back further down can only come from the second save.
  PlayerStats::SaveDirtyStats();
  player().SetCurrencyAmount(-5);
  EXPECT_EQ(player().CurrencyAmount(), 0);
  // Two changes, 0 to 10 and 10 to 0. The first call, clamped from -5 to the 0 already held, is
  // not counted.
  EXPECT_EQ(changes, 2);
  PlayerStats::SaveDirtyStats();
  EXPECT_EQ(prefs().GetInt("CurrencyAmount", -1), 0);

  player().SetPlayerLevel(-3);
  EXPECT_EQ(player().PlayerLevel(), 1);
}

TEST_F(PlayerDataTest, AChangeReachesTheStoreWithinFifteenRealSecondsWhilePaused) {
  Initialize();
  // Set before any frame runs, so the first pass has a change to write; that pass also starts the
  // interval measured below.
  player().SetPlayerLevel(3);
  RunFrames(1);  // the routine's first pass: a keyed routine takes its first step a frame after the start
  EXPECT_EQ(prefs().GetInt("PlayerLevel", -1), 3);
  ZanStats::BaseStat& level = PlayerData::Stats().at(StatKeys::PlayerLevel);
  int changes = 0;
  level.Changed.Subscribe([&] { ++changes; });

  SetTimeScale(0.0);  // the save routine counts real time
  player().SetPlayerLevel(4);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(level.IsDirty());
  EXPECT_EQ(prefs().GetInt("PlayerLevel", -1), 3);  // memory only so far

  // The two waits bracket the interval: 14.5 s after the first pass the store still holds 3, and
  // at 15.5 s the second pass has written 4.
  RunSeconds(14.5);
  EXPECT_EQ(prefs().GetInt("PlayerLevel", -1), 3);
  RunSeconds(1.0);
  EXPECT_EQ(prefs().GetInt("PlayerLevel", -1), 4);
  EXPECT_FALSE(level.IsDirty());

  // And again on the next pass: the routine never ends.
  player().SetPlayerLevel(5);
  // About half a second of the new interval has already gone, so 15.5 s more is sure to reach the
  // third pass.
  RunSeconds(15.5);
  EXPECT_EQ(prefs().GetInt("PlayerLevel", -1), 5);
}

TEST_F(PlayerDataTest, SaveDirtyStatsWritesOnlyTheChangedValuesAtOnce) {
  Initialize();
  std::vector<std::string>& writes = RecordWrites();
  // Vibration is set first although it comes last in the table, so the expected list tells table
  // order from the order of the calls.
  player().SetVibration(false);
  player().SetCurrencyAmount(25);
  (void)player().PlayerLevel();  // reads never write
  PlayerStats::SaveDirtyStats();
  EXPECT_EQ(writes, (std::vector<std::string>{"CurrencyAmount", "Vibration"}));  // table order
  EXPECT_EQ(prefs().GetInt("CurrencyAmount", -1), 25);
  EXPECT_EQ(prefs().GetInt("Vibration", -1), 0);

  // The save above cleared the dirty flags, so neither a second save nor a pass of the routine,
  // which falls within the 16 s, has anything to write.
  writes.clear();
  PlayerStats::SaveDirtyStats();
  RunSeconds(16.0);
  EXPECT_TRUE(writes.empty());
}

TEST_F(PlayerDataTest, StoredValuesAreLoadedAsStoredAndClean) {
  prefs().SetInt("CurrencyAmount", 7);
  prefs().SetInt("PlayerLevel", 0);  // below the minimum, from an older version
  prefs().SetInt("FirstLevelCompleted", 1);
  prefs().SetInt("Vibration", 0);
  // Recording starts after the values are stored, otherwise these four writes would be in the list
  // that must stay empty.
  std::vector<std::string>& writes = RecordWrites();
  Initialize();
  RunSeconds(16.0);
  EXPECT_TRUE(writes.empty());

  EXPECT_EQ(player().CurrencyAmount(), 7);
  EXPECT_EQ(player().PlayerLevel(), 0);
  EXPECT_TRUE(player().FirstLevelCompleted());
  EXPECT_FALSE(player().Vibration());
  for (const auto& [key, stat] : PlayerData::Stats()) EXPECT_FALSE(stat->IsDirty()) << key;
  // The bounds stay with the key: the next set clamps.
  player().SetPlayerLevel(-2);
  // Bounds act on a set and not on a load: the stored 0 was kept as it was, while setting -2 gives
  // the minimum 1.
  EXPECT_EQ(player().PlayerLevel(), 1);
}

TEST_F(PlayerDataTest, ValuesSurviveARestart) {
  Initialize();
  player().SetCurrencyAmount(kIntMax);
  player().SetPlayerLevel(12);
  player().SetFirstLevelCompleted(true);
  player().SetVibration(false);
  // Needed before the restart: the setters change memory only, and without this the next load
  // would find the defaults that Initialize() wrote.
  PlayerStats::SaveDirtyStats();

  Restart();
  Initialize();
  EXPECT_EQ(player().CurrencyAmount(), kIntMax);
  EXPECT_EQ(player().PlayerLevel(), 12);
  EXPECT_TRUE(player().FirstLevelCompleted());
  EXPECT_FALSE(player().Vibration());
}

TEST_F(PlayerDataTest, LoadingReplacesTheStatSoListenersFetchItAfterInitialize) {
  // A stored value is what makes the load replace the stat; the early listener stays with the
  // default one. Setting 8 is a real change from the loaded 7, so the late listener hears it once.
  prefs().SetInt("CurrencyAmount", 7);
  int early = 0;
  PlayerData::Stats().at(StatKeys::CurrencyAmount).Changed.Subscribe([&] { ++early; });
  Initialize();
  int late = 0;
  PlayerData::Stats().at(StatKeys::CurrencyAmount).Changed.Subscribe([&] { ++late; });
  player().SetCurrencyAmount(8);
  EXPECT_EQ(early, 0);
  EXPECT_EQ(late, 1);
}

TEST_F(PlayerDataTest, ADamagedStoredValueKeepsTheDefaultAndTheOtherKeysLoad) {
  struct Case {
    const char* key;
    std::function<void(engine::PrefsStore&)> store;
    // The stat's own type as the error names it, not the kind that was stored: the text "12" and
    // the float 3.0 are both reported as a wrong "int".
    const char* type;
  };
  // No conversion is attempted, even where one looks obvious: the text "12" is not read as 12, nor
  // "false" as a bool. For a bool the stored int must be 0 or 1, so 2 counts as damaged.
  const Case cases[] = {
      {"CurrencyAmount", [](auto& s) { s.SetString("CurrencyAmount", "12"); }, "int"},
      {"CurrencyAmount", [](auto& s) { s.SetFloat("CurrencyAmount", 3.0f); }, "int"},
      {"FirstLevelCompleted", [](auto& s) { s.SetInt("FirstLevelCompleted", 2); }, "bool"},
      {"Vibration", [](auto& s) { s.SetString("Vibration", "false"); }, "bool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.type);
    Restart();
    // Restart() forgets memory but reopens the same file, so the previous case's values have to be
    // deleted here.
    prefs().DeleteAll();
    c.store(prefs());
    prefs().SetInt("PlayerLevel", 6);
    log().Clear();
    std::vector<std::string>& writes = RecordWrites();
    // The list still holds the keys of the previous case, since RecordWrites() does not empty it.
    writes.clear();

    ASSERT_NO_THROW(Initialize());
    const std::string line = std::string("[PlayerStats] : Wrong Type ") + c.type +
                             " in default player data dictionary (key \"" + c.key + "\": ";
    const std::vector<std::string> errors = log().Messages(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Only the start of the message is compared; what follows the key is left open.
    EXPECT_EQ(errors[0].rfind(line, 0), 0u) << errors[0];
    EXPECT_EQ(player().PlayerLevel(), 6);  // the keys after it still load
    EXPECT_FALSE(PlayerData::Stats().at(c.key).IsDirty());

    // The damaged value stays until the stat really changes, then the stat's own kind replaces it.
    const std::string before = prefs().GetString(c.key, "?") + "/" + std::to_string(prefs().GetInt(c.key, -9)) + "/" +
                               std::to_string(prefs().GetFloat(c.key, -9.0f));
    PlayerStats::SaveDirtyStats();
    RunSeconds(16.0);
    // The list is not empty: Initialize() writes defaults for the keys that were absent. Only the
    // damaged key must not be among them.
    for (const std::string& key : writes) EXPECT_NE(key, c.key);
    // Read through all three getters, so that a change of the stored kind shows as well as a
    // change of value.
    EXPECT_EQ(prefs().GetString(c.key, "?") + "/" + std::to_string(prefs().GetInt(c.key, -9)) + "/" +
                  std::to_string(prefs().GetFloat(c.key, -9.0f)),
              before);
  }
  // The damaged coins keep their default 0; a change replaces the stored text with an int.
  Restart();
  prefs().DeleteAll();
  prefs().SetString("CurrencyAmount", "12");
  Initialize();
  EXPECT_EQ(player().CurrencyAmount(), 0);
  player().SetCurrencyAmount(3);
  PlayerStats::SaveDirtyStats();
  EXPECT_EQ(prefs().GetInt("CurrencyAmount", -1), 3);

  Restart();
  // The load before this one logged an error for the text value; cleared so that the check below
  // sees only the load of the repaired int.
  log().Clear();
  Initialize();
  EXPECT_EQ(player().CurrencyAmount(), 3);
  EXPECT_TRUE(log().Messages(engine::LogType::Error).empty());
}

TEST_F(PlayerDataTest, TheStoreWritesItsLinesWithTheirTexts) {
  // Has to come before Initialize(), which already writes the first five of the expected lines.
  ShowStatLogs();
  prefs().SetInt("PlayerLevel", 9);
  Initialize();
  player().SetCurrencyAmount(40);
  PlayerStats::SaveDirtyStats();
  // A stored key gives two lines, Populating and Loaded, and an absent one a single Saved line for
  // its default, in table order. The last two come from SaveDirtyStats().
  const std::vector<std::string> expected = {
      "[DEBUG] [PlayerStats] : Value 0 with Key CurrencyAmount Saved",
      "[DEBUG] [PlayerStats] : Populating PlayerLevel",
      "[DEBUG] [PlayerStats] : Value 9 with Key PlayerLevel Loaded",
      "[DEBUG] [PlayerStats] : Value false with Key FirstLevelCompleted Saved",
      "[DEBUG] [PlayerStats] : Value true with Key Vibration Saved",
      "[DEBUG] [PlayerStats] : Value 40 with Key CurrencyAmount Saved",
      "[DEBUG] [PlayerStats] [SaveTimerCoroutine]:  CurrencyAmount stat saved as int",
  };
  // The debug lines arrive in the log as warnings, and the whole list is compared, so an extra
  // warning fails the case too.
  EXPECT_EQ(log().Messages(engine::LogType::Warning), expected);
}

TEST_F(PlayerDataTest, WrongKeysTypesAndOrderAreErrors) {
  // Before Initialize() the store knows no keys: asking and saving are harmless, but reading a
  // value throws.
  EXPECT_FALSE(PlayerStats::HasStat(StatKeys::CurrencyAmount));
  EXPECT_NO_THROW(PlayerStats::SaveDirtyStats());
  EXPECT_THROW((void)player().CurrencyAmount(), std::logic_error);

  Initialize();
  EXPECT_THROW((void)PlayerStats::Get<int>("Coins"), std::out_of_range);
  EXPECT_THROW(PlayerStats::Set<int>("Coins", 1), std::out_of_range);
  // The type asked for must be the stat's own. Float for an int and int for a bool are refused,
  // although the language would convert both.
  EXPECT_THROW((void)PlayerStats::Get<float>(StatKeys::CurrencyAmount), ZanStats::InvalidCastException);
  EXPECT_THROW(PlayerStats::Set<int>(StatKeys::Vibration, 1), ZanStats::InvalidCastException);
  // Caught by hand because the text is checked too, which EXPECT_THROW cannot do. A bool stat has
  // no bounds to ask for.
  try {
    (void)PlayerStats::GetMin<bool>(StatKeys::Vibration);
    ADD_FAILURE() << "no exception";
  } catch (const ZanStats::CustomStatException& error) {
    EXPECT_EQ(std::string(error.what()), "Given Type: bool is NOT numerical");
  }
}

TEST_F(PlayerDataTest, ResetForTestingStopsTheRoutineSoTheNextInitializeStartsItsOwn) {
  Initialize();
  ASSERT_EQ(TovanCoroutine::CoroutineController::Coroutines().size(), 1u);
  PlayerStats::ResetForTesting();
  // A routine left behind would run beside the one the next Initialize() starts; the count of one
  // further down rules that out.
  EXPECT_TRUE(TovanCoroutine::CoroutineController::Coroutines().empty());
  EXPECT_FALSE(PlayerStats::HasStat(StatKeys::CurrencyAmount));

  PlayerData::ResetForTesting();
  Initialize();
  ASSERT_EQ(TovanCoroutine::CoroutineController::Coroutines().size(), 1u);
  player().SetCurrencyAmount(5);
  // Long enough for the first pass, a frame after the start, and for a full interval after it, so
  // the write shows that the new routine really runs.
  RunSeconds(15.5);
  EXPECT_EQ(prefs().GetInt("CurrencyAmount", -1), 5);
}

}  // namespace
}  // namespace stats_test
