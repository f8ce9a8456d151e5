// The player attribute reports: what each posts, which answers count as taken, which reports
// retry (every 10 seconds of real time, without limit) and which do not, the once-per-install
// flags (set only after the server took a report, so a kill before that sends it again at the
// next start), and the secrets that never reach the log.

#include "gm/tov_gm_reporting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/coroutine_controller.h"
#include "gm/impression_data.h"
#include "gm/tov_gm_session_reporting.h"
#include "gm/tov_gm_live_tune.h"
#include "gm/tov_gm_player_progress.h"
#include "platform/core/game_object.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace {

using engine::PlayerPrefs;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedTransport;
using TovanGM::GmDictionary;
using TovanGM::IDFAAuthorizationStatus;
using TovanGM::TovGm;
using TovanGM::TovGmConfig;
using TovanGM::TovGmReporting;

constexpr const char* kAccepted = R"({"ServerReturnCode":0})";
constexpr const char* kConversionData = R"({"af_status":"Non-organic","media_source":"fb_ads"})";
constexpr const char* kAdvertisingId = "5a1d-ad-7f3e";
constexpr const char* kReceipt = "RCPT-secret-0042";
constexpr const char* kPushToken = "PUSH-secret-token-17";
constexpr const char* kOneSignalId = "ONESIGNAL-secret-id-99";

// The stored values the reports read and write, with their types, for snapshots of the store.
const std::vector<const char*> kStringKeys = {"gmConversionData", "gmRefSource",   "gmRefCampaign",
                                              "gmRefAdGroup",     "gmRefCreative", "gmAdvertisingId"};
const std::vector<const char*> kFlagKeys = {"gmIsAttributionUpdated", "gmIsPushTokenSent", "gmAdvertisingIdUpdated"};

struct Snapshot {
  std::map<std::string, std::string> strings;
  std::map<std::string, int> flags;

  static Snapshot Take() {
    Snapshot s;
    for (const char* key : kStringKeys)
      if (PlayerPrefs::HasKey(key)) s.strings[key] = PlayerPrefs::GetString(key);
    for (const char* key : kFlagKeys)
      if (PlayerPrefs::HasKey(key)) s.flags[key] = PlayerPrefs::GetInt(key);
    return s;
  }
  void Restore() const {
    for (const char* key : kStringKeys) PlayerPrefs::DeleteKey(key);
    for (const char* key : kFlagKeys) PlayerPrefs::DeleteKey(key);
    for (const auto& [key, value] : strings) PlayerPrefs::SetString(key, value);
    for (const auto& [key, value] : flags) PlayerPrefs::SetInt(key, value);
  }
};

class TovGmReportingTest : public testing_support::GmFixture {
 protected:
  using Request = ScriptedTransport::Request;
  using Pairs = ScriptedTransport::Pairs;

  // The device has a real advertising id: the config stores it whenever its answer comes.
  TovGmReportingTest() { backend().SetAdvertisingId({kAdvertisingId, true, ""}); }

  TovGmReporting& reporting() { return *TovGm::Reporting(); }
  std::vector<const Request*> Posts(const std::string& endpoint) { return http->To("/" + endpoint); }
  std::size_t IndexOf(const Request* request) { return static_cast<std::size_t>(request - &http->requests().front()); }

  // Answers the last post to the endpoint and runs the frame in which its routine reads it.
  void Answer(const std::string& endpoint, const ScriptedAnswer& answer) {
    const auto posts = Posts(endpoint);
    ASSERT_FALSE(posts.empty()) << "no post to " << endpoint;
    ASSERT_TRUE(posts.back()->pending()) << "the last post to " << endpoint << " is answered already";
    http->Answer(IndexOf(posts.back()), answer);
    RunFrames(1);
  }

  // A client past its handshake, with the log cleared.
  void Online() {
    InitializeOnline();
    RunFrames(1);
    log().Clear();
  }
  // A new start of the app on the same store: the client state goes, the store stays.
  void Restart() {
    TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    config.reset();
    *http = ScriptedTransport();
    SetUpClient();
  }

  // The common fields and the player, as every report begins.
  static Pairs Leading() {
    return {{"clientApiVersion", "1.2"}, {"secretKey", kSecret}, {"gameId", "7"}, {"playerId", "42"}};
  }
  static Pairs With(Pairs extra) {
    Pairs fields = Leading();
    fields.insert(fields.end(), extra.begin(), extra.end());
    return fields;
  }

