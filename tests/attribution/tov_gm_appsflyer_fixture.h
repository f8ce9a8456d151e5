#pragma once
// TovGMAppsFlyerFixture: the back-end client booted by its component against a scripted tracker,
// the stand-in AppsFlyer SDK on small settings whose cases a test picks, and the bridge on a
// scene object of its own, as the app starts them. A restart destroys both objects and resets the
// process-wide state (client, bridge, SDK, ad events) but keeps the preference store and the data
// folder, as a new run of the app on the same device finds them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/tov_ad_controller.h"
#include "attribution/tov_gm_appsflyer_controller.h"
#include "gm/tov_gm_config.h"
#include "gm/tov_gm_idfa_controller.h"
#include "gm/tov_gm_reporting.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/prefs/player_prefs.h"
#include "platform/resources/resources.h"
#include "platform/sdk/appsflyer/appsflyer_sdk.h"
#include "tests/gm/gm_fixture.h"

namespace TovanGMAppsFlyer {

// Stands in for the tracking authorization of a platform that asks the user.
struct TovGMAppsFlyerControllerProbe {
  static inline TovanGM::IDFAAuthorizationStatus status = TovanGM::IDFAAuthorizationStatus::NotDetermined;
  static void AuthorizationNeeded(TovanGM::IDFAAuthorizationStatus current) {
    status = current;
    TovGMAppsFlyerController::Authorization().isAuthorizationNeeded = [] { return true; };
    TovGMAppsFlyerController::Authorization().authorizationStatus = [] { return status; };
  }
};

}  // namespace TovanGMAppsFlyer

namespace attribution_test {

using appsflyer::AppsFlyerSdk;
using TovanGMAppsFlyer::TovGMAppsFlyerController;

inline void ResetAppsFlyer() {
  TovGMAppsFlyerController::ResetForTesting();
  AppsFlyerSdk::ResetForTesting();
  TovanAd::TovAdController::ResetForTesting();
  TovanGM::TovGmReporting::ResetForTesting();
}

// The 19 keys the bridge strips, each with a value of the kind the service sends.
inline nlohmann::json ExcludedMembers() {
  return {{"click_time", "2025-12-17 09:58:12.000"},
          {"is_branded_link", false},
          {"ts", "1765965492"},
          {"agency", nullptr},
          {"http_referrer", ""},
          {"af_cpi", "0.42"},
          {"cost_cents_USD", "42"},
          {"is_universal_link", false},
          {"install_time", "2025-12-17 10:00:00.000"},
          {"iscache", true},
          {"af_click_lookback", "7d"},
          {"af_r", ""},
          {"clickid", "c-5511"},
          {"redirect_response_data", nullptr},
          {"orig_cost", "0.42"},
          {"match_type", "id_matching"},
          {"retargeting_conversion_type", "none"},
          {"af_message", "organic install"}};  // "is_first_launch" comes from the SDK
}

class TovGMAppsFlyerFixture : public testing_support::GmFixture {
 protected:
  static constexpr double kConversionSeconds = 0.5;

  TovGMAppsFlyerFixture() : previousRoot_(engine::Resources::Root()) {
    ResetAppsFlyer();
    ListenForDeeplinkCheck();
    engine::Resources::SetRoot(dataDir());  // no settings file there unless a test writes one
  }
  ~TovGMAppsFlyerFixture() override {
    ResetAppsFlyer();
    engine::Resources::SetRoot(previousRoot_);
  }

  static nlohmann::json Cases() {
    nlohmann::json organic = ExcludedMembers();
    organic["af_status"] = "Organic";
    organic["media_source"] = "organic";
    nlohmann::json nonOrganic = ExcludedMembers();
    nonOrganic.update({{"af_status", "Non-organic"},
                       {"media_source", "lumen_ads_int"},
                       {"campaign", "runner_winter_ua"},
                       {"af_adset", "tier1_video"},
                       {"af_ad", "fat_runner_15s"}});
    return {{"organic", {{"conversionData", organic}}},
            {"nonOrganic", {{"conversionData", nonOrganic}, {"deepLink", {{"deep_link_value", "level_5"}}}}},
            {"missingStatus", {{"conversionData", {{"media_source", "lumen_ads_int"}}}}},
            {"error", {{"conversionError", "timeout"}, {"deepLinkError", "no link"}}}};
  }
  // A case that answers with this text as the conversion data.
  static nlohmann::json TextCase(const std::string& text) { return {{"conversionDataText", text}}; }

