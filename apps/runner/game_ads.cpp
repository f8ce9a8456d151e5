#include "apps/runner/game_ads.h"

#include <cmath>
#include <utility>

#include "ads/ad_types.h"
#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "apps/runner/boot_objects.h"
#include "platform/resources/resources.h"
#include "platform/sdk/mediation/mediation_sdk.h"

namespace runner {
namespace {

using TovanAd::AdFormat;
using TovanAd::TovAdController;

constexpr const char* kAdsTemplate = "Prefabs/Ads";

std::string ShownNetwork() {
  const mediation::AdDisplay display = mediation::MediationSdk::Display();
  return display.fullscreen ? display.fullscreen->networkName : std::string();
}

}  // namespace

GameAds::GameAds(engine::World& world, Say say) : world_(world), say_(std::move(say)) {
  const std::string settings = engine::Resources::Root() + "/ads.json";
  // The SDK writes why on the log when the file is missing or wrong; the game goes on without ads.
  if (!mediation::MediationSdk::LoadSettings(settings)) {
    say_("ads: no ads in this run (" + settings + " could not be used)");
    return;
  }
  if (const auto error = InstantiateBootTemplate(world_, kAdsTemplate)) {
    say_("ads: no ads in this run (" + *error + ")");
    return;
  }
  if (TovAdController::Instance() == nullptr) {
    say_("ads: no ads in this run (" + std::string(kAdsTemplate) + " has no ad policy)");
    return;
  }
  available_ = true;

  started_ = TovAdController::AdStarted.Connect([this](AdFormat format) {
    const std::string network = ShownNetwork();
    say_("ads: " + TovanAd::ToString(format) + " on screen" + (network.empty() ? "" : " from " + network) +
         "; the game loses focus until it ends");
  });
  finished_ = TovAdController::AdFinished.Connect([this](AdFormat format, TovanAd::AdUserResult result) {
    say_("ads: " + TovanAd::ToString(format) + " ended: " + TovanAd::ToString(result));
  });
  banner_ = TovAdController::BannerVisibilityStateChanged.Connect(
      [this](bool visible) { say_(std::string("ads: banner ") + (visible ? "shown" : "hidden")); });
  impression_ = TovanAd::TovAd::ImpressionTracked.Connect(
      [this](const std::string&, const mediation::ImpressionData& impression) {
        say_("ads: impression of " + impression.adUnitFormat + " from " +
             (impression.networkName.empty() ? std::string("an unnamed network") : impression.networkName) +
             "; it goes into the next session entry");
      });
  // The banner body runs once the SDK is up (the policy switches the formats on first).
  TovAdController::Instance()->StartBanner();
}

GameAds::~GameAds() = default;

bool GameAds::Showing() { return mediation::MediationSdk::Display().fullscreen.has_value(); }

bool GameAds::LevelEnded() {
  TovAdController* ads = available_ ? TovAdController::Instance() : nullptr;
  if (ads == nullptr) return false;
  const std::string result = ads->StartInterstitial();
  if (result == TovanAd::StartInterstitialResult::OnCooldown) {
    say_("ads: no interstitial after this level: the cooldown has " +
         std::to_string(static_cast<int>(std::ceil(ads->RemainingInterstitialCooldown()))) + " s to go");
    return false;
  }
  if (result == TovanAd::StartInterstitialResult::AdStarted) {
    say_("ads: an interstitial after this level");
    return true;
  }
  say_("ads: no interstitial after this level: none is loaded yet");
  return false;
}

}  // namespace runner
