#include "apps/tracker/endpoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/form.h"

namespace {

// The fields as checked for `endpoint`, from the common fields, a player and `extra` in order.
tracker::CheckedFields Check(const char* endpoint, const std::vector<std::pair<std::string, std::string>>& extra) {
  engine::Form form;
  form.Add("clientApiVersion", "1.2").Add("secretKey", "k").Add("gameId", "3").Add("playerId", "9");
  for (const auto& [name, value] : extra) form.Add(name, value);
  std::string error;
  const auto fields = tracker::FormFields::Parse(form.UrlEncoded(), error);
  EXPECT_TRUE(fields.has_value()) << error;
  return fields ? tracker::CheckFields(*tracker::FindEndpoint(endpoint), *fields) : tracker::CheckedFields{};
}

tracker::CheckedFields CheckProgress(const std::string& progress) {
  return Check("updatePlayerProgress", {{"progress", progress}});
}

// `text` wrapped in `levels` arrays.
std::string Nested(int levels, const std::string& text) {
  return std::string(static_cast<std::size_t>(levels), '[') + text + std::string(static_cast<std::size_t>(levels), ']');
}

TEST(Endpoints, ElevenByNameEachKnowingWhetherItCarriesAPlayer) {
  const struct {
    const char* name;
    bool needsPlayer;
  } cases[] = {
      {"initialize", false},
      {"updatePlayerProgress", true},
      {"updateSession", true},
      {"updateSessionData", true},
      {"updateSessionDataSuccess", false},
      {"payment", true},
      {"updatePlayerAppsFlyerAttributes", true},
      {"updatePlayerPushAttributes", true},
      {"updatePlayerAbTestAttributes", true},
      {"updatePlayerAdvertiserId", true},
      {"performance", false},
  };
  EXPECT_EQ(tracker::AllEndpoints().size(), std::size(cases));
  for (const auto& c : cases) {
    const tracker::EndpointInfo* endpoint = tracker::FindEndpoint(c.name);
    ASSERT_NE(endpoint, nullptr) << c.name;
    EXPECT_EQ(endpoint->needsPlayer, c.needsPlayer) << c.name;
    EXPECT_EQ(&tracker::Info(endpoint->id), endpoint) << c.name;
  }
  EXPECT_EQ(tracker::FindEndpoint("Initialize"), nullptr);
  EXPECT_EQ(tracker::FindEndpoint(""), nullptr);
}

TEST(Endpoints, StoredFieldsLeaveOutTheSecretAndHoldJsonFieldsParsed) {
  std::string error;
  const auto form = tracker::FormFields::Parse(
      "clientApiVersion=1.2&secretKey=abc&gameId=3&playerId=9&progress="
      "%5B%7B%22stepName%22%3A%22L001%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A12%2C%22status%22%3A1%7D%5D",
      error);
  ASSERT_TRUE(form.has_value()) << error;
  const auto checked = tracker::CheckFields(*tracker::FindEndpoint("updatePlayerProgress"), *form);
  ASSERT_TRUE(checked.error.empty()) << checked.error;
  EXPECT_EQ(checked.playerId, 9);
  EXPECT_FALSE(checked.stored.contains("secretKey"));
  EXPECT_EQ(checked.stored["gameId"], "3");
  EXPECT_EQ(checked.stored["progress"][0]["stepName"], "L001");
  EXPECT_EQ(checked.stored["progress"][0]["stepDuration"], 12);
}

TEST(Endpoints, AProgressBatchKeepsItsWellFormedRecordsAndNamesTheOthers) {
  const std::string a = R"({"stepName":"L001","stepCount":1,"stepDuration":12,"status":1})";
  const std::string b = R"({"stepName":"GameStart","stepCount":2,"stepDuration":0,"status":0,"extra":[1]})";
  const struct {
    const char* name;
    std::string progress;
    std::string stored;    // JSON of stored["progress"]
    std::string rejected;  // JSON of the rejected records
  } cases[] = {
      {"clean", "[" + a + "," + b + "]", "[" + a + "," + b + "]", "[]"},
      {"empty batch", "[]", "[]", "[]"},
      {"one bad among good", "[" + a + R"(,{"stepName":"","stepCount":1,"stepDuration":3,"status":1},)" + b + "]",
       "[" + a + "," + b + "]", R"([{"error":"has no stepName","index":1}])"},
      {"negative duration", R"([{"stepName":"L002","stepCount":1,"stepDuration":-2,"status":1},)" + a + "]",
       "[" + a + "]", R"([{"error":"has no whole stepDuration of 0 or more","index":0}])"},
      {"wrong types",
       "[" + a +
           R"(,{"stepName":7,"stepCount":1,"stepDuration":1,"status":1})"
           R"(,{"stepName":"L003","stepCount":"1","stepDuration":1,"status":1})"
           R"(,{"stepName":"L003","stepCount":1,"stepDuration":1.5,"status":1})"
           R"(,{"stepName":"L003","stepCount":1,"stepDuration":2147483648,"status":1})"
           R"(,{"stepName":"L003","stepCount":1,"stepDuration":1,"status":true})"
           R"(,{"stepName":"L003","stepCount":1,"stepDuration":1})" "]",
       "[" + a + "]",
       R"([{"error":"has no stepName","index":1},{"error":"has no whole stepCount of 0 or more","index":2},)"
       R"({"error":"has no whole stepDuration of 0 or more","index":3},)"
       R"({"error":"has no whole stepDuration of 0 or more","index":4},)"
       R"({"error":"has no whole status","index":5},{"error":"has no whole status","index":6}])"},
      {"not objects", R"([7,"L001",null,[],)" + b + "]", "[" + b + "]",
       R"([{"error":"is not an object","index":0},{"error":"is not an object","index":1},)"
       R"({"error":"is not an object","index":2},{"error":"is not an object","index":3}])"},
      {"nothing good", R"([{},{"stepName":"L001"}])", "[]",
       R"([{"error":"has no stepName","index":0},{"error":"has no whole stepCount of 0 or more","index":1}])"},
  };
  for (const auto& c : cases) {
    const tracker::CheckedFields checked = CheckProgress(c.progress);
    ASSERT_EQ(checked.error, "") << c.name;
    EXPECT_EQ(checked.stored["progress"], nlohmann::json::parse(c.stored)) << c.name;
    EXPECT_EQ(checked.rejected, nlohmann::json::parse(c.rejected)) << c.name;
    EXPECT_EQ(checked.playerId, 9) << c.name;
  }
}

TEST(Endpoints, ProgressThatIsNoArrayOrBatchIdThatIsMalformedRefusesTheRequest) {
  const std::string record = R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}])";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    const char* error;
  } cases[] = {
      {"no progress", {}, "missing field 'progress'"},
      {"not JSON", {{"progress", R"([{"stepName":)"}}, "field 'progress' is not JSON"},
      {"an object", {{"progress", R"({"ProgressList":[]})"}}, "field 'progress' is not a JSON array"},
      {"a record alone", {{"progress", record.substr(1, record.size() - 2)}}, "field 'progress' is not a JSON array"},
      {"empty batch id", {{"progress", record}, {"batchId", ""}},
       "field 'batchId' is not 1..64 characters of A-Z, a-z, 0-9, _ and -"},
      {"batch id with a space", {{"progress", record}, {"batchId", "b 1"}},
       "field 'batchId' is not 1..64 characters of A-Z, a-z, 0-9, _ and -"},
  };
  for (const auto& c : cases) {
    const tracker::CheckedFields checked = Check("updatePlayerProgress", c.fields);
    EXPECT_EQ(checked.error, c.error) << c.name;
    EXPECT_TRUE(checked.rejected.empty()) << c.name;
  }
}

