/*
 * Checks the one-line text that tracker::ReportSummary builds from an endpoint name and a report's
 * fields, which it takes as JSON text. Tables pair an endpoint and its fields with the exact line
 * expected, so a changed word, order or quote fails here. Further cases cover values that must
 * stay hidden and show as a byte count and a short hash, input of the wrong shape, and a long list
 * that is cut after ten records. No server or store takes part.
 */
#include "apps/tracker/report_summary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// A session entry's impression text, as the client nests it.
std::string Impressions(const nlohmann::json& list) { return nlohmann::json{{"impressionDataList", list}}.dump(); }

// Text holding a blank comes out in quotes and plain text bare, as in model="Desktop PC" beside
// lang=English. A field the report lacks is shown as a dash: advertiserId in the first case, price
// and currency in the second payment.
TEST(ReportSummary, OneReadableLineForEveryKindOfReport) {
  // The summary adds up the counts c and does not count list elements: banner (c 2) and fullscreen
  // (c 1) are two elements but give "3 impressions (Banner 2, Fullscreen 1)".
  const nlohmann::json banner = {{"n", "NaN"}, {"g", ""}, {"f", "Banner"}, {"c", 2}, {"r", 0.0}, {"v", ""}};
  // With c 1 it also covers the singular "1 impression". Where it stands alone below, the list is
  // made with json::array, because a braced list of one value can be taken as a copy of that
  // value.
  const nlohmann::json fullscreen = {{"n", "net"}, {"g", "g"}, {"f", "Fullscreen"}, {"c", 1}, {"r", 0.2}, {"v", "9"}};
  const struct {
    const char* endpoint;
    nlohmann::json fields;
    std::string line;
  } cases[] = {
      {"initialize",
       {{"deviceId", "dev-1"},
        {"deviceModel", "Desktop PC"},
        {"deviceOs", "Linux 6.1"},
        {"lang", "English"},
        {"platform", "2"},
        {"environment", "3"},
        {"clientVersion", "1.5"},
        {"userAge", "0"}},
       R"(device=dev-1 model="Desktop PC" os="Linux 6.1" lang=English platform=2 environment=3 version=1.5 )"
       "userAge=0 advertiserId=-"},
      {"updatePlayerProgress",
       {{"batchId", "b-1"},
        {"progress", {{{"stepName", "L012"}, {"stepCount", 1}, {"stepDuration", 73}, {"status", 1}}}}},
       "batch=b-1 records=1: L012 x1 73s status=1"},
      {"updateSession",
       {{"duration", "95"}, {"rewardedWatched", "1"}, {"interstitialWatched", "2"}, {"bannerWatched", "3"}},
       "duration=95s rewarded=1 interstitial=2 banner=3"},
      {"updateSessionData",
       {{"sessionData",
         {{"impressionDataList",
           {{{"k", "77_1734430000"}, {"d", 30}, {"i", Impressions({banner, fullscreen})}},
            {{"k", "77_1734430030"}, {"d", 0}, {"i", "{}"}},
            {{"k", "77_1734430060"}, {"d", 4}, {"i", Impressions(nlohmann::json::array({fullscreen}))}}}}}}},
       "entries=3: 77_1734430000 30s 3 impressions (Banner 2, Fullscreen 1); 77_1734430030 0s 0 impressions; "
       "77_1734430060 4s 1 impression (Fullscreen 1)"},
      {"updateSessionDataSuccess", {{"keys", "77_1734430000,77_1734430030"}}, "keys=2: 77_1734430000, 77_1734430030"},
      {"payment",
       {{"isSubscription", "0"},
        {"receipt", "receipt-text"},
        {"price", "4.99"},
        {"currency", "EUR"},
        {"userInitiated", "1"}},
       "subscription=no userInitiated=yes price=4.99 currency=EUR receipt=<12 bytes sha256:532cdb6d16bc>"},
      {"payment",
       {{"isSubscription", "1"}, {"receipt", "receipt-text"}, {"userInitiated", "0"}},
       "subscription=yes userInitiated=no price=- currency=- receipt=<12 bytes sha256:532cdb6d16bc>"},
      {"updatePlayerAppsFlyerAttributes",
       {{"conversionData", {{"af_status", "Non-organic"}, {"media_source", "adnet"}, {"campaign", "spring sale"}}}},
       R"(refSource=adnet refCampaign="spring sale" af_status=Non-organic)"},
      {"updatePlayerPushAttributes", {{"pushToken", "push-token-1"}}, "pushToken=<12 bytes sha256:2d38d7e01a6b>"},
      {"updatePlayerAbTestAttributes", {{"abTestId", "3"}, {"abTestGroup", "2"}}, "abTestId=3 abTestGroup=2"},
      {"updatePlayerAdvertiserId",
       {{"advertiserId", "5c1e0a8e-7f6b-4b0c-9a57-1f0c1a2b3c4d"}},
       "advertiserId=5c1e0a8e-7f6b-4b0c-9a57-1f0c1a2b3c4d"},
      {"performance",
       {{"deviceModel", "PC"},
        {"deviceOs", "Linux"},
        {"qualitySetting", "7"},
        {"initialFps", "-1"},
        {"finalFps", "58"}},
       "model=PC os=Linux qualitySetting=7 initialFps=-1 finalFps=58"},
  };
  // nlohmann::json keeps object keys sorted, so dump() hands over clientVersion before deviceId.
  // The order in the expected lines is therefore the summary's own, not that of the input.
  for (const auto& c : cases) {
    EXPECT_EQ(tracker::ReportSummary(c.endpoint, c.fields.dump()), c.line) << c.endpoint;
  }
}