  // The values the reports send.
  static void StoreReportValues() {
    TovGmConfig::SetConversionData(std::string(kConversionData));
    TovGmConfig::SetAdvertisingId(std::string(kAdvertisingId));
  }
};

// What one kind of report needs for a table: how to start it, what it posts and what its success
// leaves behind.
struct ReportKind {
  const char* name;
  const char* endpoint;
  std::function<void()> start;
  testing_support::ScriptedTransport::Pairs extraFields;
  double timeoutSeconds;
  bool needsCode;  // success needs "ServerReturnCode" 0 besides status 200
  bool retries;
  std::function<bool()> succeeded;
  const char* failureLine;  // the error logged for a failed answer; null when there is none of its own
};

// Outcomes the callback-based reports leave.
struct Outcomes {
  std::optional<bool> paid;
  std::optional<bool> abTest;
};

std::vector<ReportKind> Kinds(Outcomes& outcomes) {
  const auto reporting = [] { return TovGm::Reporting(); };
  return {
      {"payment", "payment",
       [reporting, &outcomes] {
         reporting()->Payment(true, kReceipt, false, 4.99, std::string("EUR"),
                              [&outcomes](bool success, const GmDictionary*) { outcomes.paid = success; });
       },
       {{"isSubscription", "1"}, {"receipt", kReceipt}, {"price", "4.99"}, {"currency", "EUR"}, {"userInitiated", "0"}},
       engine::HttpPostOptions{}.timeoutSeconds, true, false, [&outcomes] { return outcomes.paid.value_or(false); },
       nullptr},
      {"attribution", "updatePlayerAppsFlyerAttributes", [reporting] { reporting()->UpdatePlayerAttribution(); },
       {{"conversionData", kConversionData}}, 10, true, true, [] { return TovGmConfig::IsAttributionUpdated(); },
       "[TovGm] [UpdatePlayerAdjustAttributionRoutine]: UpdatePlayerAppsFlyerAttribution FAILED!\nresponseCode: "},
      {"push token", "updatePlayerPushAttributes", [reporting] { reporting()->UpdatePushToken(kPushToken, kOneSignalId); },
       {{"pushToken", kPushToken}}, 10, true, true, [] { return TovGmConfig::IsPushTokenSent(); },
       "[TovGm] [UpdatePushTokenRoutine]: Push Attributes Update FAILED!\nresponseCode: "},
      {"A/B test", "updatePlayerAbTestAttributes",
       [reporting, &outcomes] {
         reporting()->UpdateAbTestAttributes(11, 4, [&outcomes](bool success) { outcomes.abTest = success; });
       },
       {{"abTestId", "11"}, {"abTestGroup", "4"}}, 10, false, false,
       [&outcomes] { return outcomes.abTest.value_or(false); },
       "[TovGm] [UpdateAbTestAttributesRoutine]: AB Test update FAILED!"},
      {"advertising id", "updatePlayerAdvertiserId", [reporting] { reporting()->UpdatePlayerAdvertisingId(false); },
       {{"advertiserId", kAdvertisingId}}, 10, false, true, [] { return TovGmConfig::IsAdvertisingIdUpdated(); },
       "[TovGm] [UpdatePlayerAdvertisingIdRoutine]: Player Advertising Id could NOT be updated! Retrying..."},
  };
}

TEST_F(TovGmReportingTest, TheFacadeMakesTheReporterAndAResetDropsItWithItsAttributionAnswer) {
  EXPECT_EQ(TovGm::Reporting(), nullptr);
  SetUpClient();
  ASSERT_NE(TovGm::Reporting(), nullptr);
  EXPECT_NE(TovGm::LiveTune(), nullptr);
  EXPECT_NE(TovGm::PlayerProgress(), nullptr);
  StoreReportValues();
  Online();
  reporting().UpdatePlayerAttribution();
  RunFrames(1);
  Answer("updatePlayerAppsFlyerAttributes", ScriptedAnswer::Response(200, R"({"ServerReturnCode":0,"refSource":"x"})"));
  EXPECT_EQ(TovGmReporting::AppsFlyerAttributionParameters().value("refSource", ""), "x");
  TovGm::ResetForTesting();
  EXPECT_EQ(TovGm::Reporting(), nullptr);
  EXPECT_TRUE(TovGmReporting::AppsFlyerAttributionParameters().is_null());
}

