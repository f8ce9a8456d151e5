// SerializableDictionary: the map, its stored arrays and its JSON form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/serializable_dictionary.h"
#include "platform/core/world.h"
#include "platform/resources/template.h"
#include "platform/core/log.h"

namespace {

using TovanUtils::SerializableDictionary;
using Dict = SerializableDictionary<std::string, int>;

// Serves as a key type that JSON stores as a number, so the numeric values matter to the expected
// text further down.
enum class Environment { Production = 0, Test = 1 };

TEST(SerializableDictionary, MapOperationsKeepInsertionOrder) {
  Dict d;
  EXPECT_TRUE(d.Add("b", 2));
  EXPECT_TRUE(d.Add("a", 1));
  EXPECT_FALSE(d.Add("a", 9));  // taken: unchanged
  // Indexing with a new key appends it at the end, just as Add does, but Add refuses a key that
  // exists while indexing gives access to its value.
  d["c"] = 3;
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(d.Values(), (std::vector<int>{2, 1, 3}));
  int v = 0;
  EXPECT_TRUE(d.TryGetValue("a", v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(d.TryGetValue("zz", v));
  EXPECT_TRUE(d.Contains({"c", 3}));
  EXPECT_FALSE(d.Contains({"c", 4}));
  EXPECT_TRUE(d.Remove("b"));
  EXPECT_FALSE(d.Remove("b"));
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(d["c"], 3);  // the index survived the removal
  std::vector<std::pair<std::string, int>> out(1);
  // The second argument is the position of the first entry copied. Slot 0 is left in place, "a"
  // goes to 1 and "c" to 2, so the one-element vector has to grow to three.
  d.CopyTo(out, 1);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2], (std::pair<std::string, int>{"c", 3}));
  d.Clear();
  EXPECT_EQ(d.Count(), 0u);
  EXPECT_FALSE(d.ContainsKey("a"));
}

TEST(SerializableDictionary, StoredArraysRoundTrip) {
  Dict d;
  d["x"] = 1;
  d["y"] = 2;
  // The two arrays are optionals filled from the map by this call; reading them without it would
  // dereference whatever an earlier step left there.
  d.OnBeforeSerialize();
  EXPECT_EQ(*d.m_keys, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(*d.m_values, (std::vector<int>{1, 2}));
  Dict loaded;
  // An entry that is not in the stored arrays, to show that loading replaces the map instead of
  // merging into it.
  loaded["old"] = 0;
  loaded.m_keys = d.m_keys;
  loaded.m_values = d.m_values;
  EXPECT_TRUE(loaded.OnAfterDeserialize());
  EXPECT_EQ(loaded.Keys(), (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(loaded.m_keys.has_value());  // dropped once loaded
}

TEST(SerializableDictionary, UnusableStoredArraysLeaveTheMapAlone) {
  engine::LogCapture capture;
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> keys;
    std::optional<std::vector<int>> values;
  };
  // Entry i of one array belongs to entry i of the other, so a missing array or a difference in
  // length makes the whole pair unusable. No part of it is loaded, not even the entries that do
  // match up.
  const Case cases[] = {
      {"more keys than values", std::vector<std::string>{"a", "b"}, std::vector<int>{1}},
      {"more values than keys", std::vector<std::string>{"a"}, std::vector<int>{1, 2}},
      {"no values", std::vector<std::string>{"a"}, std::nullopt},
      {"no keys", std::nullopt, std::vector<int>{1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dict fresh;
    fresh.m_keys = c.keys;
    fresh.m_values = c.values;
    EXPECT_FALSE(fresh.OnAfterDeserialize());
    EXPECT_EQ(fresh.Count(), 0u);
    // Unlike a successful load, which empties the optionals, a refused one leaves the stored data
    // where it was.
    EXPECT_EQ(fresh.m_keys, c.keys);  // kept as loaded
    // The same arrays again on a map with content: a refusal must not clear it first.
    Dict filled;
    filled["keep"] = 7;
    filled.m_keys = c.keys;
    filled.m_values = c.values;
    filled.OnAfterDeserialize();
    EXPECT_EQ(filled.Keys(), (std::vector<std::string>{"keep"}));
  }
}

TEST(SerializableDictionary, RepeatedStoredKeyKeepsTheLaterValue) {
  engine::LogCapture capture;
  Dict d;
  // Read in order, "a" becomes 1, "b" becomes 2, then "a" becomes 3. The key keeps its first
  // position and takes its last value, and the load still succeeds with one message logged.
  d.m_keys = std::vector<std::string>{"a", "b", "a"};
  d.m_values = std::vector<int>{1, 2, 3};
  EXPECT_TRUE(d.OnAfterDeserialize());
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d["a"], 3);
  EXPECT_EQ(capture.CountContaining("occur more than once"), 1u);
}

TEST(SerializableDictionary, JsonFormIsTwoParallelArrays) {
  SerializableDictionary<Environment, std::string> d;
  // Test is inserted first although its number is higher, so the expected keys [1,0] show that the
  // arrays follow insertion order and not key order.
  d[Environment::Test] = "t";
  d[Environment::Production] = "p";
  const nlohmann::json j = d;
  EXPECT_EQ(j, nlohmann::json::parse(R"({"m_keys":[1,0],"m_values":["t","p"]})"));
  const auto back = j.get<SerializableDictionary<Environment, std::string>>();
  EXPECT_EQ(back.Keys(), (std::vector<Environment>{Environment::Test, Environment::Production}));
  EXPECT_EQ(*back.Find(Environment::Production), "p");
}

TEST(SerializableDictionary, OutsideJsonIsCheckedBeforeItReplacesTheMap) {
  engine::LogCapture capture;
  struct Case {
    const char* text;
    // Otherwise a piece of text that must occur somewhere in the reported error, which may say
    // more.
    const char* error;  // nullptr: accepted
  };
  // The two accepted rows include a pair of empty arrays, which is a valid empty dictionary and
  // clears the map. The refused rows go from text that does not parse, through a wrong outer
  // shape, to single elements that do not convert to the key or value type.
  const Case cases[] = {
      {R"({"m_keys":["a"],"m_values":[5]})", nullptr},
      {R"({"m_keys":[],"m_values":[]})", nullptr},
      {"not json", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {R"({"m_keys":["a"]})", "\"m_values\" is not an array"},
      {R"({"m_keys":"a","m_values":[1]})", "\"m_keys\" is not an array"},
      {R"({"m_keys":["a","b"],"m_values":[1]})", "\"m_keys\" and \"m_values\" differ in length"},
      {R"({"m_keys":[1],"m_values":[1]})", "wrong element types"},
      {R"({"m_keys":["a"],"m_values":["x"]})", "wrong element types"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Dict d;
    // Tells the two outcomes apart: an accepted text replaces the map, so this entry disappears,
    // while a refused one must leave it as the only entry.
    d["keep"] = 1;
    std::string error;
    const bool ok = TovanUtils::TryReadJson(c.text, d, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << error;
      EXPECT_FALSE(d.ContainsKey("keep"));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(d.Keys(), (std::vector<std::string>{"keep"}));
    }
  }
}

}  // namespace

namespace {

// A component whose dictionary is a template field. DescribeTemplate ties the JSON name "scores"
// to the member, and both reading and writing a template go through that entry.
class Table : public engine::Component {
 public:
  SerializableDictionary<std::string, int> scores;
  static void DescribeTemplate(engine::ComponentFields<Table>& f) { f.Field("scores", &Table::scores); }
};

TEST(SerializableDictionary, TemplateFieldsUseTheStoredForm) {
  engine::TemplateRegistry registry;
  registry.Component<Table>("Table");
  std::string error;
  const auto ok = engine::Template::Parse(
      R"({"root": {"components": [{"type": "Table", "scores": {"m_keys": ["a", "b"], "m_values": [1, 2]}}]}})", "t", "t",
      error, registry);
  ASSERT_NE(ok, nullptr) << error;
  engine::ManualClock clock;
  engine::World world(clock);
  engine::GameObject* root = engine::Instantiate(*ok, nullptr, &world);
  ASSERT_NE(root, nullptr);
  const auto& scores = root->GetComponent<Table>()->scores;
  EXPECT_EQ(scores.Keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*scores.Find("b"), 2);
  // Writing the live object back gives the same two arrays that were parsed, so a template
  // survives a load and save unchanged.
  EXPECT_EQ(engine::WriteTemplate(*root, registry)["root"]["components"][0]["scores"],
            nlohmann::json::parse(R"({"m_keys": ["a", "b"], "m_values": [1, 2]})"));

  // Arrays of different length are refused while parsing, before there is an object to build. The
  // message is the one TryReadJson gives, with the field's name put in front.
  EXPECT_EQ(engine::Template::Parse(R"({"root": {"components": [{"type": "Table", "scores": {"m_keys": ["a"], "m_values": []}}]}})",
                                    "t", "t", error, registry),
            nullptr);
  EXPECT_NE(error.find("field 'scores': \"m_keys\" and \"m_values\" differ in length"), std::string::npos) << error;
}

}  // namespace
