#pragma once
// AdUiController: the overlays around a rewarded video. It starts itself when the app loads (an
// engine::AppLoad step) and only subscribes: while the ad policy waits for a rewarded video to
// load, the loading overlay is shown (replacing any active overlay); when the wait ends the
// loading overlay closes, and a video that turns out not to be available replaces it with the
// ads-not-ready overlay.
//
// Unlike a plain "close the active overlay", the ends of a wait close only the loading overlay,
// and a loading overlay whose opening was still deferred (behind another overlay's close) does
// not open once the wait is over: an overlay someone else opened stays, and no loading overlay
// is left on screen with nothing to wait for.

#include <string>

#include "ads/ad_types.h"
#include "platform/core/event.h"

namespace TovanTemplates {

class AdUiController {
 public:
  // The load-time step (registered as "TovanTemplates.AdUiController"); calling it again replaces
  // the subscription rather than doubling it.
  static void Initialize();

  // Waiting for a rewarded video: between the start of a wait and its end.
  [[nodiscard]] static bool IsWaitingForRewardedVideo() { return _isWaiting; }

  // Back to a process that never loaded: no subscriptions, not waiting.
  static void ResetForTesting();

 private:
  static void OnStartedToWaitForRewardedVideo();
  static void OnStoppedToWaitForRewardedVideo();
  static void OnAdFinished(TovanAd::AdFormat format, TovanAd::AdUserResult result);
  static void StopListening();
  static void OpenOverlay(const std::string& contentType);
  static void CloseLoadingOverlay();

  static inline bool _isWaiting = false;
  static inline engine::ScopedSubscription _startedToWait;
  static inline engine::ScopedSubscription _stoppedToWait;  // during a wait
  static inline engine::ScopedSubscription _adFinished;     // during a wait
};

}  // namespace TovanTemplates
