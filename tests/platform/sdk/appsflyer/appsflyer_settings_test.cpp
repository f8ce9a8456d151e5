/*
 * Tests the parsing beneath the AppsFlyer SDK: ParseAppsFlyerSettings turns a settings text into
 * typed settings, and CallbackStringToDictionary turns a callback's text into a map. A refusal
 * leaves the value empty and gives an error instead. Both are called directly on text, with no
 * world, clock or SDK state, so these tests need no fixture and can run in any order.
 */
#include "platform/sdk/appsflyer/appsflyer_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/sdk/appsflyer/appsflyer_json.h"
#include "tests/platform/sdk/appsflyer/appsflyer_fixture.h"

namespace appsflyer_test {
namespace {

using appsflyer::ParseAppsFlyerSettings;

// Reads the file in the repository's data folder and not a copy, so renaming or removing one of
// these cases there fails here.
TEST(AppsFlyerSettings, TheShippedFileHasEveryCaseTheGameIsPlayedWith) {
  std::ifstream file(RepositoryData() + "/appsflyer.json");
  ASSERT_TRUE(file) << RepositoryData();
  std::ostringstream text;
  text << file.rdbuf();
  const auto result = ParseAppsFlyerSettings(text.str(), "appsflyer.json");
  ASSERT_TRUE(result.settings) << result.error;
  const auto& s = *result.settings;
  EXPECT_EQ(s.conversionCase, "organic");
  // The key is named, never given.
  EXPECT_EQ(s.devKeyVariable, "TOVAN_APPSFLYER_DEV_KEY");
  // The closing quote matters: it matches a member called devKey but not devKeyVariable or
  // devKeyFile, where more letters follow.
  EXPECT_EQ(text.str().find("devKey\""), std::string::npos);

  ASSERT_TRUE(s.cases.count("organic"));
  EXPECT_EQ(s.cases.at("organic").conversionData->at("af_status"), "Organic");
  ASSERT_TRUE(s.cases.count("nonOrganic"));
  const auto& nonOrganic = *s.cases.at("nonOrganic").conversionData;
  EXPECT_EQ(nonOrganic.at("af_status"), "Non-organic");
  EXPECT_TRUE(nonOrganic.contains("campaign"));
  EXPECT_TRUE(s.cases.at("nonOrganic").deepLink.has_value());
  ASSERT_TRUE(s.cases.count("missingStatus"));
  // This case still delivers conversion data and lacks only the status, unlike conversionError,
  // where the conversion itself fails.
  EXPECT_FALSE(s.cases.at("missingStatus").conversionData->contains("af_status"));
  ASSERT_TRUE(s.cases.count("conversionError"));
  EXPECT_TRUE(s.cases.at("conversionError").conversionError.has_value());
}

TEST(AppsFlyerSettings, DefaultsFillWhatTheFileLeavesOut) {
  // About the least that is accepted: one case, called organic because the default conversionCase
  // must find it, with conversion data that may be empty but must be given.
  const auto result = ParseAppsFlyerSettings(R"({"cases":{"organic":{"conversionData":{}}}})", "a.json");
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->conversionSeconds, 0.5);
  EXPECT_EQ(result.settings->eventsFile, "appsflyer_events.jsonl");
  EXPECT_EQ(result.settings->devKeyFile, "appsflyer_dev_key");
}

TEST(AppsFlyerSettings, EveryFaultIsRefusedWithALineThatNamesIt) {
  // A valid cases member without the braces around it. The entries below open the object, add one
  // faulty member and close it, so that member is the only reason for the refusal.
  const std::string organic = R"("cases":{"organic":{"conversionData":{}}})";
  struct Case {
    std::string text;
    std::string error;
  };
  // Each text is wrong in one way. The last is well-formed JSON, 100 arrays deep, and is refused
  // for its depth alone. A misspelt member such as deeplink is refused too, so a typing mistake
  // can't pass as a setting left out.
  const Case cases[] = {
      {"{", "a.json: not JSON"},
      {"{\"a\": 4e400}", "a.json: not JSON"},  // the library's out-of-range error
      {"[]", "a.json: must be a JSON object"},
      {"{}", "a.json: cases are missing"},
      {R"({"cases":[]})", "a.json: cases must be an object of named cases"},
      {R"({"conversionCase":"other",)" + organic + "}", "a.json: conversionCase 'other' is not one of the cases"},
      {R"({"conversionCase":3,)" + organic + "}", "a.json: conversionCase must be a case's name"},
      {R"({"conversionSeconds":-1,)" + organic + "}", "a.json: conversionSeconds must be a number from 0 to 3600"},
      {R"({"conversionSeconds":"1",)" + organic + "}", "a.json: conversionSeconds must be a number from 0 to 3600"},
      {R"({"eventsFile":"../x",)" + organic + "}", "a.json: eventsFile must be a plain file name"},
      {R"({"devKeyFile":"",)" + organic + "}", "a.json: devKeyFile must be a plain file name"},
      {R"({"devKeyVariable":"1KEY",)" + organic + "}", "a.json: devKeyVariable must be an environment variable's name"},
      {R"({"devKey":"abc",)" + organic + "}", "a.json: unknown member 'devKey'"},
      {R"({"cases":{"organic":[]}})", "a.json: cases.organic must be an object"},
      {R"({"cases":{"organic":{"conversionData":"x"}}})", "a.json: cases.organic.conversionData must be an object"},
      {R"({"cases":{"organic":{}}})",
       "a.json: cases.organic must give exactly one of conversionData, conversionDataText and conversionError"},
      {R"({"cases":{"organic":{"conversionData":{},"conversionError":"e"}}})",
       "a.json: cases.organic must give exactly one of conversionData, conversionDataText and conversionError"},
      {R"({"cases":{"organic":{"conversionData":{},"deepLink":{},"deepLinkError":"e"}}})",
       "a.json: cases.organic can't give both deepLink and deepLinkError"},
      {R"({"cases":{"organic":{"conversionData":{},"deeplink":{}}}})",
       "a.json: cases.organic: unknown member 'deeplink'"},
      {std::string(100, '[') + std::string(100, ']'), "a.json: nested deeper than the settings can be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = ParseAppsFlyerSettings(c.text, "a.json");
    EXPECT_FALSE(result.settings);
    // Compares only the start, so the message may go on with more detail: for "a.json: not JSON"
    // the first 16 characters must match.
    EXPECT_EQ(result.error.substr(0, c.error.size()), c.error);
  }
}

TEST(AppsFlyerJson, CallbackTextBecomesAMapInItsOwnOrderOrAReason) {
  const auto good = appsflyer::CallbackStringToDictionary(R"({"z":1,"a":"b","m":null})");
  ASSERT_TRUE(good.dictionary);
  // The keys z, a, m are out of alphabetical order on purpose, so a map that sorts them would fail
  // here. The null member must survive as well.
  EXPECT_EQ(appsflyer::DictionaryToJson(*good.dictionary), R"({"z":1,"a":"b","m":null})");

  struct Case {
    std::string text;
    std::string error;
  };
  // The last entry puts 70 arrays inside an object, which is past the limit of 64 levels although
  // its brackets match.
  const Case bad[] = {
      {"", "not JSON"},
      {"{\"a\":", "not JSON"},
      {"<html>502</html>", "not JSON"},
      {"{\"a\": 4e400}", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {"\"text\"", "not a JSON object"},
      {"{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}", "nested deeper than 64 levels"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.text);
    const auto result = appsflyer::CallbackStringToDictionary(c.text);
    EXPECT_FALSE(result.dictionary);
    // The whole reason is compared here, unlike the settings' errors, so it must carry no detail
    // from the JSON library.
    EXPECT_EQ(result.error, c.error);
  }
}

}  // namespace
}  // namespace appsflyer_test
