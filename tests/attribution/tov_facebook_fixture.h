#pragma once
// TovFacebookFixture: a world on the manual clock, the SDK's log lines on and captured, the
// stand-in Facebook SDK on small settings, and the reporter started as the app starts it. A
// restart resets the process-wide state (reporter, SDK, ad events) and reopens the preference
// store, as a new run of the app on the same device finds it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "attribution/tov_facebook_controller.h"
#include "foundation/tov_log.h"
#include "gm/tov_gm_idfa_controller.h"
#include "platform/prefs/player_prefs.h"
#include "platform/resources/resources.h"
#include "platform/sdk/facebook/facebook_sdk.h"
#include "tests/support/world_fixture.h"

namespace TovanFacebook {

// Stands in for the tracking authorization of a platform that asks the user.
struct TovFacebookControllerProbe {
  static inline TovanGM::IDFAAuthorizationStatus status = TovanGM::IDFAAuthorizationStatus::NotDetermined;
  static void AuthorizationNeeded(TovanGM::IDFAAuthorizationStatus current) {
    status = current;
    TovFacebookController::Authorization().isAuthorizationNeeded = [] { return true; };
    TovFacebookController::Authorization().authorizationStatus = [] { return status; };
  }
};

}  // namespace TovanFacebook

namespace attribution_test {

using facebook::FacebookSdk;
using TovanFacebook::TovFacebookController;

inline void ResetFacebook() {
  TovFacebookController::ResetForTesting();
  FacebookSdk::ResetForTesting();
  TovanAd::TovAdController::ResetForTesting();
  TovanAd::TovAd::ResetForTesting();
  TovanGM::TovGmIDFAController::ResetForTesting();
}

class TovFacebookFixture : public testing_support::WorldFixture {
 protected:
  static constexpr double kInitSeconds = 0.5;

  TovFacebookFixture() : previousRoot_(engine::Resources::Root()) {
    ResetFacebook();
    engine::Resources::SetRoot(dataDir());  // no settings file there unless a test writes one
    TovanLog::TovLog::IsDebugModeOn = true;
  }
  ~TovFacebookFixture() override {
    TovanLog::TovLog::IsDebugModeOn = false;
    ResetFacebook();
    engine::Resources::SetRoot(previousRoot_);
  }

  static nlohmann::json SdkSettings() {
    return {{"appIdVariable", "TOVAN_FACEBOOK_TEST_APP_ID"}, {"initializeSeconds", kInitSeconds}};
  }
  static void LoadSdk(const nlohmann::json& settings = SdkSettings()) {
    ASSERT_TRUE(FacebookSdk::LoadSettingsText(settings.dump(), "facebook.json"));
  }

  // The app's start: SDK settings, then the reporter's load-time step.
  void Start(const nlohmann::json& settings = SdkSettings()) {
    LoadSdk(settings);
    TovFacebookController::Initialize();
  }
  // Start and wait until the SDK is activated (on a platform that needs no authorization).
  void StartActivated() {
    Start();
    RunSeconds(kInitSeconds + 0.1);
    ASSERT_TRUE(TovFacebookController::IsActivated());
  }
  // A new run of the app on this device: nothing of the process survives, the stored keys do.
  void Restart(const nlohmann::json& settings = SdkSettings()) {
    ResetFacebook();
    engine::PlayerPrefs::Open(dataDir() + "/prefs.db");
    Start(settings);
  }

  // The reporter's log line as its logger writes it.
  static std::string Line(const std::string& message, const std::string& prefix = "") {
    return "[TovFacebookController] " + (prefix.empty() ? "" : "[" + prefix + "]") + ": " + message;
  }
  bool HasDebug(const std::string& message, const std::string& prefix = "") {
    return log().Has(engine::LogType::Warning, "[DEBUG] " + Line(message, prefix));
  }

  static std::vector<std::string> Sent() { return FacebookSdk::SentEventNames(); }
  // The last event the SDK took.
  static const facebook::AppEventRecord& Last() { return FacebookSdk::LoggedEvents().back(); }

 private:
  std::string previousRoot_;
};

}  // namespace attribution_test