TEST(Endpoints, BatchIdIsHandedOnAndStoredWhenGiven) {
  const std::string progress = R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}])";
  const auto with = Check("updatePlayerProgress", {{"progress", progress}, {"batchId", "c0ffee-17_A"}});
  ASSERT_EQ(with.error, "");
  EXPECT_EQ(with.batchId, "c0ffee-17_A");
  EXPECT_EQ(with.stored["batchId"], "c0ffee-17_A");

  // An older client sends none; its batch is taken as before.
  const auto without = Check("updatePlayerProgress", {{"progress", progress}});
  ASSERT_EQ(without.error, "");
  EXPECT_EQ(without.batchId, "");
  EXPECT_FALSE(without.stored.contains("batchId"));
  EXPECT_EQ(without.stored["progress"].size(), 1u);
}

TEST(Endpoints, EveryJsonFieldNestedTooDeeplyIsRefusedUnparsed) {
  const std::string record = R"({"stepName":"L001","stepCount":1,"stepDuration":1,"status":1,"x":)";
  // Each value holds `levels` of nesting in all; 64 is the deepest taken.
  const auto progress = [&](int levels) { return "[" + record + Nested(levels - 2, "") + "}]"; };
  const auto sessionData = [](int levels) {
    return R"({"impressionDataList":[],"x":)" + Nested(levels - 1, "") + "}";
  };
  const auto impressions = [](int levels) {
    const std::string inner = R"({\"x\":)" + Nested(levels - 1, "") + "}";  // escaped inside a string
    return R"({"impressionDataList":[{"k":"a","d":1,"i":")" + inner + R"("}]})";
  };
  const auto conversionData = [](int levels) { return R"({"media_source":)" + Nested(levels - 1, "1") + "}"; };
  const struct {
    const char* endpoint;
    const char* field;
    std::function<std::string(int)> value;
    const char* error;
  } cases[] = {
      {"updatePlayerProgress", "progress", progress, "field 'progress' is nested too deeply"},
      {"updateSessionData", "sessionData", sessionData, "field 'sessionData' is nested too deeply"},
      {"updatePlayerAppsFlyerAttributes", "conversionData", conversionData,
       "field 'conversionData' is nested too deeply"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.endpoint, {{c.field, c.value(64)}}).error, "") << c.field << " at 64 levels";
    EXPECT_EQ(Check(c.endpoint, {{c.field, c.value(65)}}).error, c.error) << c.field << " at 65 levels";
    // Deep enough to overflow the stack of a recursive dump.
    EXPECT_EQ(Check(c.endpoint, {{c.field, c.value(500000)}}).error, c.error) << c.field << " very deep";
  }
  // A session entry's impression text is judged with its entry: only that entry is refused.
  const nlohmann::json tooDeep = {{{"index", 0}, {"error", "has impression text i nested too deeply"}}};
  EXPECT_EQ(Check("updateSessionData", {{"sessionData", impressions(64)}}).rejected, nlohmann::json::array());
  for (const int levels : {65, 500000}) {
    const auto checked = Check("updateSessionData", {{"sessionData", impressions(levels)}});
    EXPECT_EQ(checked.error, "") << levels;
    EXPECT_EQ(checked.rejected, tooDeep) << levels;
    EXPECT_TRUE(checked.entryKeys.empty()) << levels;
  }
}

