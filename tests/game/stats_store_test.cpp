// The statistics store with tables of every stat type: exact round trips through the preference
// file, the JSON-backed stats rebuilt in place, damaged stored text, and a stat type the store
// cannot keep.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/bool_stat.h"
#include "game/custom_stat_exception.h"
#include "game/date_stat.h"
#include "game/dict_stat.h"
#include "game/list_stat.h"
#include "game/numeric_stat.h"
#include "game/player_stats.h"
#include "game/stat_keys.h"
#include "game/stat_table.h"
#include "game/string_stat.h"
#include "platform/core/date_time.h"
#include "platform/core/log.h"
#include "tests/game/stats_fixture.h"

namespace stats_test {
namespace {

using engine::DateTime;
using namespace ZanStats;

// The two ends of the 64-bit range bound the "long" stat, so no value a test stores is clamped on
// the way in. kLongMax also checks precision: a double cannot hold it, so a detour through
// floating point would come back as a different number.
constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();

// One of each kind, with the widest bounds, in a table the test owns.
void FillTable(StatTable& table) {
  // Add refuses a key that is already present, so without this a second call would leave the old
  // stats and their values in place, and a reload would appear to work without reading the
  // preferences.
  table.Clear();
  table.Add("long", std::make_shared<LongStat>(kLongMin, kLongMax, 0));
  table.Add("date", std::make_shared<DateStat>());
  table.Add("float", std::make_shared<FloatStat>(-std::numeric_limits<float>::max(),
                                                 std::numeric_limits<float>::max(), 0.0f));
  table.Add("text", std::make_shared<StringStat>());
  table.Add("flag", std::make_shared<BoolStat>());
  table.Add("list", std::make_shared<ListStat<int>>());
  table.Add("dict", std::make_shared<DictStat<std::string, std::int64_t>>());
}

// Each key in the table is also the key of the stored preference, which is why the tests can plant
// or read raw text under the same names.
class StatsStoreTest : public StatsFixture {
 protected:
  StatsStoreTest() { FillTable(table); }
  // The body runs before the members are destroyed, so PlayerStats is reset while the table still
  // exists.
  ~StatsStoreTest() override { PlayerStats::ResetForTesting(); }

  // Saves, forgets, and loads the table again from the file.
  void SaveAndReload() {
    // Saving has to come first, because what is not in the preferences is lost by the next two
    // steps. The refilled table holds new stats at their defaults, so a value that matches
    // afterwards can have come from the store alone.
    PlayerStats::SaveDirtyStats();
    Restart();
    FillTable(table);
    PlayerStats::Initialize(table);
  }