TEST(ReportSummary, NeverShowsTheReceiptOrThePushTokenAndStaysOneLine) {
  // The payload holds the word "secret", so finding that word in the line proves that receipt text
  // got through.
  const std::string receipt = R"({"Store":"test","Payload":"very secret payload"})";
  const std::string payment =
      nlohmann::json{{"isSubscription", "0"}, {"receipt", receipt}, {"userInitiated", "1"}}.dump();
  const std::string line = tracker::ReportSummary("payment", payment);
  EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  // The size is that of the receipt itself, 48 bytes here, not of its longer escaped form inside
  // the payment JSON.
  EXPECT_NE(line.find("receipt=<" + std::to_string(receipt.size()) + " bytes sha256:"), std::string::npos) << line;
  // Two receipts are told apart.
  const std::string other = nlohmann::json{{"receipt", receipt + "x"}}.dump();
  EXPECT_NE(tracker::ReportSummary("payment", other).substr(line.find("receipt=")), line.substr(line.find("receipt=")));

  // Input of the wrong shape still gives a line. An endpoint without a format of its own lists its
  // field names and no values, so "hunter2" must not appear while "password" does.
  const struct {
    const char* endpoint;
    nlohmann::json fields;
    std::string line;
  } cases[] = {
      // Client text with line breaks, quotes or bad bytes is quoted and escaped.
      {"updatePlayerAdvertiserId", {{"advertiserId", "a\nb\"c"}}, R"(advertiserId="a\nb\"c")"},
      {"updatePlayerAdvertiserId", {{"advertiserId", ""}}, R"(advertiserId="")"},
      {"updateSessionDataSuccess", {{"keys", "k 1,k2"}}, R"(keys=2: "k 1", k2)"},
      // What the store never holds is still shown without a crash and without the values.
      {"updatePlayerProgress", {{"progress", "not a list"}}, "records=?"},
      {"updateSessionData",
       {{"sessionData", {{"impressionDataList", {{{"k", "k1"}, {"d", 3}, {"i", "{oops"}}}}}}},
       "entries=1: k1 3s impressions unreadable"},
      {"someOtherEndpoint", {{"password", "hunter2"}, {"note", "x"}}, "fields: note, password"},
  };
  // The fields label a failure here, since several cases share an endpoint.
  for (const auto& c : cases) {
    EXPECT_EQ(tracker::ReportSummary(c.endpoint, c.fields.dump()), c.line) << c.fields.dump();
  }
  // The text breaks off before the receipt's value and cannot be parsed. Its length is reported,
  // 11 bytes, and none of its content.
  EXPECT_EQ(tracker::ReportSummary("payment", "{\"receipt\":"), "(fields unreadable, 11 bytes)");
}

TEST(ReportSummary, ALongProgressBatchShowsItsFirstRecordsAndACount) {
  nlohmann::json progress = nlohmann::json::array();
  // The index serves as both step name and duration, so a record in the line shows where it came
  // from: S9 must read 9s.
  for (int i = 0; i < 500; ++i)
    progress.push_back({{"stepName", "S" + std::to_string(i)}, {"stepCount", 1}, {"stepDuration", i}, {"status", 0}});
  const std::string line =
      tracker::ReportSummary("updatePlayerProgress", nlohmann::json{{"progress", progress}}.dump());
  // rfind with position 0 matches at the start of the line and nowhere else, which makes this a
  // prefix test.
  EXPECT_EQ(line.rfind("records=500: S0 x1 0s status=0; S1 x1 1s status=0;", 0), 0u) << line;
  // Ten records, S0 to S9, are written out, which leaves 500 - 10 = 490 for the count.
  EXPECT_NE(line.find("; S9 x1 9s status=0; and 490 more"), std::string::npos) << line;
  // The blank after S10 makes this look for that one name and not for S100 and its like.
  EXPECT_EQ(line.find("S10 "), std::string::npos) << line;
}

}  // namespace
