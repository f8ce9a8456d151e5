#pragma once
// TovFacebookController: the static reporter of app events to Facebook. It starts itself when the
// app loads (an engine::AppLoad step): it reports the first open of an install, listens to the ad
// controller's and the ad wrapper's static events, initializes the SDK and activates it once the
// advertiser-tracking flag is known (after the tracking authorization answer, on a platform that
// asks for one). Reports made before activation are held and sent at activation, in report order;
// if the SDK never initializes they are never sent.
//
//   TovanFacebook::TovFacebookController::Report("ATTCustomOverlay", std::nullopt,
//                                                {{"Result", "Allow"}, {"Count", 3}});
//
// Stored: "gmFbIsFirstTime" (0 once the first session started), "facebookFirstLevelCompleted"
// (1 once "FB_FirstLevelCompleted" was reported), and for each of the two once-per-install
// events a pending key ("gmFbFirstOpenPending", "facebookFirstLevelCompletedPending", 1) that
// lives from the report until the SDK took the event: a run that ends before activation sends
// it in the next run instead of losing it. Main thread only.

#include <optional>
#include <string>

#include "foundation/tov_log.h"
#include "gm/tov_gm_idfa_controller.h"
#include "platform/core/event.h"
#include "platform/sdk/facebook/facebook_parameters.h"

namespace TovanFacebook {

class TovFacebookController {
 public:
  // Raised once, when the SDK has been activated; held reports are one-shot subscribers.
  static inline engine::Event<> Activated;

  // Logs the event through the SDK now when it is activated, else at activation.
  static void Report(const std::string& eventName, std::optional<float> valueToSum = std::nullopt,
                     facebook::Parameters parameters = {});
  // "FB_FirstLevelCompleted", once per install.
  static void ReportFirstLevelCompleted();

  // The load-time step (registered with engine::AppLoad as "TovanFacebook.TovFacebookController").
  static void Initialize();

  [[nodiscard]] static bool IsActivated();
  [[nodiscard]] static bool IsFirstSession();
  // Reports waiting for activation.
  [[nodiscard]] static std::size_t HeldReportCount();

  // Back to a process that never initialized: not activated, nothing held, every subscription
  // (its own and Activated's) dropped. The SDK stand-in has its own reset.
  static void ResetForTesting();

 private:
  friend struct TovFacebookControllerProbe;  // tests stand in for the tracking authorization
  friend struct TovFacebookControllerSteps;

  // Where the tracking authorization is read: the back-end client's controller, unless a test
  // stands in for a platform that asks.
  struct AuthorizationSource {
    bool (*isAuthorizationNeeded)() = &TovanGM::TovGmIDFAController::IsAuthorizationNeeded;
    TovanGM::IDFAAuthorizationStatus (*authorizationStatus)() = &TovanGM::TovGmIDFAController::AuthorizationStatus;
  };
  static AuthorizationSource& Authorization();
  static TovanLog::TovLog& Log();
};

}  // namespace TovanFacebook
