#pragma once
// AdsFixture: the back-end client's fixture (manual clock, scripted HTTP, captured SDK log lines)
// with the stand-in mediation SDK driven by settings text, helpers that build the ads object as
// the scene does, and a recorder that writes every ads event into one ordered list.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "ads/ad_unit_settings.h"
#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_reporting.h"
#include "gm/tov_gm_session_reporting.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "tests/gm/gm_fixture.h"

namespace testing_support {

inline void ResetAds() {
  mediation::MediationSdk::ResetForTesting();
  TovanAd::TovAd::ResetForTesting();
  TovanAd::TovAdController::ResetForTesting();
}

class AdsFixture : public GmFixture {
 protected:
  static constexpr const char* kBundle = "com.tovan.runner";
  static constexpr const char* kBanner = "and-banner";
  static constexpr const char* kInterstitial = "and-inter";
  static constexpr const char* kRewarded = "and-rewarded";

  AdsFixture() {
    ResetAds();
    engine::Application::SetIdentifier(kBundle);
    SetUpClient();  // the reporting the wrapper counts ads with
  }
  ~AdsFixture() override { ResetAds(); }

  // The stand-in's settings: every ad unit of the tests, one network per format that fills after
  // a second. Tests change members before loading it.
  static nlohmann::json SdkSettings() {
    nlohmann::json units = nlohmann::json::array();
    const auto unit = [&units](const char* id, const char* format) {
      units.push_back({{"id", id}, {"name", std::string("Runner ") + id}, {"format", format}});
    };
    for (const char* prefix : {"and", "ios", "other"}) {
      unit((std::string(prefix) + "-banner").c_str(), "banner");
      unit((std::string(prefix) + "-inter").c_str(), "interstitial");
      unit((std::string(prefix) + "-rewarded").c_str(), "rewardedVideo");
    }
    const auto network = [](double revenue) {
      return nlohmann::json::array({{{"name", "Meadowlark"}, {"revenuePerImpression", revenue}}});
    };
    return {{"seed", 7},
            {"initializeSeconds", 0.5},
            {"adUnits", units},
            {"formats",
             {{"banner", {{"loadDelaySeconds", 1}, {"refreshSeconds", 30}, {"networks", network(0.0005)}}},
              {"interstitial",
               {{"loadDelaySeconds", 1}, {"showSeconds", 5}, {"closeWaitSeconds", 1}, {"networks", network(0.01)}}},
              {"rewardedVideo",
               {{"loadDelaySeconds", 1}, {"showSeconds", 10}, {"closeWaitSeconds", 1}, {"networks", network(0.02)}}}}}};
  }
  static void LoadSdk(const nlohmann::json& settings = SdkSettings()) {
    ASSERT_TRUE(mediation::MediationSdk::LoadSettingsText(settings.dump(), "ads.json"));
  }

  static TovanAd::AdUnit Unit(const std::string& prefix) {
    return TovanAd::AdUnit{prefix + "-banner", prefix + "-inter", prefix + "-rewarded"};
  }
  // This bundle: Android and iOS production ids, plus test ids that must never be chosen.
  static TovanAd::AdUnitKeys Keys() {
    TovanAd::PlatformSettings platforms;
    platforms.Android.Set(TovanAd::AdEnvironment::Production, Unit("and"));
    platforms.Android.Set(TovanAd::AdEnvironment::Test, Unit("test"));
    platforms.IOS.Set(TovanAd::AdEnvironment::Production, Unit("ios"));
    TovanAd::PlatformSettings other;
    other.Android.Set(TovanAd::AdEnvironment::Production, Unit("other"));
    TovanAd::AdUnitKeys keys;
    keys.Set(kBundle, platforms);
    keys.Set("com.tovan.other", other);
    return keys;
  }

