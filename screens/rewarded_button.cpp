/*
 * Carries a video request from StartRewarded to the AdResulted event. StartRewarded listens to the
 * ad controller's shared events and then asks for the video. The result comes from OnAdFinished,
 * from OnAdRequestResult when no ad was filled, or from CheckAdStarted when a ready video did not
 * start in time. Whichever reports first drops the result subscriptions and clears _pending, so
 * late events of that request find no listener.
 */
#include "screens/rewarded_button.h"

#include <cmath>
#include <string>

#include "ads/tov_ad_controller.h"
#include "foundation/coroutine_controller.h"
#include "gm/tov_gm_controller_base.h"
#include "platform/core/log.h"

namespace {

using TovanAd::AdFormat;
using TovanAd::AdNetworkResult;
using TovanAd::AdUserResult;
using TovanAd::TovAdController;

const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

// Called only to create the remote setting before the first request needs it; the value is read
// again for each timed request.
void RewardedButton::Awake() { static_cast<void>(RewardedStartTimeout()); }

void RewardedButton::OnEnable() { ToggleRewardedButton(true); }

void RewardedButton::OnDestroy() {
  _adFinished.Reset();
  _adRequestResult.Reset();
  StopWaitingForStart();
}

float RewardedButton::RewardedStartTimeout() {
  if (_rewardedStartTimeout == nullptr)
    _rewardedStartTimeout = std::make_unique<TovanGM::RemoteFloat>(kStartTimeoutKey, kDefaultStartTimeout);
  const float seconds = _rewardedStartTimeout->Value();
  // NaN, infinity and negative values fall through to the default: -1 gives 5 seconds. Zero is
  // accepted.
  if (std::isfinite(seconds) && seconds >= 0) return seconds;
  // A setting from the server: a value no wait can have must not leave the request hanging.
  _log.Warning("rewardedStartTimeout is " + _rewardedStartTimeout->ConvertToString() + "; waiting " +
               std::to_string(static_cast<int>(kDefaultStartTimeout)) + " seconds instead");
  return kDefaultStartTimeout;
}

void RewardedButton::ToggleRewardedButton(bool toggle) {
  if (engine::Button* button = _rewardedButton.Get()) button->SetInteractable(toggle);
}

bool RewardedButton::IsInteractable() const {
  const engine::Button* button = _rewardedButton.Get();
  return button != nullptr && button->interactable();
}

void RewardedButton::StartRewarded() {
  _log.Debug("Start Rewarded");
  const std::uint64_t request = ++_request;
  _pending = true;
  StopWaitingForStart();
  _rewardedAdStarted = false;

  const engine::Ref<RewardedButton> self(this);
  // Both result subscriptions are in place before the controller is called, so a result raised
  // during that call is not missed.
  _adFinished = TovAdController::AdFinished.Connect([self](AdFormat format, AdUserResult result) {
    if (RewardedButton* button = self.Get()) button->OnAdFinished(format, result);
  });
  _adRequestResult = TovAdController::AdRequestResult.Connect([self](AdFormat format, AdNetworkResult result) {
    if (RewardedButton* button = self.Get()) button->OnAdRequestResult(format, result);
  });

  TovAdController* ads = TovAdController::Instance();
  if (ads == nullptr) {
    // No ad policy in the scene: there is no video to give, and the caller still waits for a result.
    _log.Error("There is no ad controller to show a rewarded video");
    // This reports before StartRewarded returns, so a caller has to connect to AdResulted first.
    OnAdFinished(AdFormat::RewardedVideo, AdUserResult::NotAvailable);
    return;
  }
  // The start time-out covers only a video that is ready now; otherwise no timer is set and the
  // button is left as it is.
  if (ads->IsRewardedVideoReady()) {
    ToggleRewardedButton(false);
    _log.Debug("** Waiting for Ad to Start **");
    _adStarted = TovAdController::AdStarted.Connect([self](AdFormat format) {
      if (RewardedButton* button = self.Get()) button->OnAdStarted(format);
    });
    _pauseStateChanged = TovanGM::TovGmControllerBase::PauseStateChanged.Connect([self](bool paused) {
      if (RewardedButton* button = self.Get()) button->OnApplicationPaused(paused);
    });
    // With a 5 second time-out, a request at 0 s and another at 3 s, the check at 5 s carries the
    // old number and returns; the check at 8 s is the one that counts.
    TovanCoroutine::CoroutineController::DoAfterGivenTime(
        RewardedStartTimeout(),
        [self, request] {
          if (RewardedButton* button = self.Get()) button->CheckAdStarted(request);
        },
        std::nullopt, false, true);
  }
  ads->StartRewarded(_reason);
}

void RewardedButton::CheckAdStarted(std::uint64_t request) {
  // Only the latest request, and only while its result is still owed.
  if (request != _request || !_pending || _rewardedAdStarted) return;
  _log.Debug("** Rewarded Ad Did not Started, Aborting **");
  _adStarted.Reset();
  // A time-out ends through the same path as a finished ad, so the clean-up is shared and
  // listeners get false.
  OnAdFinished(AdFormat::RewardedVideo, AdUserResult::Aborted);
}

void RewardedButton::OnApplicationPaused(bool paused) {
  engine::Log::Info(std::string("**** Application Paused : ") + BoolText(paused));
  if (!paused) return;
  _rewardedAdStarted = true;  // the full-screen ad pauses the app
  StopWaitingForStart();
}

void RewardedButton::OnAdStarted(AdFormat format) {
  if (format != AdFormat::RewardedVideo) return;
  _log.Debug("** On Ad Started = TRUE **");
  StopWaitingForStart();
  _rewardedAdStarted = true;
}

void RewardedButton::OnAdRequestResult(AdFormat format, AdNetworkResult result) {
  if (format != AdFormat::RewardedVideo) return;
  _log.Debug("OnAdRequestResult: " + TovanAd::ToString(result));
  _adRequestResult.Reset();
  // A fill only means that an ad was found. The outcome is still owed, so _adFinished stays
  // connected.
  if (result == AdNetworkResult::Fill) return;
  ToggleRewardedButton(true);
  _adFinished.Reset();
  StopWaitingForStart();
  _pending = false;
  AdResulted.Invoke(false);
}

void RewardedButton::OnAdFinished(AdFormat format, AdUserResult result) {
  if (format != AdFormat::RewardedVideo) return;
  _log.Debug("OnAdFinished:" + TovanAd::ToString(result));
  _adFinished.Reset();
  _adRequestResult.Reset();
  StopWaitingForStart();
  // Set before the event, because MultiplyElement reads IsInteractable in its handler.
  if (result != AdUserResult::Watched || _isReusable) ToggleRewardedButton(true);
  // Cleared before the event: a listener may start the next request at once, and clearing
  // afterwards would wipe that request's _pending.
  _pending = false;
  _rewardedAdStarted = false;
  AdResulted.Invoke(result == AdUserResult::Watched);
}

// Drops only the signs of a start; the two result subscriptions stay connected.
void RewardedButton::StopWaitingForStart() {
  _adStarted.Reset();
  _pauseStateChanged.Reset();
}
