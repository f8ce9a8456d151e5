/*
 * Shows and removes overlays as the ad controller reports waits for a rewarded video. Initialize
 * connects the start event; each start sets _isWaiting and connects the two events that can end
 * the wait. Whichever comes first calls StopListening, which drops both. All state is static, so
 * there is one wait at a time for the whole process.
 */
#include "screens/templates/ad_ui_controller.h"

#include "ads/tov_ad_controller.h"
#include "foundation/tov_log.h"
#include "navigation/content_params.h"
#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "screens/templates/ad_content_types.h"

namespace TovanTemplates {

namespace {

using TovanAd::TovAdController;
using TovanNavigation::CommonContentTypes;
using TovanNavigation::Nav;

// Built on first use, so it does not depend on the order in which statics are initialized.
TovanLog::TovLog& Log() {
  static TovanLog::TovLog log{"AdUiController", TovanLog::DebugLevels::Debug};
  return log;
}

TovanNavigation::OverlayManager* Overlays(const char* operation) {
  TovanNavigation::OverlayManager* overlays = Nav::Overlay();
  if (overlays == nullptr) Log().Error("There is no overlay manager", operation);
  return overlays;
}

}  // namespace

void AdUiController::Initialize() {
  _startedToWait = TovAdController::StartedToWaitForRewardedVideo.Connect([] { OnStartedToWaitForRewardedVideo(); });
}

void AdUiController::OnStartedToWaitForRewardedVideo() {
  // Set before CloseAndDo, whose callback reads it. The end events are connected even when there
  // is no overlay manager, so the flag is still cleared.
  _isWaiting = true;
  _stoppedToWait = TovAdController::StoppedToWaitForRewardedVideo.Connect([] { OnStoppedToWaitForRewardedVideo(); });
  _adFinished = TovAdController::AdFinished.Connect(
      [](TovanAd::AdFormat format, TovanAd::AdUserResult result) { OnAdFinished(format, result); });
  TovanNavigation::OverlayManager* overlays = Overlays("OnStartedToWaitForRewardedVideo");
  if (overlays == nullptr) return;
  overlays->CloseAndDo([] {
    if (_isWaiting) OpenOverlay(CommonContentTypes::LoadingOverlay);
  });
}

void AdUiController::OnStoppedToWaitForRewardedVideo() {
  StopListening();
  CloseLoadingOverlay();
}

void AdUiController::OnAdFinished(TovanAd::AdFormat format, TovanAd::AdUserResult result) {
  if (format != TovanAd::AdFormat::RewardedVideo) return;
  // Clears the flag first, so a loading overlay still waiting to open stays closed and cannot
  // cover the ads-not-ready one.
  StopListening();
  if (result != TovanAd::AdUserResult::NotAvailable) {
    CloseLoadingOverlay();
    return;
  }
  TovanNavigation::OverlayManager* overlays = Overlays("OnAdFinished");
  if (overlays == nullptr) return;
  overlays->CloseAndDo([] { OpenOverlay(AdContentTypes::AdsNotReadyOverlay); });
}

void AdUiController::StopListening() {
  _isWaiting = false;
  _stoppedToWait.Reset();
  _adFinished.Reset();
}

void AdUiController::OpenOverlay(const std::string& contentType) {
  if (TovanNavigation::OverlayManager* overlays = Overlays("OpenOverlay")) overlays->Open(contentType);
}

void AdUiController::CloseLoadingOverlay() {
  TovanNavigation::OverlayManager* overlays = Overlays("CloseLoadingOverlay");
  // The type is compared first, because another overlay may have become active during the wait.
  if (overlays != nullptr && overlays->CompareActiveContentType(CommonContentTypes::LoadingOverlay)) overlays->Close();
}

void AdUiController::ResetForTesting() {
  _startedToWait.Reset();
  StopListening();
}

}  // namespace TovanTemplates
