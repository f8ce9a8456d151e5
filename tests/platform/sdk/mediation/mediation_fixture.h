/*
 * Lets a test drive the static MediationSdk by running frames of a world and then compare what
 * came back as plain text. A test usually edits BaseSettings, passes it to Start, calls a Request
 * helper, runs time and reads Heard. Callbacks and application events land in heard_ in the order
 * they arrive, while impressions_ also keeps the full data of each impression. Since Start
 * subscribes the recorder, a test that starts again within one run calls ResetForTesting first.
 */
#pragma once
// MediationFixture: a world on the manual clock with the stand-in SDK reset before and after, small
// settings with one network per format that a test edits as JSON before loading, and a recorder that
// hears every SDK callback and the app's focus and pause in one list, with the frame each came in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "tests/support/world_fixture.h"

namespace mediation_test {

using mediation::MediationSdk;

// These ids must match the adUnits in BaseSettings, and tests also spell them out inside expected
// texts such as "BannerLoaded banner-1 50".
inline const std::string kBanner = "banner-1";
inline const std::string kInterstitial = "inter-1";
inline const std::string kRewarded = "reward-1";

struct HeardEvent {
  // The event's name, its id and any extras, joined by single spaces. Tests compare the whole
  // text, so a change of format breaks their expectations.
  std::string what;
  std::int64_t frame;
};

// Writes the app's focus and pause into the recorder's list.
class AppStateProbe final : public engine::Component {
 public:
  // Both pointers are borrowed and used without a check, so they must be set before a focus or
  // pause event arrives. The fixture sets them right after adding the component.
  std::vector<HeardEvent>* out = nullptr;
  engine::World* world = nullptr;

 protected:
  void OnApplicationFocus(bool focused) override {
    out->push_back({focused ? "Focus true" : "Focus false", world->time().FrameCount()});
  }
  void OnApplicationPause(bool paused) override {
    out->push_back({paused ? "Pause true" : "Pause false", world->time().FrameCount()});
  }
};

class MediationFixture : public testing_support::WorldFixture {
 protected:
  MediationFixture() {
    // The SDK's state is static and outlives a fixture, so it is cleared before this test adds
    // anything to it.
    MediationSdk::ResetForTesting();
    auto& probe = world().CreateGameObject("probe").AddComponent<AppStateProbe>();
    probe.out = &heard_;
    probe.world = &world();
  }
  // The recorder's lambdas hold a pointer to this fixture. A destructor's body runs before the
  // members are destroyed, so the reset happens while heard_ and impressions_ still exist.
  ~MediationFixture() override { MediationSdk::ResetForTesting(); }

  // One network per format that always fills after 1 s; interstitial and rewarded shows of 5 s with
  // no close wait, a rewarded video skippable after 2 s.
  static nlohmann::json BaseSettings() {
    return nlohmann::json::parse(R"({
      "seed": 7,
      "initializeSeconds": 0.5,
      "adUnits": [
        {"id": "banner-1", "name": "Test Banner", "format": "banner"},
        {"id": "inter-1", "name": "Test Interstitial", "format": "interstitial"},
        {"id": "reward-1", "name": "Test Rewarded", "format": "rewardedVideo"}
      ],
      "formats": {
        "banner": {"refreshSeconds": 30, "networks": [{"name": "Alpha", "loadDelaySeconds": 1}]},
        "interstitial": {"closeWaitSeconds": 0,
                         "networks": [{"name": "Alpha", "loadDelaySeconds": 1, "showSeconds": 5}]},
        "rewardedVideo": {"closeWaitSeconds": 0, "rewardLabel": "Coins", "rewardAmount": 2,
                          "networks": [{"name": "Alpha", "loadDelaySeconds": 1, "showSeconds": 5,
                                        "skippableAfterSeconds": 2}]}
      }
    })");
  }

  // The settings are turned back into text so that they pass through the SDK's own parser.
  // ASSERT_TRUE returns only from this function, which must therefore return void.
  void Load(const nlohmann::json& settings) { ASSERT_TRUE(MediationSdk::LoadSettingsText(settings.dump())); }

  // Settings loaded, the SDK initialized and every format's plug-ins loaded; the recorder listens.
  void Start(const nlohmann::json& settings = BaseSettings()) {
    Load(settings);
    Listen();
    MediationSdk::InitializeSdk({.adUnitId = kBanner});
    // A request for an ad unit whose plug-ins were not loaded is refused, so all three are loaded
    // here, while initialization is still under way.
    MediationSdk::LoadBannerPlugins({kBanner});
    MediationSdk::LoadInterstitialPlugins({kInterstitial});
    MediationSdk::LoadRewardedVideoPlugins({kRewarded});
    // Covers the 0.5 s of initializeSeconds in BaseSettings. A test that sets a longer time would
    // fail the assertion below.
    RunSeconds(0.6);
    ASSERT_TRUE(MediationSdk::IsSdkInitialized());
    // Drops SdkInitialized, so that a test's expected list starts with its own first request.
    // impressions_ is left as it is.
    heard_.clear();
  }