TEST_F(TovGmReportingTest, AdEventsGoToTheSessionReporter) {
  SetUpClient();
  reporting().SaveAdWatched(TovanGM::ImpressionData{"net-a", "group-1", "Fullscreen", 1, 0.25f, "5.1"});
  reporting().SaveAdWatched(TovanAd::AdFormat::Banner);
  std::vector<std::string> keys;
  for (const TovanGM::ImpressionData& record : reporting().SessionReporting().ImpressionDataCollection())
    keys.push_back(record.Key());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"NaN_Banner", "net-a_Fullscreen"}));
  // Stored by the session reporter too.
  const std::optional<TovanGM::ImpressionDataContainer> stored =
      TovanGM::ParseImpressionDataContainer(TovanGM::TovGmSessionReporting::RawImpressionData());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->impressionDataList.size(), 2u);
}

TEST_F(TovGmReportingTest, EachReportPostsItsFieldsAfterTheCommonOnesWithItsOwnTimeOut) {
  SetUpClient();
  Online();
  for (const char* key : kFlagKeys) PlayerPrefs::DeleteKey(key);  // the handshake may have carried the id
  StoreReportValues();
  Outcomes outcomes;
  for (const ReportKind& kind : Kinds(outcomes)) {
    SCOPED_TRACE(kind.name);
    kind.start();
    RunFrames(2);
    const auto posts = Posts(kind.endpoint);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]->url, std::string(kTrackerUrl) + "/" + kind.endpoint);
    EXPECT_EQ(posts[0]->fields(), With(kind.extraFields));
    EXPECT_EQ(posts[0]->options.timeoutSeconds, kind.timeoutSeconds);
    EXPECT_FALSE(posts[0]->options.expect100);
    EXPECT_FALSE(posts[0]->options.chunked);
  }
  EXPECT_EQ(http->count(), 1 + Kinds(outcomes).size());  // the handshake and one post each

  // Price and currency go only when given; the price in invariant decimal text.
  struct PaymentCase {
    std::optional<double> price;
    std::optional<std::string> currency;
    Pairs extra;
  };
  const PaymentCase cases[] = {
      {std::nullopt, std::nullopt, {{"isSubscription", "0"}, {"receipt", "r"}, {"userInitiated", "1"}}},
      {0.99, std::nullopt, {{"isSubscription", "0"}, {"receipt", "r"}, {"price", "0.99"}, {"userInitiated", "1"}}},
      {std::nullopt, "", {{"isSubscription", "0"}, {"receipt", "r"}, {"currency", ""}, {"userInitiated", "1"}}},
      {1e21, "USD",
       {{"isSubscription", "0"}, {"receipt", "r"}, {"price", "1000000000000000000000"}, {"currency", "USD"},
        {"userInitiated", "1"}}},
      {0.0000001, std::nullopt,
       {{"isSubscription", "0"}, {"receipt", "r"}, {"price", "0.0000001"}, {"userInitiated", "1"}}},
      // No number at all: the purchase goes without it, with a line saying so.
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt,
       {{"isSubscription", "0"}, {"receipt", "r"}, {"userInitiated", "1"}}},
  };
  for (const PaymentCase& c : cases) {
    SCOPED_TRACE(c.price ? std::to_string(*c.price) : std::string("no price"));
    const std::size_t before = Posts("payment").size();
    log().Clear();
    reporting().Payment(false, "r", true, c.price, c.currency, {});
    RunFrames(2);
    ASSERT_EQ(Posts("payment").size(), before + 1);
    EXPECT_EQ(Posts("payment").back()->fields(), With(c.extra));
    EXPECT_EQ(log().CountContaining("Payment price is not a finite number; it is not sent"),
              c.price && *c.price != *c.price ? 1u : 0u);
  }
}

