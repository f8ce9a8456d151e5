#include "attribution/tov_gm_appsflyer_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/device/application.h"
#include "tests/attribution/tov_gm_appsflyer_fixture.h"

namespace attribution_test {
namespace {

using engine::LogType;
using TovanGM::TovGmConfig;

class TovGMAppsFlyerControllerTest : public TovGMAppsFlyerFixture {
 protected:
  // Unset or malformed data yields a discarded JSON value instead of an exception. Such a value is
  // not an object, so a test that first asserts `is_object()` fails with the raw text in its
  // message.
  static nlohmann::json Stored() {
    return nlohmann::json::parse(TovGmConfig::ConversionData().value_or(""), nullptr, /*allow_exceptions=*/false);
  }
};

TEST_F(TovGMAppsFlyerControllerTest, StartsTheSdkOnceWithTheKeyTheBundleIdAndTheRevenueModule) {
  StartApp();
  EXPECT_TRUE(bridge().gameObject().IsPersistent());
  EXPECT_TRUE(AppsFlyerSdk::IsStarted());
  EXPECT_TRUE(AppsFlyerSdk::IsInitialized());
  EXPECT_TRUE(AppsFlyerSdk::HasDevKey());
  EXPECT_FALSE(AppsFlyerSdk::IsDebug());
  EXPECT_EQ(AppsFlyerSdk::AppId(), "com.tovan.runner");
  EXPECT_EQ(AppsFlyerSdk::AdRevenueNetworks(),
            std::vector<appsflyer::MediationNetwork>{appsflyer::MediationNetwork::MoPub});

  // A second bridge in the scene is a duplicate: it neither starts the SDK again nor takes its
  // callbacks, and it goes away.
  AddBridge();
  // The duplicate's Start runs in the next frame, so the checks below mean something only after
  // frames have passed.
  RunFrames(2);
  EXPECT_EQ(log().CountContaining("AppsFlyerSdk: started again"), 0u);
  EXPECT_EQ(TovGMAppsFlyerController::Instance(), &bridge());
}

TEST_F(TovGMAppsFlyerControllerTest, WithoutABundleIdTheSdkIsStartedButNotInitialized) {
  // The identifier has to be emptied before the start, because the bridge reads it while starting
  // the SDK. The SDK then counts as started but not initialized, and so delivers nothing to the
  // bridge.
  engine::Application::SetIdentifier("");
  StartApp();
  EXPECT_TRUE(log().Has(LogType::Warning,
                        Line("Appsflyer cannot be initialized since AndroidId cannot be found in the project.")));
  EXPECT_TRUE(AppsFlyerSdk::IsStarted());
  EXPECT_FALSE(AppsFlyerSdk::IsInitialized());
  EXPECT_TRUE(completed.empty());  // no listener, no conversion data
}

TEST_F(TovGMAppsFlyerControllerTest, AnEmptyKeyIsReadFromTheInstallationsSetting) {
  // The bridge's key empty, none installed: the SDK runs and says it has none.
  ASSERT_TRUE(AppsFlyerSdk::LoadSettingsText(SdkSettings().dump(), "appsflyer.json"));
  // Clearing the key here is early enough: the fixture sets it when it adds the bridge, and the
  // bridge's Start reads it in the frame that follows.
  AddBridge()._devToken.clear();
  RunFrames(1);
  EXPECT_FALSE(AppsFlyerSdk::HasDevKey());
  EXPECT_EQ(log().CountContaining("AppsFlyerSdk: no developer key"), 1u);
}

TEST_F(TovGMAppsFlyerControllerTest, FirstLaunchOrganicStoresTheStrippedDataAndSendsItOnce) {
  StartApp();
  const nlohmann::json stored = Stored();
  ASSERT_TRUE(stored.is_object()) << TovGmConfig::ConversionData().value_or("<none>");
  for (const std::string& key : bridge().ExcludedFieldList()) EXPECT_FALSE(stored.contains(key)) << key;
  // The fixture's answer carries 18 of these keys, and the SDK adds "is_first_launch" as the 19th.
  EXPECT_EQ(bridge().ExcludedFieldList().size(), 19u);
  // Comparing the whole object also catches a key that slips through unlisted. Of the 20 members
  // in the organic answer and the SDK's launch flag, two survive the stripping, and the bridge
  // adds the id.
  EXPECT_EQ(stored, nlohmann::json({{"af_status", "Organic"},
                                    {"media_source", "organic"},
                                    {"appsFlyerId", AppsFlyerSdk::GetAppsFlyerId()}}));
  EXPECT_TRUE(HasDebug("First Launch, writing conversion data"));
  EXPECT_TRUE(HasDebug("AppsFlyerId: " + AppsFlyerSdk::GetAppsFlyerId()));
  EXPECT_TRUE(log().Has(LogType::Info, Line("Valid deeplink could NOT be found!")));
  EXPECT_FALSE(bridge().IsDeeplinkSession());
  EXPECT_TRUE(bridge().IsDeeplinkCheckCompleted());
  // The value tells whether the data had a status, not whether a deeplink was found: an organic
  // install reports true here although the session is no deeplink session.
  EXPECT_EQ(completed, std::vector<bool>{true});

  // The attribution goes to the tracker once, with exactly the stored text.
  ASSERT_EQ(AttributionPosts(), 1u);
  EXPECT_EQ(http->To("/updatePlayerAppsFlyerAttributes")[0]->field("conversionData"), TovGmConfig::ConversionData());
  AnswerAttribution();
  EXPECT_TRUE(TovGmConfig::IsAttributionUpdated());
  EXPECT_EQ(TovGmConfig::RefSource(), "lumen_ads_int");
  // Half a minute without a second post shows that an accepted attribution is not retried.
  RunSeconds(30);
  EXPECT_EQ(AttributionPosts(), 1u);
}

TEST_F(TovGMAppsFlyerControllerTest, SecondLaunchNeitherStoresAgainNorResendsOnceUpdated) {
  StartApp();
  AnswerAttribution();
  const auto firstStored = TovGmConfig::ConversionData();

  Restart(SdkSettings("nonOrganic"));  // a different answer, not a first launch
  // The stored text is still the organic one of the first run, while the session flag checked
  // below follows the new non-organic answer. What is stored and what the session reports are
  // therefore independent after the first launch.
  EXPECT_EQ(TovGmConfig::ConversionData(), firstStored);
  EXPECT_FALSE(HasDebug("First Launch, writing conversion data"));
  EXPECT_TRUE(HasDebug("Attribution is ALREADY updated!"));
  RunSeconds(15);
  // The count covers both runs, so 1 means that the second run posted nothing.
  EXPECT_EQ(AttributionPosts(), 1u);
  EXPECT_TRUE(bridge().IsDeeplinkSession());
  EXPECT_EQ(completed, std::vector<bool>{true});
}

TEST_F(TovGMAppsFlyerControllerTest, AnAttributionNotYetTakenGoesOnTheNextLaunchWithTheFirstLaunchsData) {
  StartApp();
  ASSERT_EQ(AttributionPosts(), 1u);
  const auto firstStored = TovGmConfig::ConversionData();  // the run ends before the tracker answers

  Restart();
  EXPECT_EQ(TovGmConfig::ConversionData(), firstStored);
  // One post from each run: with no answer received, the attribution still counts as not updated,
  // and the second run sends the text stored by the first.
  ASSERT_EQ(AttributionPosts(), 2u);
  EXPECT_EQ(http->To("/updatePlayerAppsFlyerAttributes")[1]->field("conversionData"), firstStored);
}

TEST_F(TovGMAppsFlyerControllerTest, ConversionDataWithoutAStatusCountsAsADeepLink) {
  StartApp(SdkSettings("missingStatus"));
  EXPECT_TRUE(log().Has(LogType::Info, Line("Valid Deeplink is FOUND!")));
  EXPECT_TRUE(bridge().IsDeeplinkSession());
  EXPECT_EQ(bridge().AfStatus(), "");
  // False stands for the missing status, even though the session is taken as a deeplink session.
  // Listeners must not read this flag as "deeplink found".
  EXPECT_EQ(completed, std::vector<bool>{false});
}

TEST_F(TovGMAppsFlyerControllerTest, NonOrganicKeepsItsCampaignAndLogsTheAppOpenAttribution) {
  StartApp(SdkSettings("nonOrganic"));
  const nlohmann::json stored = Stored();
  EXPECT_EQ(stored.value("campaign", ""), "runner_winter_ua");
  EXPECT_EQ(stored.value("af_adset", ""), "tier1_video");
  EXPECT_FALSE(stored.contains("click_time"));
  EXPECT_TRUE(bridge().IsDeeplinkSession());
  EXPECT_EQ(completed, std::vector<bool>{true});
  EXPECT_TRUE(HasDebug("onAppOpenAttribution", R"({"deep_link_value":"level_5"})"));
}

TEST_F(TovGMAppsFlyerControllerTest, AConversionFailureIsOnlyLogged) {
  // Data from an earlier run is put in place first, so that the test can tell "left alone" from
  // "never written". It also shows that stored data by itself triggers no post when the conversion
  // fails.
  TovGmConfig::SetConversionData(R"({"kept":1})");
  StartApp(SdkSettings("error"));
  EXPECT_TRUE(HasDebug("didReceiveConversionDataWithError", "timeout"));
  EXPECT_TRUE(HasDebug("onAppOpenAttributionFailure", "no link"));
  EXPECT_TRUE(completed.empty());
  EXPECT_FALSE(bridge().IsDeeplinkCheckCompleted());
  EXPECT_EQ(TovGmConfig::ConversionData(), R"({"kept":1})");
  EXPECT_EQ(AttributionPosts(), 0u);
}

TEST_F(TovGMAppsFlyerControllerTest, BadConversionDataIsLoggedAndIgnoredWithTheStoredDataUntouched) {
  std::string huge = R"({"af_status":"Organic","is_first_launch":true,"pad":")";
  // The padding alone fills the limit, and the JSON around it adds 55 bytes, so the text is just
  // over the maximum while still being valid JSON.
  huge += std::string(TovGMAppsFlyerController::kMaxConversionDataBytes, 'x') + "\"}";
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Each text breaks one rule, so each error message can be tied to its own check. The depth case
  // nests 80 arrays inside one object, 81 levels against the 64 allowed.
  const std::vector<Case> cases = {
      {"not JSON", "<html>502 Bad Gateway</html>", "Conversion data is not JSON; it is ignored"},
      {"an array", R"([{"af_status":"Organic"}])", "Conversion data is not a JSON object; it is ignored"},
      {"a status that is a number", R"({"af_status":5,"is_first_launch":true})",
       "Conversion data has an \"af_status\" that is not text; it is ignored"},
      {"a flag that is text", R"({"af_status":"Organic","is_first_launch":"true"})",
       "Conversion data has an \"is_first_launch\" that is not true or false; it is ignored"},
      {"too deep", R"({"is_first_launch":true,"a":)" + std::string(80, '[') + std::string(80, ']') + "}",
       "Conversion data is nested deeper than 64 levels; it is ignored"},
      {"huge", huge,
       "Conversion data is " + std::to_string(huge.size()) + " bytes, more than the " +
           std::to_string(TovGMAppsFlyerController::kMaxConversionDataBytes) + " it may have; it is ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TovGmConfig::SetConversionData(R"({"kept":1})");
    nlohmann::json all = Cases();
    all["bad"] = TextCase(c.text);
    // Restart also serves as the first start, since it skips the objects that do not exist yet. It
    // clears the log before starting, so the error found below belongs to this case and not to an
    // earlier one.
    Restart(SdkSettings("bad", all));
    EXPECT_TRUE(log().Has(LogType::Error, Line(c.error, "onConversionDataSuccess")));
    EXPECT_EQ(TovGmConfig::ConversionData(), R"({"kept":1})");
    EXPECT_FALSE(bridge().IsDeeplinkCheckCompleted());
    EXPECT_TRUE(completed.empty());
    // The logged text is cut: a huge answer can't flood the log.
    for (const std::string& message : log().Messages()) EXPECT_LT(message.size(), 4096u);
  }
  EXPECT_EQ(AttributionPosts(), 0u);
}

TEST_F(TovGMAppsFlyerControllerTest, FirstSessionIsReportedOnceTheClientIsUpOnlyOnTheFirstSession) {
  StartApp();
  ASSERT_EQ(Events(), std::vector<std::string>{"FirstSession"});
  // The event goes out before the tracker has answered the attribution post, so no reference
  // source is stored yet and the bridge falls back to "Organic".
  EXPECT_EQ(AppsFlyerSdk::LoggedEvents()[0].eventValues, (appsflyer::EventValues{{"Source", "Organic"}}));
  EXPECT_TRUE(AppsFlyerSdk::LoggedEvents()[0].sent);
  EXPECT_TRUE(HasDebug("Sending first session report..."));
  EXPECT_TRUE(HasDebug("First session report sent!"));

  Restart();
  EXPECT_TRUE(Events().empty());
}

TEST_F(TovGMAppsFlyerControllerTest, FirstSessionCarriesTheStoredReferenceSource) {
  // Set before the start, because the first session report is sent while the app starts.
  TovGmConfig::SetRefSource("lumen_ads_int");
  StartApp();
  ASSERT_EQ(AppsFlyerSdk::LoggedEvents().size(), 1u);
  EXPECT_EQ(AppsFlyerSdk::LoggedEvents()[0].eventValues, (appsflyer::EventValues{{"Source", "lumen_ads_int"}}));
}

TEST_F(TovGMAppsFlyerControllerTest, ADestroyedBridgeHearsNoLaterCallback) {
  ASSERT_TRUE(AppsFlyerSdk::LoadSettingsText(SdkSettings().dump(), "appsflyer.json"));
  // The bridge is added directly, without StartApp, so the fixture's `bridge()` has no object to
  // return in this test; the local reference replaces it.
  auto& bridge = AddBridge();
  RunFrames(1);  // started: the conversion data is on its way
  // The answer takes half a second and one frame has run, so the bridge dies with the callback
  // still pending. The second that follows lets the answer arrive and be dropped by the SDK.
  world().DestroyImmediate(&bridge.gameObject());
  RunSeconds(1);
  EXPECT_TRUE(completed.empty());
  EXPECT_FALSE(TovGmConfig::ConversionData().has_value());
  EXPECT_TRUE(log().Has(LogType::Warning, "AppsFlyerSdk: onConversionDataSuccess has no listener; dropped"));
}

TEST(AppsFlyerUniversalLinkingConfig, TheDomainIsTheSubDomainWithTheServicesSuffix) {
  TovanGMAppsFlyer::AppsFlyerUniversalLinkingConfig config{"runner", true, "/level"};
  EXPECT_EQ(config.Domain(), "runner" + std::string(appsflyer::kLinkDomainSuffix));
}

}  // namespace
}  // namespace attribution_test
