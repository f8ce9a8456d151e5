// The stat types on their own: clamping and change detection, the dirty flag and Changed, the
// type checks and their texts, the bounds of numeric stats, the JSON-backed stats, and the
// ordered table.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/bool_stat.h"
#include "game/custom_stat_exception.h"
#include "game/date_stat.h"
#include "game/dict_stat.h"
#include "game/list_stat.h"
#include "game/numeric_stat.h"
#include "game/object_stat.h"
#include "game/stat_table.h"
#include "game/string_stat.h"
#include "platform/core/date_time.h"

namespace stats_test {
namespace {

using engine::DateTime;
using namespace ZanStats;

// Counts the Changed raises of a stat.
struct ChangeCounter {
  // The handler keeps a pointer to this counter, so a counter must not be copied or moved, and its
  // stat must not raise Changed once the counter is gone. The tests keep both in one scope.
  explicit ChangeCounter(BaseStat& stat) { stat.Changed.Subscribe([this] { ++count; }); }
  int count = 0;
};

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();

// Set clamps first and then compares with the value held. Its return value, the dirty flag and the
// Changed event must agree in each row: 1000 in the range 0 to 100 changes a stat at 50, but does
// nothing to one already at 100.
TEST(StatsNumeric, SetClampsAndChangesOnlyWhenTheValueDiffers) {
  struct Case {
    std::int32_t min, max, current, value;
    std::int32_t expected;
    bool changed;
  };
  const Case cases[] = {
      {0, kIntMax, 0, -5, 0, false},              // clamped onto the current value: no change
      {0, kIntMax, 10, -5, 0, true},              // clamped to the minimum
      {1, kIntMax, 3, 4, 4, true},
      {1, kIntMax, 4, 4, 4, false},               // the same value
      {0, 100, 50, 1000, 100, true},              // clamped to the maximum
      {0, 100, 100, 1000, 100, false},
      {1, kIntMax, -7, 0, 1, true},               // loaded below the minimum: the next set clamps
      {0, kIntMax, kIntMax, kIntMax, kIntMax, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.min << "," << c.max << "] " << c.current << " <- " << c.value);
    // The three-argument constructor takes the starting value unclamped, which is what lets a row
    // begin at -7 under a minimum of 1.
    IntStat stat(c.min, c.max, c.current);
    ChangeCounter changes(stat);
    EXPECT_EQ(stat.Set<int>(c.value), c.changed);
    EXPECT_EQ(stat.Get<int>(), c.expected);
    EXPECT_EQ(stat.IsDirty(), c.changed);
    EXPECT_EQ(changes.count, c.changed ? 1 : 0);
  }
}

// With two arguments the stat starts at its minimum, so a minimum of 1 gives 1 and not 0.
TEST(StatsNumeric, ConstructorsStartAtTheMinimumOrKeepTheGivenValue) {
  EXPECT_EQ(IntStat(0, kIntMax).Current, 0);
  EXPECT_EQ(IntStat(1, kIntMax).Current, 1);
  // A given current value is not clamped and not dirty.
  IntStat outside(1, 10, -3);
  EXPECT_EQ(outside.Get<int>(), -3);
  EXPECT_FALSE(outside.IsDirty());
}

TEST(StatsNumeric, FloatAndLongClampAndFloatRefusesNotANumber) {
  FloatStat f(0.0f, 1.0f, 0.5f);
  EXPECT_TRUE(f.Set<float>(2.0f));
  EXPECT_EQ(f.Get<float>(), 1.0f);
  // Not-a-number compares false with both bounds and unequal to everything, so clamping and the
  // change test alone could let it in. Set refuses it and the stat stays at 1.
  EXPECT_FALSE(f.Set<float>(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(f.Get<float>(), 1.0f);

  LongStat l(kLongMin, kLongMax, 0);
  EXPECT_TRUE(l.Set<std::int64_t>(kLongMin));
  EXPECT_EQ(l.Get<std::int64_t>(), kLongMin);
  // Narrow bounds with the largest 64-bit input: the result is exactly 10, with no wrap-around.
  LongStat bounded(-10, 10, 0);
  EXPECT_TRUE(bounded.Set<std::int64_t>(kLongMax));
  EXPECT_EQ(bounded.Get<std::int64_t>(), 10);
}

TEST(StatsValues, BoolDateAndStringChangeOnlyWhenTheValueDiffers) {
  BoolStat flag(true);
  ChangeCounter flagChanges(flag);
  EXPECT_FALSE(flag.Set<bool>(true));
  EXPECT_EQ(flagChanges.count, 0);
  EXPECT_TRUE(flag.Set<bool>(false));
  EXPECT_FALSE(flag.Get<bool>());
  EXPECT_EQ(flagChanges.count, 1);

  const DateTime low = *DateTime::TryMake(2020, 1, 1);
  const DateTime high = *DateTime::TryMake(2030, 1, 1);
  // The bounds are given as ticks, the starting value as a DateTime. Starting at the lower bound
  // makes the first Set, which clamps to that same bound, count as no change.
  DateStat date(low.Ticks(), high.Ticks(), low);
  EXPECT_FALSE(date.Set<DateTime>(DateTime::MinValue()));  // clamped onto the current value
  EXPECT_TRUE(date.Set<DateTime>(DateTime::MaxValue()));
  EXPECT_EQ(date.Get<DateTime>(), high);

  StringStat text("a");
  ChangeCounter textChanges(text);
  EXPECT_FALSE(text.Set<std::string>("a"));
  EXPECT_TRUE(text.Set<std::string>("b"));
  EXPECT_EQ(text.Get<std::string>(), "b");
  EXPECT_EQ(textChanges.count, 1);
}

// Raising the flag is itself the signal: setting it on a stat that is already dirty raises Changed
// again. Lowering it is silent, so clearing a stat does not look like a new value to subscribers.
TEST(StatsValues, DirtyTrueRaisesChangedEveryTimeAndFalseNever) {
  BoolStat stat;
  ChangeCounter changes(stat);
  stat.SetIsDirty(true);
  stat.SetIsDirty(true);
  EXPECT_EQ(changes.count, 2);
  stat.SetIsDirty(false);
  EXPECT_FALSE(stat.IsDirty());
  EXPECT_EQ(changes.count, 2);
}

// The type asked for must match the held type exactly; nothing is converted, not even a 1 that
// would fit. The message puts the held type first and the requested one second.
TEST(StatsValues, AWrongTypeThrowsAnInvalidCastNamingBothTypes) {
  IntStat i(0, 10);
  FloatStat f(0.0f, 1.0f);
  LongStat l(0, 10);
  BoolStat b;
  StringStat s;
  DateStat d;
  ListStat<int> list;
  // Calls are wrapped in functions so that they run, and throw, inside the try block below and not
  // while the table is built.
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] { (void)i.Get<float>(); }, "Invalid cast: the stat holds int and was used as float"},
      {[&] { i.Set<std::int64_t>(1); }, "Invalid cast: the stat holds int and was used as std::int64_t"},
      {[&] { (void)f.Get<int>(); }, "Invalid cast: the stat holds float and was used as int"},
      {[&] { (void)l.Get<int>(); }, "Invalid cast: the stat holds std::int64_t and was used as int"},
      {[&] { b.Set<int>(1); }, "Invalid cast: the stat holds bool and was used as int"},
      {[&] { (void)s.Get<bool>(); }, "Invalid cast: the stat holds std::string and was used as bool"},
      {[&] { (void)d.Get<std::int64_t>(); },
       "Invalid cast: the stat holds engine::DateTime and was used as std::int64_t"},
      {[&] { (void)list.Get<std::string>(); },
       "Invalid cast: the stat holds ZanStats::ObservableList<int> and was used as std::string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.call();
      // Reached when the call returned normally; without it, a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const std::bad_cast& error) {
      // Caught as std::bad_cast to show that handlers for the standard type work too; the cast
      // then checks the concrete class.
      EXPECT_NE(dynamic_cast<const InvalidCastException*>(&error), nullptr);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // A refused write leaves the stat as it was.
  EXPECT_EQ(i.Get<int>(), 0);
  // The refused Set of a 64-bit 1 above was aimed at this stat, which is still 0 and clean.
  EXPECT_FALSE(i.IsDirty());
}

TEST(StatsValues, BoundsExistOnlyForNumericStats) {
  IntStat i(1, kIntMax, 3);
  FloatStat f(-1.5f, 2.5f);
  LongStat l(kLongMin, kLongMax);
  EXPECT_EQ(i.GetMin<int>(), 1);
  EXPECT_EQ(i.GetMax<int>(), kIntMax);
  EXPECT_EQ(f.GetMin<float>(), -1.5f);
  EXPECT_EQ(f.GetMax<float>(), 2.5f);
  EXPECT_EQ(l.GetMin<std::int64_t>(), kLongMin);
  EXPECT_EQ(l.GetMax<std::int64_t>(), kLongMax);
  // A numeric stat asked with the wrong type fails the type check, unlike the non-numeric stats
  // below, which fail for having no bounds.
  EXPECT_THROW((void)i.GetMin<float>(), InvalidCastException);

  BoolStat b;
  DateStat d;
  StringStat s;
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  // The second row asks a bool stat for an int maximum and still gets the "NOT numerical" message
  // naming bool: having no bounds is reported ahead of the type mismatch.
  const Case cases[] = {
      {[&] { (void)b.GetMin<bool>(); }, "Given Type: bool is NOT numerical"},
      {[&] { (void)b.GetMax<int>(); }, "Given Type: bool is NOT numerical"},
      {[&] { (void)d.GetMin<DateTime>(); }, "Given Type: engine::DateTime is NOT numerical"},
      {[&] { (void)s.GetMax<std::string>(); }, "Given Type: std::string is NOT numerical"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const CustomStatException& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(StatsJson, EveryListChangeRegeneratesTheTextAndMarksDirty) {
  ListStat<int> stat;
  EXPECT_EQ(stat.Current, "[]");
  EXPECT_FALSE(stat.IsDirty());
  ChangeCounter changes(stat);
  struct Step {
    std::function<void(ObservableList<int>&)> change;
    std::string text;
  };
  // Steps build on one another, so their order matters. SetAt(1, 4) turns [1,3,5] into [1,4,5];
  // RemoveAt takes an index, Remove a value.
  const Step steps[] = {
      {[](auto& l) { l.Add(3); }, "[3]"},
      {[](auto& l) { l.Add(5); }, "[3,5]"},
      {[](auto& l) { l.Insert(0, 1); }, "[1,3,5]"},
      {[](auto& l) { l.SetAt(1, 4); }, "[1,4,5]"},
      {[](auto& l) { l.RemoveAt(0); }, "[4,5]"},
      {[](auto& l) { l.Remove(5); }, "[4]"},
      {[](auto& l) { l.Assign({7, 8}); }, "[7,8]"},
      {[](auto& l) { l.Clear(); }, "[]"},
  };
  int expectedChanges = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    // Cleared before each step so that the dirty check speaks for this step alone. Clearing raises
    // nothing, so the count grows by one per step, even for Assign with two items.
    stat.SetIsDirty(false);
    step.change(stat.List());
    EXPECT_EQ(stat.Current, step.text);
    EXPECT_TRUE(stat.IsDirty());
    EXPECT_EQ(changes.count, ++expectedChanges);
  }
  // Removing what is not there changes nothing.
  stat.SetIsDirty(false);
  EXPECT_FALSE(stat.List().Remove(42));
  EXPECT_FALSE(stat.IsDirty());
  // The last step cleared the list, so index 0 is already out of range.
  EXPECT_THROW(stat.List().RemoveAt(0), std::out_of_range);

  // A copy read out is the list's items, not a handle on the stat.
  stat.List().Add(1);
  // Get hands out a separate list: adding 2 to it leaves the stat at [1] until Set passes the
  // whole list back.
  ObservableList<int> copy = stat.Get<ObservableList<int>>();
  copy.Add(2);
  EXPECT_EQ(stat.Current, "[1]");
  EXPECT_TRUE(stat.Set<ObservableList<int>>(copy));
  EXPECT_EQ(stat.Current, "[1,2]");
}

TEST(StatsJson, ReconstructRebuildsTheModelCleanAndKeepsItObservable) {
  ListStat<std::string> list;
  ChangeCounter listChanges(list);
  // The input has extra spaces, while Current comes out compact, because the text is written again
  // from the rebuilt model and not kept as read.
  ASSERT_TRUE(list.Reconstruct(R"([ "a", "b" ])"));
  EXPECT_EQ(list.List().Items(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list.Current, R"(["a","b"])");
  EXPECT_FALSE(list.IsDirty());
  // A rebuild is a load, not a change, so subscribers hear nothing until the Add below.
  EXPECT_EQ(listChanges.count, 0);
  list.List().Add("c");
  EXPECT_EQ(list.Current, R"(["a","b","c"])");
  EXPECT_EQ(listChanges.count, 1);

  DictStat<std::string, int> dict;
  ASSERT_TRUE(dict.Reconstruct(R"({"x":1,"y":2})"));
  EXPECT_EQ(dict.Dict().at("y"), 2);
  dict.Dict().Set("x", 5);
  EXPECT_EQ(dict.Current, R"({"x":5,"y":2})");
  EXPECT_TRUE(dict.IsDirty());
  dict.SetIsDirty(false);
  // Removing an absent key returns false and leaves the stat clean, so it causes no needless save.
  EXPECT_FALSE(dict.Dict().Remove("z"));
  EXPECT_FALSE(dict.IsDirty());
  EXPECT_TRUE(dict.Dict().Remove("x"));
  EXPECT_EQ(dict.Current, R"({"y":2})");

  // Keys that are not text: an array of pairs, read back the same way.
  DictStat<int, bool> byNumber;
  // JSON object names must be strings, so a dictionary with int keys is written as [key, value]
  // pairs instead.
  byNumber.Dict().Set(3, true);
  EXPECT_EQ(byNumber.Current, "[[3,true]]");
  DictStat<int, bool> loaded;
  ASSERT_TRUE(loaded.Reconstruct(byNumber.Current));
  EXPECT_TRUE(loaded.Dict().at(3));
}

TEST(StatsJson, TextThatIsNotTheModelIsRefusedAndChangesNothing) {
  // Balanced brackets make this well-formed JSON, 100 levels deep; it must be refused with false
  // and not end in an exception.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  for (const std::string& text : {std::string(""), std::string("{"), std::string(R"({"a":1})"),
                                  std::string(R"(["x"])"), std::string("[1,2"), deep}) {
    SCOPED_TRACE(text);
    // Starts from a non-empty list, so a refused text that cleared or partly filled the model
    // would show.
    ListStat<int> stat(ObservableList<int>{9});
    EXPECT_FALSE(stat.Reconstruct(text));
    EXPECT_EQ(stat.Current, "[9]");
    EXPECT_EQ(stat.List().Items(), std::vector<int>{9});
  }
  DictStat<std::string, int> dict;
  EXPECT_FALSE(dict.Reconstruct(R"({"a":"not a number"})"));
  // A bare number is valid JSON but no dictionary.
  EXPECT_FALSE(dict.Reconstruct("7"));
  EXPECT_EQ(dict.Current, "{}");
}

// The setters go through SetProperty, which notifies the stat when the value differs. Writing a
// field directly changes the model without a notice, leaving the stat's text and dirty flag
// behind.
struct Profile : ObservableModel {
  std::string name;
  int wins = 0;
  void SetName(std::string v) { SetProperty(name, std::move(v)); }
  void SetWins(int v) { SetProperty(wins, v); }
};
void to_json(nlohmann::json& j, const Profile& p) { j = nlohmann::json{{"name", p.name}, {"wins", p.wins}}; }
// at() throws when a member is missing, which is how an incomplete text comes to be refused. Since
// name is assigned before wins is looked up, a text without wins has already overwritten name in p
// when it throws.
void from_json(const nlohmann::json& j, Profile& p) {
  j.at("name").get_to(p.name);
  j.at("wins").get_to(p.wins);
}

TEST(StatsJson, AModelStatFollowsThePropertiesOfItsModel) {
  ObjectStat<Profile> stat;
  ChangeCounter changes(stat);
  EXPECT_EQ(stat.Current, R"({"name":"","wins":0})");
  stat.Model().SetWins(0);  // the same value: the model raises nothing
  EXPECT_EQ(changes.count, 0);
  stat.Model().SetName("Ana");
  EXPECT_EQ(stat.Current, R"({"name":"Ana","wins":0})");
  EXPECT_TRUE(stat.IsDirty());
  EXPECT_EQ(changes.count, 1);

  ObjectStat<Profile> loaded;
  ChangeCounter loadedChanges(loaded);
  ASSERT_TRUE(loaded.Reconstruct(R"({"wins": 4, "name": "Bo"})"));
  EXPECT_EQ(loaded.Model().name, "Bo");
  // The input had wins first; the text is regenerated from the model, where nlohmann's default
  // object sorts its names.
  EXPECT_EQ(loaded.Current, R"({"name":"Bo","wins":4})");
  EXPECT_FALSE(loaded.IsDirty());
  loaded.Model().SetWins(5);  // still heard after the rebuild
  EXPECT_EQ(loadedChanges.count, 1);
  // Lacks wins, so the rebuild is refused and the 5 set above remains.
  EXPECT_FALSE(loaded.Reconstruct(R"({"name":"x"})"));
  EXPECT_EQ(loaded.Model().wins, 5);
}

TEST(StatsTable, KeepsInsertionOrderAndReplacesInPlace) {
  auto first = std::make_shared<IntStat>(0, 10);
  // The keys are deliberately out of alphabetical order, so a table that sorted them would fail
  // the order check.
  StatTable table{{"zeta", first}, {"alpha", std::make_shared<BoolStat>()}, {"mid", std::make_shared<StringStat>()}};
  // Add keeps the first stat for a key, which is why alpha still reads false at the end, and it
  // refuses a null stat.
  EXPECT_FALSE(table.Add("alpha", std::make_shared<BoolStat>(true)));
  EXPECT_FALSE(table.Add("none", nullptr));
  auto replacement = std::make_shared<IntStat>(0, 10, 5);
  // Replace swaps the stat and keeps its position. For an unknown key it returns false and adds
  // nothing, so three keys remain.
  EXPECT_TRUE(table.Replace("zeta", replacement));
  EXPECT_FALSE(table.Replace("missing", replacement));

  std::vector<std::string> keys;
  for (const auto& [key, stat] : table) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
  // Comparing addresses shows that the table holds the very object passed in.
  EXPECT_EQ(&table.at("zeta"), replacement.get());
  EXPECT_FALSE(table.at("alpha").Get<bool>());
  EXPECT_EQ(table.Find("missing"), nullptr);
  // The two lookups differ on a missing key: Find returns null, while at throws an error that
  // quotes the key.
  try {
    (void)table.at("missing");
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_NE(std::string(error.what()).find("\"missing\""), std::string::npos);
  }
}

}  // namespace
}  // namespace stats_test