TEST_F(TovGmReportingTest, OnlyAttributionPushTokenAndAdvertisingIdRetryEveryTenRealSecondsWithoutLimit) {
  struct AnswerCase {
    const char* name;
    ScriptedAnswer answer;
    bool status200;
    bool code0;
  };
  const AnswerCase answers[] = {
      {"200 code 0", ScriptedAnswer::Response(200, kAccepted), true, true},
      {"200 code 3", ScriptedAnswer::Response(200, R"({"ServerReturnCode":3})"), true, false},
      {"200 without JSON", ScriptedAnswer::Response(200, "<html>busy</html>"), true, false},
      {"500 code 0", ScriptedAnswer::Response(500, kAccepted), false, true},
      {"no answer", ScriptedAnswer::Failure("Could not connect to server"), false, false},
      {"time-out", ScriptedAnswer::TimeOut(), false, false},
  };
  Outcomes outcomes;
  const std::vector<ReportKind> kinds = Kinds(outcomes);
  for (const ReportKind& kind : kinds) {
    for (const AnswerCase& a : answers) {
      SCOPED_TRACE(std::string(kind.name) + ", " + a.name);
      Restart();
      Online();
      for (const char* key : kFlagKeys) PlayerPrefs::DeleteKey(key);
      StoreReportValues();
      outcomes = {};
      SetTimeScale(0);  // the waits are in real time
      kind.start();
      RunFrames(2);
      ASSERT_EQ(Posts(kind.endpoint).size(), 1u);
      const Pairs posted = Posts(kind.endpoint)[0]->fields();
      Answer(kind.endpoint, a.answer);
      const bool success = a.status200 && (!kind.needsCode || a.code0);
      EXPECT_EQ(kind.succeeded(), success);
      if (kind.failureLine != nullptr) {
        EXPECT_EQ(log().CountContaining(kind.failureLine), success ? 0u : 1u);
      }
      const bool retry = kind.retries && !success;
      RunSeconds(9.8);
      EXPECT_EQ(Posts(kind.endpoint).size(), 1u) << "a retry waits its 10 seconds";
      RunSeconds(0.4);
      ASSERT_EQ(Posts(kind.endpoint).size(), retry ? 2u : 1u);
      if (!retry) continue;
      EXPECT_EQ(Posts(kind.endpoint)[1]->fields(), posted);
      // And again, for as long as it fails; until it is taken.
      Answer(kind.endpoint, ScriptedAnswer::Failure("Connection reset"));
      RunSeconds(10.2);
      ASSERT_EQ(Posts(kind.endpoint).size(), 3u);
      EXPECT_EQ(Posts(kind.endpoint)[2]->fields(), posted);
      Answer(kind.endpoint, ScriptedAnswer::Response(200, kAccepted));
      EXPECT_TRUE(kind.succeeded());
      RunSeconds(20);
      EXPECT_EQ(Posts(kind.endpoint).size(), 3u);
    }
  }
}

TEST_F(TovGmReportingTest, NothingIsSentBeforeTheHandshakeAndTheDeferredReportsGoAfterIt) {
  SetUpClient();
  StoreReportValues();
  int paymentCallbacks = 0;
  std::optional<bool> abTest;
  reporting().Payment(false, kReceipt, true, std::nullopt, std::nullopt,
                      [&](bool, const GmDictionary*) { ++paymentCallbacks; });
  reporting().UpdatePushToken(kPushToken, kOneSignalId);
  reporting().UpdatePlayerAttribution();
  reporting().UpdateAbTestAttributes(1, 2, [&](bool success) { abTest = success; });
  reporting().UpdatePlayerAdvertisingId(true);  // sent even though the handshake carries the id
  RunSeconds(1);
  EXPECT_EQ(http->count(), 0u);
  EXPECT_EQ(paymentCallbacks, 0);
  EXPECT_FALSE(abTest.has_value());  // not called back at all
  // The attribution, A/B test and advertising id routines say why; the other two wait quietly.
  EXPECT_EQ(log().CountContaining("Tovan GM is NOT initialized yet!"), 3u);
  EXPECT_EQ(log().Count(engine::LogType::Error,
                        "[TovGm] [UpdatePlayerAdjustAttributionRoutine]: Tovan GM is NOT initialized yet!"),
            1u);

  // The payment, the push token and the advertising id wait for the handshake; the attribution
  // and the A/B test report ended (the bridge calls the attribution again once initialized).
  InitializeOnline();
  RunFrames(2);
  EXPECT_EQ(Posts("payment").size(), 1u);
  EXPECT_EQ(Posts("updatePlayerPushAttributes").size(), 1u);
  EXPECT_EQ(Posts("updatePlayerAdvertiserId").size(), 1u);
  EXPECT_EQ(Posts("updatePlayerAppsFlyerAttributes").size(), 0u);
  EXPECT_EQ(Posts("updatePlayerAbTestAttributes").size(), 0u);
  EXPECT_FALSE(abTest.has_value());
}