  // The wrapper alone on a scene object, as the tests of its own operations use it.
  TovanAd::TovAd& MakeWrapper(const TovanAd::AdUnitKeys& keys = Keys()) {
    engine::AwakeBatch batch(world());
    auto& object = world().CreateGameObject("Ads");
    auto& ad = object.AddComponent<TovanAd::TovAd>();
    ad._adUnitKeys = keys;
    return ad;
  }
  // Wrapper and policy on one object, as the boot scene has them; Start runs in the next frame.
  TovanAd::TovAdController& MakeAds(const TovanAd::AdUnitKeys& keys = Keys()) {
    engine::AwakeBatch batch(world());
    auto& object = world().CreateGameObject("Ads");
    object.AddComponent<TovanAd::TovAd>()._adUnitKeys = keys;
    return object.AddComponent<TovanAd::TovAdController>();
  }

  void GoOffline() {
    backend().SetReachability(engine::NetworkReachability::NotReachable);
    TovanUtils::InternetConnectionController::SetHasConnection(false);
  }

  // Runs frames until the condition holds; false when `seconds` of real time pass first.
  bool RunUntil(const std::function<bool()>& condition, double seconds, double dt = kFrame) {
    const double end = Now() + seconds;
    while (!condition()) {
      if (Now() >= end) return false;
      RunFrames(1, dt);
    }
    return true;
  }
  // Real seconds since the world started.
  double Now() { return world().time().RealtimeSinceStartup(); }

  static std::size_t RequestsOf(mediation::Format format) {
    std::size_t count = 0;
    for (const auto& r : mediation::MediationSdk::Requests()) count += r.format == format ? 1 : 0;
    return count;
  }

  TovanGM::TovGmSessionReporting& session() { return TovanGM::TovGm::Reporting()->SessionReporting(); }
  // The impression record of a network and format, or null.
  const TovanGM::ImpressionData* Impression(const std::string& network, const std::string& format) {
    for (const auto& record : session().ImpressionDataCollection())
      if (record.AdNetwork == network && record.AdUnitFormat == format) return &record;
    return nullptr;
  }

  // Every event of the wrapper, in order, as text: "AdFinished(RewardedVideo, Watched)".
  void Record(TovanAd::TovAd& ad) {
    using namespace TovanAd;
    subscriptions.push_back(ad.AdRequestResult.Connect([this](AdFormat f, AdNetworkResult r) {
      events.push_back("AdRequestResult(" + ToString(f) + ", " + ToString(r) + ")");
    }));
    subscriptions.push_back(
        ad.AdStarted.Connect([this](AdFormat f) { events.push_back("AdStarted(" + ToString(f) + ")"); }));
    subscriptions.push_back(ad.AdFinished.Connect([this](AdFormat f, AdUserResult r) {
      events.push_back("AdFinished(" + ToString(f) + ", " + ToString(r) + ")");
    }));
    subscriptions.push_back(ad.RewardedVideoFinished.Connect([this](const std::string& reason, AdUserResult r) {
      events.push_back("RewardedVideoFinished(" + reason + ", " + ToString(r) + ")");
    }));
    subscriptions.push_back(ad.BannerVisibilityStateChanged.Connect([this](bool v) {
      events.push_back(std::string("BannerVisibilityStateChanged(") + (v ? "True" : "False") + ")");
    }));
    subscriptions.push_back(ad.RewardedVideoWatchableStateChanged.Connect([this](bool v) {
      events.push_back(std::string("RewardedVideoWatchableStateChanged(") + (v ? "True" : "False") + ")");
    }));
    subscriptions.push_back(
        ad.InterstitialStartAttempted.Connect([this] { events.push_back("InterstitialStartAttempted"); }));
    subscriptions.push_back(
        ad.StartedToWaitForRewardedVideo.Connect([this] { events.push_back("StartedToWaitForRewardedVideo"); }));
    subscriptions.push_back(
        ad.StoppedToWaitForRewardedVideo.Connect([this] { events.push_back("StoppedToWaitForRewardedVideo"); }));
  }
  // The recorded events that start with the text, in order.
  std::vector<std::string> EventsStartingWith(const std::string& head) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind(head, 0) == 0) out.push_back(e);
    return out;
  }
  bool HasEvent(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  std::vector<std::string> events;
  std::vector<engine::ScopedSubscription> subscriptions;
};

}  // namespace testing_support
