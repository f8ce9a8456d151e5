/*
 * Runs one consent decision from opening to report. Open counts the showing, listens for the
 * authorization answer, and either starts the banner-hiding routine or waits for a banner event
 * that starts it. Both buttons lock the choice and report it, but Later closes the overlay itself,
 * while Allow leaves that to the status event. _lastBannerVisibility carries the banner's state
 * from Open, or from a later banner event, to Close, which decides by it whether to show the
 * banner again.
 */
#include "screens/templates/idfa_authorization_overlay.h"

#include <map>

#include "ads/tov_ad_controller.h"
#include "attribution/tov_facebook_controller.h"
#include "attribution/tov_gm_appsflyer_controller.h"
#include "foundation/coroutine_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_config.h"
#include "platform/prefs/player_prefs.h"
#include "platform/tween/ui_tweens.h"

namespace TovanTemplates {

namespace {

using TovanAd::TovAdController;
using TovanCoroutine::CoroutineController;
using TovanGM::TovGmIDFAController;

// This text goes into the reports as well as the log, so changing its spelling changes the
// reported values.
const char* BoolText(bool value) { return value ? "True" : "False"; }

engine::Color WithAlpha(engine::Color color, float alpha) {
  color.a = alpha;
  return color;
}

}  // namespace

int IDFAAuthorizationOverlay::_totalShowCount() { return engine::PlayerPrefs::GetInt(_totalShowCountKey, 0); }

void IDFAAuthorizationOverlay::_totalShowCount(int value) { engine::PlayerPrefs::SetInt(_totalShowCountKey, value); }

void IDFAAuthorizationOverlay::Awake() {
  OverlayView::Awake();
  _headerString = std::make_unique<TovanGM::RemoteString>("idfaAuthorizationHeader", kDefaultHeader);
  _descriptionString = std::make_unique<TovanGM::RemoteString>("idfaAuthorizationDesc", kDefaultDescription);
  // Taken here, before the first pulse changes the image, because StopGlow rebuilds the color from
  // it.
  if (engine::Image* glow = _glowImage.Get()) _initialGlowColor = glow->color();
  // The listeners hold a Ref and look the view up on each click, so a click does nothing once the
  // Ref yields null.
  const engine::Ref<IDFAAuthorizationOverlay> self(this);
  if (engine::Button* later = _laterButton.Get())
    _laterClicked = later->ConnectListener([self] {
      if (IDFAAuthorizationOverlay* view = self.Get()) view->LaterClicked();
    });
  if (engine::Button* allow = _allowButton.Get())
    _allowClicked = allow->ConnectListener([self] {
      if (IDFAAuthorizationOverlay* view = self.Get()) view->AllowClicked();
    });
}

void IDFAAuthorizationOverlay::OnDestroy() {
  // The routine and the glow would otherwise outlive the view that owns them.
  StopHidingBanner();
  _glowTween.Kill();
  OverlayView::OnDestroy();
}

void IDFAAuthorizationOverlay::Open(const TovanNavigation::OverlayParamsPtr& p) {
  // Parameters of another type, or none, give null here; the readers of _params then take both
  // flags as false.
  _params = std::dynamic_pointer_cast<IDFAAuthorizationOverlayParams>(p);
  // Counted at opening, so the decision made in this showing already sees it: on the first showing
  // the store goes from 0 to 1 and the report carries 1.
  _totalShowCount(_totalShowCount() + 1);

  const engine::Ref<IDFAAuthorizationOverlay> self(this);
  _authorizationStatusChanged =
      TovGmIDFAController::AuthorizationStatusChanged.Connect([self](TovanGM::IDFAAuthorizationStatus status) {
        if (IDFAAuthorizationOverlay* view = self.Get()) view->OnAuthorizationStatusChanged(status);
      });

  TovAdController* ads = TovAdController::Instance();
  // With no ad controller the banner counts as hidden. The events below are connected without an
  // instance, so a banner that turns up later is still noticed.
  _lastBannerVisibility = ads != nullptr && ads->IsBannerVisible();
  if (_lastBannerVisibility) {
    StartHidingBanner();
  } else {
    // A banner that loads or shows while the overlay is open is hidden too.
    _bannerVisibilityStateChanged = TovAdController::BannerVisibilityStateChanged.Connect([self](bool visible) {
      if (IDFAAuthorizationOverlay* view = self.Get()) view->OnBannerVisibilityStateChanged(visible);
    });
    _adRequestResult = TovAdController::AdRequestResult.Connect(
        [self](TovanAd::AdFormat format, TovanAd::AdNetworkResult result) {
          if (IDFAAuthorizationOverlay* view = self.Get()) view->OnBannerRequestResult(format, result);
        });
  }

  OverlayView::Open(p);
  // Either decision disables both buttons, so each opening has to enable them again.
  SetDecisionButtonsInteractable(true);
  if (engine::Text* header = _headerText.Get()) header->SetText(_headerString->Value());
  if (engine::Text* description = _descriptionText.Get()) description->SetText(_descriptionString->Value());

  if (engine::Image* glow = _glowImage.Get()) {
    _glowTween.Kill();
    // Fades from the present color to alpha 0 in 0.6 s and, by Yoyo, back again without end, so
    // one full pulse takes 1.2 s. The earlier tween is killed first so that two never drive the
    // same image.
    _glowTween = engine::TweenColor(*glow, WithAlpha(glow->color(), 0), 0.6f).WithLoops(-1, engine::LoopType::Yoyo);
  }
}

void IDFAAuthorizationOverlay::Close() {
  _authorizationStatusChanged.Reset();
  _bannerVisibilityStateChanged.Reset();
  _adRequestResult.Reset();
  StopHidingBanner();
  OverlayView::Close();
  StopGlow();
  // Comes after the subscriptions and the routine are gone. A routine still running would hide the
  // banner again within 0.1 s, and a live visibility subscription could start a new one.
  if (_lastBannerVisibility) {
    if (TovAdController* ads = TovAdController::Instance()) ads->ToggleBannerVisibility(true);
  }
}

void IDFAAuthorizationOverlay::AllowClicked() {
  StopGlow();
  // Disabled before the report and the request, so a second click cannot send either twice.
  SetDecisionButtonsInteractable(false);
  ReportDecision("Allow");
  // The overlay stays until the authorization flow reports its answer.
  TovGmIDFAController::RequestAuthorization(_params != nullptr && _params->OpenedAtStart,
                                            _params != nullptr && _params->IsInitial);
}

// No system dialog is requested on this path. The callback runs after the close has been asked
// for, and it is what ends the attempt.
void IDFAAuthorizationOverlay::LaterClicked() {
  SetDecisionButtonsInteractable(false);
  ReportDecision("Later");
  CloseOverlay();
  TovGmIDFAController::ExecuteCallback();
}

// Any status closes the overlay, whatever the answer was; the value is not looked at.
void IDFAAuthorizationOverlay::OnAuthorizationStatusChanged(TovanGM::IDFAAuthorizationStatus /*status*/) {
  CloseOverlay();
}

void IDFAAuthorizationOverlay::SetDecisionButtonsInteractable(bool interactable) {
  if (engine::Button* later = _laterButton.Get()) later->SetInteractable(interactable);
  if (engine::Button* allow = _allowButton.Get()) allow->SetInteractable(interactable);
}

// Alpha is forced to 1 because a killed tween leaves the image wherever the fade had got to, for
// example at 0.4.
void IDFAAuthorizationOverlay::StopGlow() {
  _glowTween.Kill();
  if (engine::Image* glow = _glowImage.Get()) glow->SetColor(WithAlpha(_initialGlowColor, 1));
}

// The key alone does not prove that the routine runs. If it was stopped elsewhere the key is still
// set, and the second check lets this call start it anew.
void IDFAAuthorizationOverlay::StartHidingBanner() {
  // Both banner events may arrive in one opening; one routine hides for both.
  if (_hideBannerRoutineKey.has_value() && CoroutineController::IsCoroutineRunning(*_hideBannerRoutineKey)) return;
  _hideBannerRoutineKey = kHideBannerRoutineKey;
  CoroutineController::StartCoroutine(HideBannerRoutine(), kHideBannerRoutineKey, false);
}

// Clearing the key makes a repeated call do nothing, so Close and OnDestroy can both call it.
void IDFAAuthorizationOverlay::StopHidingBanner() {
  if (!_hideBannerRoutineKey.has_value()) return;
  CoroutineController::StopCoroutine(*_hideBannerRoutineKey);
  _hideBannerRoutineKey.reset();
}

// Never ends by itself; only StopHidingBanner stops it here. It hides again on every pass, so a
// banner shown by other code disappears at the next one. Being static, it uses no member of the
// view.
engine::Routine IDFAAuthorizationOverlay::HideBannerRoutine() {
  for (;;) {
    co_yield engine::WaitForSeconds(0.1);
    if (TovAdController* ads = TovAdController::Instance()) ads->ToggleBannerVisibility(false);
  }
}

void IDFAAuthorizationOverlay::OnBannerRequestResult(TovanAd::AdFormat format, TovanAd::AdNetworkResult result) {
  // Other results leave the subscription in place: an interstitial fill is ignored, and a banner
  // fill after it still counts.
  if (format != TovanAd::AdFormat::Banner || result != TovanAd::AdNetworkResult::Fill) return;
  _adRequestResult.Reset();
  // The banner was not visible at Open, but it has now loaded, so Close has to show it.
  _lastBannerVisibility = true;
  StartHidingBanner();
}

void IDFAAuthorizationOverlay::OnBannerVisibilityStateChanged(bool visible) {
  Log.Debug(std::string("****** OnBannerVisibilityStateChanged: ") + BoolText(visible));
  // A hidden banner does not clear _lastBannerVisibility; otherwise the routine's own hiding could
  // make Close forget to bring the banner back.
  if (!visible) return;
  _bannerVisibilityStateChanged.Reset();
  _lastBannerVisibility = true;
  StartHidingBanner();
}

// Copies all it needs by value now, because the report may run much later, when _params may belong
// to another opening.
void IDFAAuthorizationOverlay::ReportDecision(const std::string& decision) {
  const bool atStart = _params != nullptr && _params->OpenedAtStart;
  const bool isInitial = _params != nullptr && _params->IsInitial;
  // Read at the decision, which the stored count already includes: a report that waits for the
  // client must not take the count of a later showing.
  const int count = _totalShowCount();
  // The view may be gone by the time the client initializes: the report keeps its own logger.
  TovanGM::TovGm::DoAfterInitialized([log = Log, decision, atStart, isInitial, count] {
    // Read inside the callback, once the client is initialized; without a configuration both test
    // ids are reported as 0.
    const TovanGM::TovGmConfig* config = TovanGM::TovGm::Config();
    const std::int32_t abTestId = config != nullptr ? config->AbTestId : 0;
    const std::int32_t abTestGroup = config != nullptr ? config->AbTestGroup : 0;
    const std::string details = "\nAbTestId: " + std::to_string(abTestId) + "\nAbTestGroup: " +
                                std::to_string(abTestGroup) + "\nResult: " + decision + "\nAtStart: " +
                                BoolText(atStart) + "\nIsInitial: " + BoolText(isInitial) +
                                "\nShowCount: " + std::to_string(count);

    log.Debug("Facebook - ATTCustomOverlay event Reported!" + details);
    TovanFacebook::TovFacebookController::Report("ATTCustomOverlay", std::nullopt,
                                                 {{"AbTestId", abTestId},
                                                  {"AbTestGroup", abTestGroup},
                                                  {"Result", decision},
                                                  {"AtStart", BoolText(atStart)},
                                                  {"IsInitial", BoolText(isInitial)},
                                                  {"Count", count}});

    log.Debug("AppsFlyer - ATTCustomOverlay event Reported!" + details);
    // The same values as for Facebook, but here the ids and the count are sent as text too.
    TovanGMAppsFlyer::TovGMAppsFlyerController::Report("ATTCustomOverlay",
                                                       {{"AbTestId", std::to_string(abTestId)},
                                                        {"AbTestGroup", std::to_string(abTestGroup)},
                                                        {"Result", decision},
                                                        {"AtStart", BoolText(atStart)},
                                                        {"IsInitial", BoolText(isInitial)},
                                                        {"Count", std::to_string(count)}});
  });
}

}  // namespace TovanTemplates