TEST_F(TovGmReportingTest, PaymentCallsBackWithTheOutcomeAndTheParsedAnswer) {
  SetUpClient();
  struct Call {
    bool success;
    std::optional<GmDictionary> answer;  // empty: called back with null
    std::size_t approvedLinesBefore;
  };
  std::vector<Call> calls;
  const auto record = [&](bool success, const GmDictionary* answer) {
    calls.push_back({success, answer != nullptr ? std::optional<GmDictionary>(*answer) : std::nullopt,
                     log().CountContaining("Payment APPROVED!")});
  };

  // Without a receipt: called back (false, null) once the client is initialized, without a request.
  reporting().Payment(false, "", true, 1.0, std::nullopt, record);
  RunFrames(2);
  EXPECT_TRUE(calls.empty());
  InitializeOnline();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].success);
  EXPECT_FALSE(calls[0].answer.has_value());
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [Payment]: Receipt is EMPTY!"), 1u);
  RunSeconds(1);
  EXPECT_EQ(Posts("payment").size(), 0u);
  calls.clear();
  log().Clear();

  // Three payments in flight at once: each is posted and called back on its own.
  reporting().Payment(false, "a", true, std::nullopt, std::nullopt, record);
  reporting().Payment(false, "b", true, std::nullopt, std::nullopt, record);
  reporting().Payment(false, "c", true, std::nullopt, std::nullopt, record);
  EXPECT_TRUE(reporting().IsPaymentInProgress());
  RunFrames(2);
  const auto posts = Posts("payment");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(*posts[0]->field("receipt"), "a");
  EXPECT_EQ(*posts[2]->field("receipt"), "c");
  http->Respond(IndexOf(posts[0]), 200, R"({"ServerReturnCode":5,"reason":"duplicate receipt"})");
  RunFrames(1);
  EXPECT_TRUE(reporting().IsPaymentInProgress());
  http->Respond(IndexOf(posts[1]), 500, "busy");
  http->Respond(IndexOf(posts[2]), 200, R"({"ServerReturnCode":0,"transactionId":"t-1"})");
  RunFrames(1);
  EXPECT_FALSE(reporting().IsPaymentInProgress());
  ASSERT_EQ(calls.size(), 3u);
  // 200 with a non-zero code: refused, with the answer as parsed.
  EXPECT_FALSE(calls[0].success);
  ASSERT_TRUE(calls[0].answer.has_value());
  EXPECT_EQ(calls[0].answer->value("reason", ""), "duplicate receipt");
  // Not 200: refused, nothing parsed.
  EXPECT_FALSE(calls[1].success);
  EXPECT_FALSE(calls[1].answer.has_value());
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [PaymentRoutine]: Payment REJECTED! responseCode: 500 errorCode: busy"),
            1u);
  // Taken: called back with the answer, then the approval line.
  EXPECT_TRUE(calls[2].success);
  ASSERT_TRUE(calls[2].answer.has_value());
  EXPECT_EQ(calls[2].answer->value("transactionId", ""), "t-1");
  EXPECT_EQ(calls[2].approvedLinesBefore, 0u);
  EXPECT_EQ(log().CountContaining("Payment APPROVED!"), 1u);

  // Payments are not retried and leave nothing stored.
  RunSeconds(30);
  EXPECT_EQ(Posts("payment").size(), 3u);
}

TEST_F(TovGmReportingTest, PreconditionsEndAReportWithoutARequest) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<void(TovGmReporting&)> start;
    const char* line;  // the line that says why; null for a silent end
  };
  const auto attribution = [](TovGmReporting& r) { r.UpdatePlayerAttribution(); };
  const auto push = [](const char* token) {
    return [token](TovGmReporting& r) { r.UpdatePushToken(token, kOneSignalId); };
  };
  const auto advertisingId = [](TovGmReporting& r) { r.UpdatePlayerAdvertisingId(false); };
  const auto advertisingIdIs = [](std::optional<std::string> id) {
    return [id] { TovGmConfig::SetAdvertisingId(id); };
  };
  const Case cases[] = {
      {"no conversion data", [] { TovGmConfig::SetConversionData(std::nullopt); }, attribution,
       "[TovGm] [UpdatePlayerAdjustAttributionRoutine]: Conversion Data is EMPTY!"},
      {"empty conversion data", [] { TovGmConfig::SetConversionData(std::string()); }, attribution,
       "[TovGm] [UpdatePlayerAdjustAttributionRoutine]: Conversion Data is EMPTY!"},
      {"attribution sent", [] { TovGmConfig::SetIsAttributionUpdated(true); }, attribution,
       "[TovGm] [UpdatePlayerAdjustAttributionRoutine]: Player Attribution data is ALREADY updated!"},
      {"empty push token", [] {}, push(""), "[TovGm] [UpdatePushTokenRoutine]: Push token can NOT be empty"},
      {"push token sent", [] { TovGmConfig::SetIsPushTokenSent(true); }, push(kPushToken),
       "[TovGm] [UpdatePushTokenRoutine]: PushToken is ALREADY updated!"},
      {"no advertising id", advertisingIdIs(std::nullopt), advertisingId, nullptr},
      {"empty advertising id", advertisingIdIs(""), advertisingId, nullptr},
      {"all-zero advertising id", advertisingIdIs(TovGmConfig::kEmptyAdvertisingId), advertisingId, nullptr},
      {"advertising id sent", [] { TovGmConfig::SetIsAdvertisingIdUpdated(true); }, advertisingId,
       "[TovGm] [UpdatePlayerAdvertisingIdRoutine]: Advertising Id is ALREADY Sent!"},
  };
  SetUpClient();
  Online();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : kFlagKeys) PlayerPrefs::DeleteKey(key);
    StoreReportValues();
    c.setUp();
    log().Clear();
    c.start(reporting());
    RunSeconds(11);  // past any retry
    EXPECT_EQ(http->count(), 1u);  // the handshake only
    if (c.line != nullptr) {
      EXPECT_EQ(log().CountContaining(c.line), 1u);
    } else {
      EXPECT_EQ(log().CountContaining("[UpdatePlayerAdvertisingIdRoutine]"), 0u);
    }
  }
}