TEST(Endpoints, AttributionRefsFromConversionData) {
  const struct {
    const char* conversionData;
    const char* refs;
  } cases[] = {
      {R"({"af_status":"Non-organic","media_source":"adnet","campaign":"spring","adgroup":"g1","creative":"c7"})",
       R"({"refSource":"adnet","refCampaign":"spring","refAdGroup":"g1","refCreative":"c7"})"},
      // The ad set and ad names stand in when the group and creative are missing.
      {R"({"af_status":"Non-organic","media_source":"adnet","af_adset":"set2","af_ad":"ad3"})",
       R"({"refSource":"adnet","refAdGroup":"set2","refCreative":"ad3"})"},
      {R"({"af_status":"Organic","media_source":"adnet","campaign":"spring"})", R"({"refSource":"Organic"})"},
      {R"({"af_status":"Non-organic"})", R"({"refSource":"Organic"})"},
      {R"({})", R"({"refSource":"Organic"})"},
      // Members that are not non-empty strings are left out.
      {R"({"media_source":"adnet","campaign":"","adgroup":5,"creative":null})", R"({"refSource":"adnet"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tracker::AttributionRefs(nlohmann::json::parse(c.conversionData)).dump(), c.refs) << c.conversionData;
}

TEST(Endpoints, DumpNeverThrowsOnBytesThatAreNotUtf8) {
  const nlohmann::json value{{"lang", std::string("caf\xE9")}};
  EXPECT_EQ(tracker::DumpJson(value), "{\"lang\":\"caf\xEF\xBF\xBD\"}");
}

}  // namespace