  StatTable table;
};

TEST_F(StatsStoreTest, EveryValueReadsBackExactlyAfterARestart) {
  const DateTime someDate = DateTime::FromTicks(637'000'000'123'456'789);
  struct Case {
    std::int64_t longValue;
    DateTime date;
    float floatValue;
    std::string text;
    bool flag;
  };
  // Rows aim at values that inexact storage would alter. 2^53 + 1 is 9007199254740993, which a
  // double rounds to ...992. The literal 16777217.0f is already 16777216 as a float, and that is
  // the value expected back. The texts "[1,2]" and "0" look like a list and a number but must
  // return as plain strings.
  const Case cases[] = {
      {kLongMin, DateTime::MinValue(), -std::numeric_limits<float>::max(), "", true},
      {kLongMax, DateTime::MaxValue(), std::numeric_limits<float>::denorm_min(), "zw\xC3\xB6lf \"quoted\"\n", false},
      {-1, someDate, 0.1f, "[1,2]", true},
      {(std::int64_t{1} << 53) + 1, DateTime::FromTicks(1), 16777217.0f, "0", false},
  };
  // Called once, since SaveAndReload initializes again for later rounds. Each row therefore starts
  // from the values of the row before; flag alternates from its default false, so every round
  // really changes it.
  PlayerStats::Initialize(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longValue);
    PlayerStats::Set<std::int64_t>("long", c.longValue);
    PlayerStats::Set<DateTime>("date", c.date);
    PlayerStats::Set<float>("float", c.floatValue);
    PlayerStats::Set<std::string>("text", c.text);
    PlayerStats::Set<bool>("flag", c.flag);
    SaveAndReload();
    EXPECT_EQ(PlayerStats::Get<std::int64_t>("long"), c.longValue);
    EXPECT_EQ(PlayerStats::Get<DateTime>("date").Ticks(), c.date.Ticks());
    EXPECT_EQ(PlayerStats::Get<float>("float"), c.floatValue);
    EXPECT_EQ(PlayerStats::Get<std::string>("text"), c.text);
    EXPECT_EQ(PlayerStats::Get<bool>("flag"), c.flag);
    // A load must leave stats clean, or the next save would write back what was just read.
    for (const auto& [key, stat] : table) EXPECT_FALSE(stat->IsDirty()) << key;
  }
}

// Bounds belong to the declared table and are not stored. 50 is saved under the widest bounds,
// then read into a stat declared 0 to 10: loading keeps 50, and clamping waits for the next Set,
// which turns 60 into 10.
TEST_F(StatsStoreTest, LoadsKeepTheDeclaredBounds) {
  PlayerStats::Initialize(table);
  PlayerStats::Set<std::int64_t>("long", 50);
  PlayerStats::SaveDirtyStats();
  Restart();
  const DateTime low = *DateTime::TryMake(2000, 1, 1);
  const DateTime high = *DateTime::TryMake(2001, 1, 1);
  table.Clear();
  table.Add("long", std::make_shared<LongStat>(0, 10, 0));
  table.Add("date", std::make_shared<DateStat>(low.Ticks(), high.Ticks(), low));
  PlayerStats::Initialize(table);
  EXPECT_EQ(PlayerStats::Get<std::int64_t>("long"), 50);  // as stored
  EXPECT_EQ(PlayerStats::GetMax<std::int64_t>("long"), 10);
  PlayerStats::Set<std::int64_t>("long", 60);
  EXPECT_EQ(PlayerStats::Get<std::int64_t>("long"), 10);
  PlayerStats::Set<DateTime>("date", DateTime::MaxValue());
  EXPECT_EQ(PlayerStats::Get<DateTime>("date"), high);
}

TEST_F(StatsStoreTest, LongAndDateLinesUseTheirOwnTextsAndTheGeneralDateForm) {
  prefs().SetString("long", "-5");
  // The date is stored as its tick count in decimal, while the log lines below show it as
  // month/day/year and time.
  prefs().SetString("date", std::to_string(DateTime::TryMake(2026, 3, 7, 14, 5, 9)->Ticks()));
  prefs().SetString("list", "[1]");
  // Switched on before Initialize, because the "Loaded" lines are written during the load.
  ShowStatLogs();
  PlayerStats::Initialize(table);
  PlayerStats::Set<DateTime>("date", *DateTime::TryMake(2027, 12, 31, 23, 59, 58));
  PlayerStats::Set<float>("float", 0.1f);
  PlayerStats::SaveDirtyStats();
  const std::vector<std::string> lines = log().Messages(engine::LogType::Warning);
  // Whole lines are compared, so capitals count: long and date load with "key", while the list and
  // the saves say "Key".
  for (const char* line : {
           "[DEBUG] [PlayerStats] : Value -5 with key long Loaded",
           "[DEBUG] [PlayerStats] : Value 03/07/2026 14:05:09 with key date Loaded",
           "[DEBUG] [PlayerStats] : Value [1] with Key list Loaded",
           "[DEBUG] [PlayerStats] : Value 12/31/2027 23:59:58 with Key date Saved",
           "[DEBUG] [PlayerStats] [SaveTimerCoroutine]:  date stat saved as engine::DateTime",
           "[DEBUG] [PlayerStats] : Value 0.1 with Key float Saved",
       }) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
  }
}

TEST_F(StatsStoreTest, JsonStatsAreRebuiltInPlaceAndWriteTheirText) {
  PlayerStats::Initialize(table);
  // Initialize has already written the default text for an absent key; the fallback "?" would show
  // that nothing was stored.
  EXPECT_EQ(prefs().GetString("list", "?"), "[]");
  EXPECT_EQ(prefs().GetString("dict", "?"), "{}");
  // The cast gives the live list inside the stat, so changes made through it mark the stat dirty
  // for the save below. A stat of another type would throw std::bad_cast here.
  auto& list = dynamic_cast<ListStat<int>&>(table.at("list"));
  list.List().Add(4);
  list.List().Add(2);
  dynamic_cast<DictStat<std::string, std::int64_t>&>(table.at("dict")).Dict().Set("best", kLongMax);
  PlayerStats::SaveDirtyStats();
  EXPECT_EQ(prefs().GetString("list", "?"), "[4,2]");
  EXPECT_EQ(prefs().GetString("dict", "?"), R"({"best":9223372036854775807})");

  Restart();
  FillTable(table);
  // Taken before the load so that the comparison can show that pointers to a declared stat stay
  // valid across Initialize.
  BaseStat* declaredList = table.Find("list");
  PlayerStats::Initialize(table);
  EXPECT_EQ(table.Find("list"), declaredList);  // rebuilt, not replaced
  EXPECT_EQ(PlayerStats::Get<ObservableList<int>>("list"), (ObservableList<int>{4, 2}));
  using Dict = DictStat<std::string, std::int64_t>;
  EXPECT_EQ(dynamic_cast<Dict&>(table.at("dict")).Dict().at("best"), kLongMax);
  EXPECT_FALSE(table.at("list").IsDirty());
}

TEST_F(StatsStoreTest, DamagedStoredTextKeepsTheDefault) {
  struct Case {
    const char* key;
    std::string stored;  // written as a string
    const char* type;
  };
  // Some texts are malformed and others are sound but do not fit: 99999999999999999999 is above
  // the 64-bit maximum of about 9.22e18, {"a":1} is JSON but no list, and a dictionary with text
  // keys needs an object, not [1,2].
  const Case cases[] = {
      {"long", "12abc", "std::int64_t"},
      {"long", "99999999999999999999", "std::int64_t"},
      {"long", "", "std::int64_t"},
      {"date", "-1", "engine::DateTime"},
      {"date", "3155378976000000000", "engine::DateTime"},  // a tick past the calendar
      {"list", "[1,", "ZanStats::ObservableList<int>"},
      {"list", R"({"a":1})", "ZanStats::ObservableList<int>"},
      {"dict", "[1,2]", "ZanStats::ObservableDict<std::string, std::int64_t>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
    Restart();
    // Preferences outlive a Restart, so the previous row's damage has to be removed by hand.
    prefs().DeleteAll();
    prefs().SetString(c.key, c.stored);
    prefs().SetString("text", "kept");
    FillTable(table);
    // Cleared just before the load, so the single error counted below belongs to this row.
    log().Clear();
    ASSERT_NO_THROW(PlayerStats::Initialize(table));
    const std::vector<std::string> errors = log().Messages(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches at the start alone, making this a prefix check; the reason
    // after the key is left open.
    EXPECT_EQ(errors[0].rfind(std::string("[PlayerStats] : Wrong Type ") + c.type +
                                  " in default player data dictionary (key \"" + c.key + "\": ",
                              0),
              0u)
        << errors[0];
    EXPECT_EQ(PlayerStats::Get<std::string>("text"), "kept");
    // The default lives in memory without being dirty, so the save that follows skips the key and
    // the damaged text stays in the preferences unchanged.
    EXPECT_FALSE(table.at(c.key).IsDirty());
    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(prefs().GetString(c.key, "?"), c.stored);
  }
  // A stored int where the long stat keeps decimal text is damage of the same kind.
  Restart();
  prefs().DeleteAll();
  prefs().SetInt("long", 5);
  FillTable(table);
  log().Clear();
  PlayerStats::Initialize(table);
  // The default 0, not the stored 5: the int is not converted.
  EXPECT_EQ(PlayerStats::Get<std::int64_t>("long"), 0);
  EXPECT_EQ(log().Messages(engine::LogType::Error).size(), 1u);
}

// A stat of a type the store has no way to keep: the table is wrong, not the data.
struct Opaque {};
class OpaqueStat : public BaseStat {
 public:
  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<Opaque>(); }

 protected:
  [[nodiscard]] std::any GetValue() const override { return Opaque{}; }
};

// Bad data is logged and loading goes on, but a stat type without a storage form throws out of
// Initialize.
TEST_F(StatsStoreTest, AStatTypeTheStoreCannotKeepStopsInitialize) {
  table.Clear();
  table.Add("opaque", std::make_shared<OpaqueStat>());
  try {
    PlayerStats::Initialize(table);
    ADD_FAILURE() << "no exception";
  } catch (const InvalidCastException& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("Wrong Type ", 0), 0u) << message;
    // The search starts at the bare type name, leaving room for a namespace in front of it.
    EXPECT_NE(message.find("Opaque in default player data dictionary "), std::string::npos) << message;
  }
  EXPECT_FALSE(prefs().HasKey("opaque"));
}

}  // namespace
}  // namespace stats_test
