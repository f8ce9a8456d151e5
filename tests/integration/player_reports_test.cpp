// The player's attribute reports and the performance report over the real libcurl client to the
// real tracker program: each arrives once with its fields, the tracker's answer reaches the
// caller, and the tracker's read-out shows each without the player's secrets.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gm/tov_gm_config.h"
#include "gm/tov_gm_live_tune.h"
#include "gm/tov_gm_reporting.h"
#include "tests/integration/gm_tracker_fixture.h"

namespace {

using integration::TrackerProcess;
using TovanGM::TovGm;
using TovanGM::TovGmConfig;

// The Payload text doubles as a search marker: the final loop looks for it in the read-out, the
// tracker's stderr and the client log, so it must stay identical in both places.
constexpr const char* kReceipt = R"({"Store":"test","TransactionID":"t-1","Payload":"receipt-secret-1"})";
// DECLINE matches the tracker's --refuse-receipt argument below; changing one without the other
// would make this payment succeed.
constexpr const char* kRefusedReceipt = R"({"Store":"test","TransactionID":"t-2","Payload":"DECLINE-secret-2"})";
constexpr const char* kPushToken = "push-token-secret-3";
constexpr const char* kAdvertisingId = "5c1e0a8e-7f6b-4b0c-9a57-1f0c1a2b3c4d";

class PlayerReportsTest : public integration::GmTrackerFixture {};

TEST_F(PlayerReportsTest, EachReportReachesTheTrackerOnceAndItsAnswerTheCaller) {
  TrackerProcess tracker({.extraArgs = {"--refuse-receipt", "DECLINE"}});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
  auto* reporting = TovGm::Reporting();
  ASSERT_NE(reporting, nullptr);
  // Taken after the wait for initialization and kept as text, because the stored reports are
  // compared with string members and JSON treats "7" and 7 as different values.
  const std::string player = std::to_string(TovGm::PlayerId());

  struct PaymentOutcome {
    bool called = false;
    bool success = false;
    // Stays empty when the answer is null or has no ServerReturnCode, so a missing code cannot
    // pass for the 0 expected of the approved payment.
    std::optional<int> code;
  };
  PaymentOutcome approved;
  PaymentOutcome refused;
  // Builds one callback per payment. Each holds a reference to its outcome, so approved and
  // refused have to stay alive until their answers have come in.
  const auto record = [](PaymentOutcome& outcome) {
    return [&outcome](bool success, const TovanGM::GmDictionary* answer) {
      outcome.called = true;
      outcome.success = success;
      if (answer != nullptr && answer->contains("ServerReturnCode"))
        outcome.code = (*answer)["ServerReturnCode"].get<int>();
    };
  };
  // The flags arrive as text: false here is stored as isSubscription "0", true as userInitiated
  // "1", and 4.99 as "4.99".
  reporting->Payment(false, kReceipt, true, 4.99, std::string("EUR"), record(approved));
  reporting->Payment(true, kRefusedReceipt, false, std::nullopt, std::nullopt, record(refused));
  reporting->UpdatePushToken(kPushToken, "push-service-id");
  std::optional<bool> abTestTaken;
  reporting->UpdateAbTestAttributes(3, 2, [&](bool taken) { abTestTaken = taken; });
  TovGmConfig::SetAdvertisingId(std::string(kAdvertisingId));
  reporting->UpdatePlayerAdvertisingId(true);  // sent even though the handshake carried it
  // The conversion data has to be set before the attribution report is requested. Its
  // media_source, campaign and af_adset are expected back as RefSource, RefCampaign and
  // RefAdGroup.
  TovGmConfig::SetConversionData(
      std::string(R"({"af_status":"Non-organic","media_source":"adnet","campaign":"spring","af_adset":"set-1"})"));
  reporting->UpdatePlayerAttribution();
  TovGm::LiveTune()->ReportPerformance(7, 41, 58);

  // Every report needs its own sign of completion before anything is checked. ReportPerformance is
  // given no callback, so its arrival is polled at the tracker; the advertising id is awaited by
  // its log line as well as its flag.
  ASSERT_TRUE(RunUntil([&] {
    return approved.called && refused.called && abTestTaken.has_value() && TovGmConfig::IsPushTokenSent() &&
           TovGmConfig::IsAttributionUpdated() && TovGmConfig::IsAdvertisingIdUpdated() &&
           !tracker.Reports("performance").empty() &&
           log().CountContaining("Player Advertising Id is updated successfully") > 0;
  }));
  EXPECT_TRUE(approved.success);
  EXPECT_EQ(approved.code, 0);
  EXPECT_FALSE(refused.success);  // a 200 whose code says no
  EXPECT_EQ(refused.code, 4);
  EXPECT_EQ(abTestTaken, true);
  EXPECT_EQ(TovGmConfig::RefSource(), "adnet");
  EXPECT_EQ(TovGmConfig::RefCampaign(), "spring");
  EXPECT_EQ(TovGmConfig::RefAdGroup(), "set-1");

  const struct {
    const char* endpoint;
    // Values are strings even for numbers, so abTestId 3 is expected as "3".
    nlohmann::json fields;  // the members to find in the one stored report
  } expected[] = {
      {"payment",
       {{"isSubscription", "0"},
        {"receipt", kReceipt},
        {"price", "4.99"},
        {"currency", "EUR"},
        {"userInitiated", "1"},
        {"playerId", player}}},
      {"updatePlayerPushAttributes", {{"pushToken", kPushToken}, {"playerId", player}}},
      {"updatePlayerAbTestAttributes", {{"abTestId", "3"}, {"abTestGroup", "2"}, {"playerId", player}}},
      {"updatePlayerAdvertiserId", {{"advertiserId", kAdvertisingId}, {"playerId", player}}},
      {"updatePlayerAppsFlyerAttributes", {{"playerId", player}}},
      {"performance", {{"qualitySetting", "7"}, {"initialFps", "41"}, {"finalFps", "58"}}},
  };
  for (const auto& e : expected) {
    const auto reports = tracker.Reports(e.endpoint);
    // Stops the test on a missing or duplicate report, which also makes the index 0 used here and
    // after the loop valid.
    ASSERT_EQ(reports.size(), 1u) << e.endpoint;  // the refused payment is not stored
    // An absent member yields a null JSON value, which equals none of the expected strings, so it
    // shows up as a named mismatch.
    for (const auto& [name, value] : e.fields.items())
      EXPECT_EQ(reports[0].value(name, nlohmann::json()), value) << e.endpoint << " " << name;
    EXPECT_FALSE(reports[0].contains("secretKey")) << e.endpoint;
  }
  // The performance report carries no player, which is why the read-out below is expected to show
  // "player=- " for it.
  EXPECT_FALSE(tracker.Reports("performance")[0].contains("playerId"));
  EXPECT_EQ(tracker.Reports("updatePlayerAppsFlyerAttributes")[0]["conversionData"]["af_adset"], "set-1");

  // The read-out names every report in words and keeps the player's secrets out.
  const std::optional<std::string> printed = tracker.PrintReports({"--limit", "100"});
  ASSERT_TRUE(printed.has_value());
  // The leading space and the trailing "player=" tie each match to a whole report name rather than
  // to part of a longer word.
  for (const char* line :
       {" payment player=", " updatePlayerPushAttributes player=", " updatePlayerAbTestAttributes player=",
        " updatePlayerAdvertiserId player=", " updatePlayerAppsFlyerAttributes player=", " performance player=- "}) {
    EXPECT_NE(printed->find(line), std::string::npos) << line << "\n" << *printed;
  }
  EXPECT_NE(printed->find("subscription=no userInitiated=yes price=4.99 currency=EUR receipt=<"), std::string::npos)
      << *printed;
  EXPECT_NE(printed->find("advertiserId=" + std::string(kAdvertisingId)), std::string::npos) << *printed;
  EXPECT_NE(printed->find("refSource=adnet refCampaign=spring refAdGroup=set-1"), std::string::npos) << *printed;
  EXPECT_NE(printed->find("qualitySetting=7 initialFps=41 finalFps=58"), std::string::npos) << *printed;
  // The advertising id is left out of this list because the read-out is expected to print it in
  // full.
  for (const char* secret : {"receipt-secret-1", "DECLINE-secret-2", kPushToken}) {
    EXPECT_EQ(printed->find(secret), std::string::npos) << secret;
    EXPECT_EQ(tracker.stderrText().find(secret), std::string::npos) << secret;
    for (const auto& entry : log().Entries()) EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
  }
  ExpectNoSecretIn(tracker);
}

}  // namespace