TEST_F(TovGmReportingTest, AttributionStoresTheSourcesTheAnswerHasAndKeepsTheOthers) {
  SetUpClient();
  StoreReportValues();
  TovGmConfig::SetRefCampaign(std::string("old-campaign"));
  TovGmConfig::SetRefCreative(std::string("old-creative"));
  Online();
  reporting().UpdatePlayerAttribution();
  RunFrames(1);
  const std::string answer =
      R"({"ServerReturnCode":0,"refSource":"fb_ads","refAdGroup":17,"refCreative":null,"segment":"b"})";
  Answer("updatePlayerAppsFlyerAttributes", ScriptedAnswer::Response(200, answer));
  EXPECT_TRUE(TovGmConfig::IsAttributionUpdated());
  EXPECT_EQ(TovGmConfig::RefSource(), "fb_ads");
  EXPECT_EQ(TovGmConfig::RefCampaign(), "old-campaign");  // not in the answer
  EXPECT_EQ(TovGmConfig::RefAdGroup(), "17");             // a number, as text
  EXPECT_EQ(TovGmConfig::RefCreative(), "old-creative");  // null in the answer
  EXPECT_EQ(TovGmReporting::AppsFlyerAttributionParameters(), nlohmann::json::parse(answer));
  EXPECT_EQ(log().Count(engine::LogType::Warning,
                        "[DEBUG] [TovGm] [UpdatePlayerAdjustAttributionRoutine]: Player Attribution data is updated "
                        "successfully:\nRefSource:fb_ads\nRefCampaign:old-campaign\nRefAdGroup:17\nRefCreative:old-creative"),
            1u);

  // Once per install.
  reporting().UpdatePlayerAttribution();
  RunSeconds(11);
  EXPECT_EQ(Posts("updatePlayerAppsFlyerAttributes").size(), 1u);
  EXPECT_EQ(log().CountContaining("Player Attribution data is ALREADY updated!"), 1u);
}

TEST_F(TovGmReportingTest, ASecondPushTokenAfterSuccessIsRefusedAndNothingIsSent) {
  SetUpClient();
  Online();
  reporting().UpdatePushToken(kPushToken, kOneSignalId);
  RunFrames(2);
  Answer("updatePlayerPushAttributes", ScriptedAnswer::Response(200, kAccepted));
  EXPECT_TRUE(TovGmConfig::IsPushTokenSent());
  EXPECT_EQ(log().CountContaining("Push Token is updated successfully"), 1u);
  reporting().UpdatePushToken("another-token", kOneSignalId);
  RunSeconds(11);
  EXPECT_EQ(Posts("updatePlayerPushAttributes").size(), 1u);
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [UpdatePushTokenRoutine]: PushToken is ALREADY updated!"), 1u);
}

