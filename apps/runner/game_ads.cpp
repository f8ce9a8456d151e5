/*
 * Turns the ad controller's static events into lines for the player and starts the banner. All of
 * it depends on the boot scene having made a controller; without one the object stays unavailable
 * and subscribes to nothing. Subscriptions come before StartBanner, so the banner's first change
 * is heard.
 */
#include "apps/runner/game_ads.h"

#include <utility>

#include "ads/ad_types.h"
#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "platform/sdk/mediation/mediation_sdk.h"

namespace runner {
namespace {

using TovanAd::AdFormat;
using TovanAd::TovAdController;

// The display has a full-screen ad only while one is up; otherwise the name is empty and the
// caller leaves out the "from" part.
std::string ShownNetwork() {
  const mediation::AdDisplay display = mediation::MediationSdk::Display();
  return display.fullscreen ? display.fullscreen->networkName : std::string();
}

}  // namespace

GameAds::GameAds(Say say) : say_(std::move(say)) {
  if (TovAdController::Instance() == nullptr) {
    say_("ads: no ads in this run (the boot scene has no ad policy)");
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
        // A network without a name still gets a readable line.
        say_("ads: impression of " + impression.adUnitFormat + " from " +
             (impression.networkName.empty() ? std::string("an unnamed network") : impression.networkName) +
             "; it goes into the next session entry");
      });
  // The banner body runs once the SDK is up (the policy switches the formats on first).
  TovAdController::Instance()->StartBanner();
}

GameAds::~GameAds() = default;

// Reads the mediation display directly, so it answers even when this object is unavailable or was
// not made.
bool GameAds::Showing() { return mediation::MediationSdk::Display().fullscreen.has_value(); }

}  // namespace runner