  static nlohmann::json SdkSettings(const std::string& caseName = "organic", nlohmann::json cases = Cases()) {
    return {{"devKeyVariable", "TOVAN_APPSFLYER_TEST_DEV_KEY"},
            {"conversionCaseVariable", "TOVAN_APPSFLYER_TEST_CASE"},
            {"conversionSeconds", kConversionSeconds},
            {"conversionCase", caseName},
            {"cases", std::move(cases)}};
  }

  // The bridge on an object of its own; its Start runs in the next frame.
  TovGMAppsFlyerController& AddBridge() {
    engine::AwakeBatch batch(world());
    auto& object = world().CreateGameObject("AppsFlyer");
    auto& bridge = object.AddComponent<TovGMAppsFlyerController>();
    bridge._devToken = "test-dev-key";
    return bridge;
  }
  TovanGames::TovGmController& AddClient() {
    engine::AwakeBatch batch(world());
    auto& object = world().CreateGameObject("TovGm");
    auto& boot = object.AddComponent<TovanGames::TovGmController>();
    boot._gameId = kGameId;
    boot._secretKey = kSecret;
    return boot;
  }

  // The app's start online: SDK settings, the client and the bridge; the handshake answered and
  // the conversion data delivered.
  void StartApp(const nlohmann::json& settings = SdkSettings()) {
    ASSERT_TRUE(AppsFlyerSdk::LoadSettingsText(settings.dump(), "appsflyer.json"));
    GoOnline();
    client_ = &AddClient();
    bridge_ = &AddBridge();
    RunFrames(2);  // the Starts, then the handshake's first step
    AnswerInitialize();
    RunSeconds(kConversionSeconds + 0.1);
  }
  // A new run of the app on this device.
  void Restart(const nlohmann::json& settings = SdkSettings()) {
    if (bridge_ != nullptr) world().DestroyImmediate(&bridge_->gameObject());
    if (client_ != nullptr) world().DestroyImmediate(&client_->gameObject());
    testing_support::ResetTrackingClient();
    ResetAppsFlyer();
    ListenForDeeplinkCheck();
    config.reset();
    engine::PlayerPrefs::Open(dataDir() + "/prefs.db");
    log().Clear();
    StartApp(settings);
  }

  TovGMAppsFlyerController& bridge() { return *bridge_; }

  // Answers the attribution post with success and the sources given.
  void AnswerAttribution(const nlohmann::json& answer = {{"ServerReturnCode", 0}, {"refSource", "lumen_ads_int"}}) {
    AnswerLast("/updatePlayerAppsFlyerAttributes", 200, answer.dump());
  }
  std::size_t AttributionPosts() { return http->To("/updatePlayerAppsFlyerAttributes").size(); }

  // The bridge's log line as its logger writes it.
  static std::string Line(const std::string& message, const std::string& prefix = "") {
    return "[TovGMAppsFlyerController] " + (prefix.empty() ? "" : "[" + prefix + "]") + ": " + message;
  }
  bool HasDebug(const std::string& message, const std::string& prefix = "") {
    return log().Has(engine::LogType::Warning, "[DEBUG] " + Line(message, prefix));
  }

  static std::vector<std::string> Events() { return AppsFlyerSdk::EventNames(); }

  // Every DeeplinkCheckCompleted value of this run, in order.
  std::vector<bool> completed;

 private:
  void ListenForDeeplinkCheck() {
    completed.clear();
    TovGMAppsFlyerController::DeeplinkCheckCompleted.Subscribe(
        [this](bool hasStatus) { completed.push_back(hasStatus); });
  }

  std::string previousRoot_;
  TovanGames::TovGmController* client_ = nullptr;
  TovGMAppsFlyerController* bridge_ = nullptr;
};

}  // namespace attribution_test