TEST_F(TovGmReportingTest, AfterTrackingIsAuthorizedTheAdvertisingIdGoesEvenIfSentBefore) {
  SetUpClient();
  TovGmConfig::SetAdvertisingId(std::string(kAdvertisingId));
  Online();
  ASSERT_TRUE(TovGmConfig::IsAdvertisingIdUpdated());  // the handshake carried it
  EXPECT_EQ(*http->request(0).field("advertiserId"), kAdvertisingId);

  // Here the status is never undetermined, so nothing listens for a change.
  TovanGM::TovGmIDFAController::AuthorizationStatusChanged.Invoke(IDFAAuthorizationStatus::Authorized);
  RunSeconds(1);
  EXPECT_EQ(Posts("updatePlayerAdvertiserId").size(), 0u);

  for (const IDFAAuthorizationStatus status : {IDFAAuthorizationStatus::Denied, IDFAAuthorizationStatus::Restricted}) {
    reporting().OnAuthorizationStatusChanged(status);
    RunSeconds(1);
  }
  EXPECT_EQ(Posts("updatePlayerAdvertiserId").size(), 0u);
  reporting().OnAuthorizationStatusChanged(IDFAAuthorizationStatus::Authorized);
  RunFrames(2);
  ASSERT_EQ(Posts("updatePlayerAdvertiserId").size(), 1u);
  EXPECT_EQ(*Posts("updatePlayerAdvertiserId")[0]->field("advertiserId"), kAdvertisingId);
  // Its retries keep sending it even though the flag is set.
  Answer("updatePlayerAdvertiserId", ScriptedAnswer::Response(502, ""));
  RunSeconds(10.2);
  ASSERT_EQ(Posts("updatePlayerAdvertiserId").size(), 2u);
  Answer("updatePlayerAdvertiserId", ScriptedAnswer::Response(200, ""));
  EXPECT_EQ(log().CountContaining("Player Advertising Id is updated successfully"), 1u);
}

// The boot component makes the client; the config's advertising id answer reports the id on the
// first session only.
class AdvertisingIdReceivedTest : public TovGmReportingTest, public ::testing::WithParamInterface<bool> {
 protected:
  void Boot() {
    engine::AwakeBatch batch(world());
    auto& object = world().CreateGameObject("TovGm");
    auto& boot = object.AddComponent<TovanGames::TovGmController>();
    boot._gameId = kGameId;
    boot._secretKey = kSecret;
  }
};

TEST_P(AdvertisingIdReceivedTest, ReportsTheIdOnTheFirstSessionOnly) {
  const bool firstSession = GetParam();
  backend().SetAdvertisingId({});  // all zero: only the raise below reports an id
  if (!firstSession) PlayerPrefs::SetInt("gmIsFirstTime", 0);
  GoOnline();
  Boot();
  RunFrames(2);
  ASSERT_EQ(http->To("/initialize").size(), 1u);
  AnswerInitialize();
  RunSeconds(0.1);
  ASSERT_TRUE(TovanGM::TovGmControllerBase::IsInitialized());
  log().Clear();
  // What the config does with an answer that carries a real id.
  TovGmConfig::SetAdvertisingId(std::string(kAdvertisingId));
  TovGmConfig::AdvertisingIdReceived.Invoke();
  RunFrames(2);
  EXPECT_EQ(Posts("updatePlayerAdvertiserId").size(), firstSession ? 1u : 0u);
  EXPECT_EQ(log().CountContaining("Not First Session, Skip Advertiser Id Update"), firstSession ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Sessions, AdvertisingIdReceivedTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "First" : "Later"; });

