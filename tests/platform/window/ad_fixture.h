#pragma once
// AdFixture: a world on the manual clock with the stand-in mediation SDK reset around each test,
// small ad settings whose ads always fill after half a second (an interstitial of 5 s, a rewarded
// video of 10 s skippable after 2 s, neither closing by itself for a minute), the SDK initialized
// with every format's plug-ins, helpers that put an ad on screen, and a list of the SDK's
// callbacks that concern the player's hand on the ads.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sdk/mediation/mediation_sdk.h"
#include "tests/support/ui_helpers.h"

namespace ad_test {

using mediation::MediationSdk;

inline const std::string kBanner = "banner-1";
inline const std::string kInterstitial = "inter-1";
inline const std::string kRewarded = "reward-1";

inline constexpr const char* kSettings = R"({
  "seed": 3,
  "initializeSeconds": 0.1,
  "adUnits": [
    {"id": "banner-1", "name": "Test Banner", "format": "banner"},
    {"id": "inter-1", "name": "Test Interstitial", "format": "interstitial"},
    {"id": "reward-1", "name": "Test Rewarded", "format": "rewardedVideo"}
  ],
  "formats": {
    "banner": {"refreshSeconds": 600, "networks": [{"name": "Lumen Ads", "loadDelaySeconds": 0.5}]},
    "interstitial": {"closeWaitSeconds": 60,
                     "networks": [{"name": "Lumen Ads", "loadDelaySeconds": 0.5, "showSeconds": 5}]},
    "rewardedVideo": {"closeWaitSeconds": 60, "rewardLabel": "Coins", "rewardAmount": 1,
                      "networks": [{"name": "Parcel Media", "loadDelaySeconds": 0.5, "showSeconds": 10,
                                    "skippableAfterSeconds": 2}]}
  }
})";

class AdFixture : public testing_support::UiFixture {
 protected:
  AdFixture() { MediationSdk::ResetForTesting(); }
  ~AdFixture() override { MediationSdk::ResetForTesting(); }

  // Settings loaded, the SDK initialized, every format's plug-ins loaded, the callbacks heard.
  void StartSdk() {
    ASSERT_TRUE(MediationSdk::LoadSettingsText(kSettings));
    auto add = [this](const std::string& what) { heard_.push_back(what); };
    MediationSdk::InterstitialClicked.Subscribe([add](const std::string&) { add("InterstitialClicked"); });
    MediationSdk::InterstitialDismissed.Subscribe([add](const std::string&) { add("InterstitialDismissed"); });
    MediationSdk::RewardedVideoClicked.Subscribe([add](const std::string&) { add("RewardedVideoClicked"); });
    MediationSdk::RewardedVideoClosed.Subscribe([add](const std::string&) { add("RewardedVideoClosed"); });
    MediationSdk::RewardedVideoReceivedReward.Subscribe(
        [add](const std::string&, const std::string&, float) { add("RewardedVideoReceivedReward"); });
    MediationSdk::BannerClicked.Subscribe([add](const std::string&) { add("BannerClicked"); });
    MediationSdk::InitializeSdk({.adUnitId = kBanner});
    MediationSdk::LoadBannerPlugins({kBanner});
    MediationSdk::LoadInterstitialPlugins({kInterstitial});
    MediationSdk::LoadRewardedVideoPlugins({kRewarded});
    RunSeconds(0.2);
    ASSERT_TRUE(MediationSdk::IsSdkInitialized());
  }

  // The ad on screen, its count-down just started.
  void ShowInterstitial() {
    MediationSdk::RequestInterstitialAd(kInterstitial);
    RunSeconds(0.6);
    ASSERT_TRUE(MediationSdk::IsAdReady(kInterstitial));
    MediationSdk::ShowInterstitialAd(kInterstitial);
    RunFrames(2);
    ASSERT_TRUE(MediationSdk::Display().fullscreen.has_value());
  }
  void ShowRewarded() {
    MediationSdk::RequestRewardedVideo(kRewarded, {}, "", "", 99999, 99999, "");
    RunSeconds(0.6);
    ASSERT_TRUE(MediationSdk::IsAdReady(kRewarded));
    MediationSdk::ShowRewardedVideo(kRewarded);
    RunFrames(2);
    ASSERT_TRUE(MediationSdk::Display().fullscreen.has_value());
  }
  // A 320 x 50 banner at the bottom centre, visible as it loads.
  void ShowBanner() {
    MediationSdk::RequestBanner(kBanner, mediation::BannerPosition::BottomCenter, {320, 50});
    RunSeconds(0.6);
    ASSERT_TRUE(MediationSdk::Display().banner.visible);
  }

  [[nodiscard]] int HeardCount(const std::string& what) const {
    return static_cast<int>(std::count(heard_.begin(), heard_.end(), what));
  }

  std::vector<std::string> heard_;
};

}  // namespace ad_test