  void Listen() {
    // Each lambda below takes its own copy of add, which holds only the fixture's pointer. The
    // frame is read when the event arrives, not when the listener is subscribed.
    auto add = [this](std::string text) { heard_.push_back({std::move(text), world().time().FrameCount()}); };
    MediationSdk::SdkInitialized.Subscribe([add](const std::string& id) { add("SdkInitialized " + id); });
    // The cast keeps the text short: a height of 50 gives "50", where std::to_string on the float
    // would give "50.000000". Any fraction is cut off.
    MediationSdk::BannerLoaded.Subscribe(
        [add](const std::string& id, float h) { add("BannerLoaded " + id + " " + std::to_string(static_cast<int>(h))); });
    MediationSdk::BannerFailed.Subscribe([add](const std::string& id, const std::string& e) { add("BannerFailed " + id + " " + e); });
    MediationSdk::BannerClicked.Subscribe([add](const std::string& id) { add("BannerClicked " + id); });
    MediationSdk::InterstitialLoaded.Subscribe([add](const std::string& id) { add("InterstitialLoaded " + id); });
    MediationSdk::InterstitialFailed.Subscribe(
        [add](const std::string& id, const std::string& e) { add("InterstitialFailed " + id + " " + e); });
    MediationSdk::InterstitialShown.Subscribe([add](const std::string& id) { add("InterstitialShown " + id); });
    MediationSdk::InterstitialDismissed.Subscribe([add](const std::string& id) { add("InterstitialDismissed " + id); });
    MediationSdk::InterstitialExpired.Subscribe([add](const std::string& id) { add("InterstitialExpired " + id); });
    MediationSdk::InterstitialClicked.Subscribe([add](const std::string& id) { add("InterstitialClicked " + id); });
    MediationSdk::RewardedVideoLoaded.Subscribe([add](const std::string& id) { add("RewardedVideoLoaded " + id); });
    MediationSdk::RewardedVideoFailed.Subscribe(
        [add](const std::string& id, const std::string& e) { add("RewardedVideoFailed " + id + " " + e); });
    MediationSdk::RewardedVideoFailedToPlay.Subscribe(
        [add](const std::string& id, const std::string& e) { add("RewardedVideoFailedToPlay " + id + " " + e); });
    MediationSdk::RewardedVideoShown.Subscribe([add](const std::string& id) { add("RewardedVideoShown " + id); });
    MediationSdk::RewardedVideoClosed.Subscribe([add](const std::string& id) { add("RewardedVideoClosed " + id); });
    MediationSdk::RewardedVideoExpired.Subscribe([add](const std::string& id) { add("RewardedVideoExpired " + id); });
    MediationSdk::RewardedVideoClicked.Subscribe([add](const std::string& id) { add("RewardedVideoClicked " + id); });
    // With the base settings this gives "RewardedVideoReceivedReward reward-1 Coins 2".
    MediationSdk::RewardedVideoReceivedReward.Subscribe([add](const std::string& id, const std::string& label, float amount) {
      add("RewardedVideoReceivedReward " + id + " " + label + " " + std::to_string(static_cast<int>(amount)));
    });
    // The text holds only the serving network's name, so the whole record is stored too, for
    // checks on its format or priority.
    MediationSdk::ImpressionTracked.Subscribe([this, add](const std::string& id, const mediation::ImpressionData& data) {
      impressions_.push_back(data);
      add("ImpressionTracked " + id + " " + data.networkName);
    });
  }

  void RequestInterstitial() { MediationSdk::RequestInterstitialAd(kInterstitial, "kw", ""); }
  // "kw" and 99999 are read back from MediationSdk::Requests() by a test, so they can't be changed
  // here alone.
  void RequestRewarded() { MediationSdk::RequestRewardedVideo(kRewarded, {}, "kw", "", 99999, 99999, ""); }
  void RequestBanner() {
    // A maximum of 320 x 50 leaves the network's creative uncut, which is why the load events for
    // this request end in 50.
    MediationSdk::RequestBanner(kBanner, mediation::BannerPosition::BottomCenter, {320, 50}, "", "");
  }

  // What was heard, without the frames.
  [[nodiscard]] std::vector<std::string> Heard() const {
    std::vector<std::string> out;
    for (const auto& h : heard_) out.push_back(h.what);
    return out;
  }
  // False when the event is missing and also when it came twice. Other events and their order
  // don't matter.
  [[nodiscard]] bool HeardOnce(const std::string& what) const {
    return std::count_if(heard_.begin(), heard_.end(), [&](const auto& h) { return h.what == what; }) == 1;
  }
  // Calling back() on an empty vector is undefined, so a test must first make sure that an
  // impression has come.
  [[nodiscard]] const mediation::ImpressionData& LastImpression() const { return impressions_.back(); }

  std::vector<HeardEvent> heard_;
  // Grows through the whole test: clearing heard_ does not touch it, so its size counts the
  // impressions since the fixture was made.
  std::vector<mediation::ImpressionData> impressions_;
};

}  // namespace mediation_test