// Kill safety. Every write while a report is in flight and when its answer comes is a point where
// the app may be killed; a new start from the store as it was there must end with the report
// taken and its values complete, sending it again where it was not marked taken.
TEST_F(TovGmReportingTest, AKillAnywhereLeavesAReportThatIsSentAgainOrMarkedTakenWithItsValues) {
  struct Case {
    const char* name;
    const char* endpoint;
    const char* answer;
    const char* flag;
    std::function<void(TovGmReporting&)> start;  // also what the next start does again
    std::function<void()> expectValues;           // the values a taken report leaves
  };
  const Case cases[] = {
      {"attribution", "updatePlayerAppsFlyerAttributes",
       R"({"ServerReturnCode":0,"refSource":"fb_ads","refAdGroup":"g-1","refCreative":"c-9"})",
       "gmIsAttributionUpdated",
       // The AppsFlyer bridge asks again on every start while the flag is not set.
       [](TovGmReporting& r) { r.UpdatePlayerAttribution(); },
       [] {
         EXPECT_EQ(TovGmConfig::RefSource(), "fb_ads");
         EXPECT_EQ(TovGmConfig::RefAdGroup(), "g-1");
         EXPECT_EQ(TovGmConfig::RefCreative(), "c-9");
         EXPECT_EQ(TovGmConfig::RefCampaign(), "old-campaign");
       }},
      {"push token", "updatePlayerPushAttributes", kAccepted, "gmIsPushTokenSent",
       // The push service hands its token over on every start.
       [](TovGmReporting& r) { r.UpdatePushToken(kPushToken, kOneSignalId); }, [] {}},
      {"advertising id", "updatePlayerAdvertiserId", R"({})", "gmAdvertisingIdUpdated",
       [](TovGmReporting& r) { r.UpdatePlayerAdvertisingId(false); }, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    TovGmConfig::SetRefCampaign(std::string("old-campaign"));
    TovGmConfig::SetConversionData(std::string(kConversionData));
    Online();
    for (const char* key : kFlagKeys) PlayerPrefs::DeleteKey(key);  // the handshake may have carried the id

    std::vector<Snapshot> snapshots{Snapshot::Take()};
    prefs().SetWriteObserverForTesting([&snapshots](std::string_view) { snapshots.push_back(Snapshot::Take()); });
    c.start(reporting());
    RunFrames(2);
    ASSERT_EQ(Posts(c.endpoint).size(), 1u);
    snapshots.push_back(Snapshot::Take());  // the post is out
    const std::size_t beforeAnswer = snapshots.size();
    Answer(c.endpoint, ScriptedAnswer::Response(200, c.answer));
    prefs().SetWriteObserverForTesting(nullptr);
    ASSERT_EQ(PlayerPrefs::GetInt(c.flag), 1);
    c.expectValues();
    for (std::size_t i = 0; i < beforeAnswer; ++i) EXPECT_EQ(snapshots[i].flags.count(c.flag), 0u) << "marked sent early, " << i;

    for (std::size_t i = 0; i < snapshots.size(); ++i) {
      SCOPED_TRACE("killed at point " + std::to_string(i));
      snapshots[i].Restore();
      const bool taken = snapshots[i].flags.count(c.flag) != 0;
      Restart();
      Online();
      c.start(reporting());
      RunFrames(2);
      if (!taken && Posts(c.endpoint).size() == 1u) Answer(c.endpoint, ScriptedAnswer::Response(200, c.answer));
      RunSeconds(11);
      EXPECT_EQ(PlayerPrefs::GetInt(c.flag), 1);
      // The advertising id of a later start goes with the handshake instead.
      const bool resent = !taken && std::string(c.flag) != "gmAdvertisingIdUpdated";
      EXPECT_EQ(Posts(c.endpoint).size(), resent ? 1u : 0u);
      if (std::string(c.flag) == "gmAdvertisingIdUpdated" && !taken) {
        EXPECT_EQ(http->request(0).field("advertiserId"), kAdvertisingId);
      }
      c.expectValues();
    }
  }
}

TEST_F(TovGmReportingTest, TheReceiptThePushTokenAndThePushServiceIdNeverReachTheLog) {
  SetUpClient();
  StoreReportValues();
  // Before the handshake, through failures and retries, and on success.
  reporting().Payment(true, kReceipt, true, 2.5, std::string("EUR"), {});
  reporting().UpdatePushToken(kPushToken, kOneSignalId);
  RunSeconds(1);
  Online();
  RunFrames(2);
  Answer("payment", ScriptedAnswer::Response(500, "{}"));
  Answer("updatePlayerPushAttributes", ScriptedAnswer::Response(200, R"({"ServerReturnCode":2})"));
  RunSeconds(10.2);
  Answer("updatePlayerPushAttributes", ScriptedAnswer::Failure("Connection reset"));
  RunSeconds(10.2);
  Answer("updatePlayerPushAttributes", ScriptedAnswer::Response(200, kAccepted));
  reporting().Payment(false, kReceipt, false, std::nullopt, std::nullopt, {});
  RunFrames(2);
  Answer("payment", ScriptedAnswer::Response(200, kAccepted));
  ASSERT_EQ(Posts("payment").size(), 2u);
  ASSERT_EQ(Posts("updatePlayerPushAttributes").size(), 3u);
  EXPECT_TRUE(TovGmConfig::IsPushTokenSent());
  EXPECT_EQ(log().CountContaining("Payment APPROVED!"), 1u);
  EXPECT_GE(log().CountContaining("[UpdatePushToken]"), 1u);  // the request line is there, without the token
  for (const char* secret : {kReceipt, kPushToken, kOneSignalId, kSecret}) EXPECT_EQ(log().CountContaining(secret), 0u) << secret;
  for (const auto& post : Posts("updatePlayerPushAttributes"))
    for (const auto& [name, value] : post->fields()) EXPECT_NE(value, kOneSignalId) << name;
}

}  // namespace
