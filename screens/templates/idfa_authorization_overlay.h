#pragma once
// IDFAAuthorizationOverlay: the custom tracking-consent screen shown before the system's own
// dialog. While it is open the banner ad stays hidden (a routine hides it every 0.1 s of game
// time, also one that shows up later) and the glow behind Allow pulses. Allow asks the
// authorization flow for the system dialog and waits for its answer; Later closes at once and
// ends the attempt. Either way the decision is reported to Facebook and AppsFlyer, with the A/B
// test identity, once the back-end client is initialized. On closing, a banner that was visible
// is shown again.
//
// Stored: "attOverlayTotalShowCountKey", how often the overlay was shown (this showing included).

#include <memory>
#include <optional>
#include <string>

#include "ads/ad_types.h"
#include "foundation/tov_log.h"
#include "gm/remote_variable.h"
#include "gm/tov_gm_idfa_controller.h"
#include "navigation/overlay_view.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/routine/routine.h"
#include "platform/tween/tween.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "screens/templates/idfa_authorization_overlay_params.h"

namespace TovanTemplates {

class IDFAAuthorizationOverlay : public TovanNavigation::OverlayView {
 public:
  static constexpr const char* kDefaultHeader =
      "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!";
  static constexpr const char* kDefaultDescription = "97% of users want to see tailored ads.";
  // The key of the banner-hiding routine in the keyed routine controller.
  static constexpr const char* kHideBannerRoutineKey = "IDFAAuthorizationOverlay.HideBannerRoutine";

  engine::Ref<engine::Text> _headerText;
  engine::Ref<engine::Text> _descriptionText;
  engine::Ref<engine::Button> _laterButton;
  engine::Ref<engine::Button> _allowButton;
  engine::Ref<engine::Image> _glowImage;

  TovanLog::TovLog Log{"IDFAAuthorizationOverlay", TovanLog::DebugLevels::Debug};

  // Bound to the two decision buttons.
  void AllowClicked();
  void LaterClicked();

  using OverlayView::Open;
  void Open(const TovanNavigation::OverlayParamsPtr& p) override;
  void Close() override;

  // The parameters of the current opening when they were consent parameters, else null.
  [[nodiscard]] const IDFAAuthorizationOverlayParamsPtr& ConsentParams() const { return _params; }
  [[nodiscard]] bool LastBannerVisibility() const { return _lastBannerVisibility; }
  [[nodiscard]] bool IsHidingBanner() const { return _hideBannerRoutineKey.has_value(); }
  [[nodiscard]] const engine::Tween& GlowTween() const { return _glowTween; }

  static void DescribeTemplate(engine::ComponentFields<IDFAAuthorizationOverlay>& f) {
    f.Field("_headerText", &IDFAAuthorizationOverlay::_headerText)
        .Field("_descriptionText", &IDFAAuthorizationOverlay::_descriptionText)
        .Field("_laterButton", &IDFAAuthorizationOverlay::_laterButton)
        .Field("_allowButton", &IDFAAuthorizationOverlay::_allowButton)
        .Field("_glowImage", &IDFAAuthorizationOverlay::_glowImage);
  }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static constexpr const char* _totalShowCountKey = "attOverlayTotalShowCountKey";

  // The stored show count (0 when never shown), read and written in the preference store.
  [[nodiscard]] static int _totalShowCount();
  static void _totalShowCount(int value);
  void SetDecisionButtonsInteractable(bool interactable);
  void StartHidingBanner();
  void StopHidingBanner();
  static engine::Routine HideBannerRoutine();
  void OnBannerRequestResult(TovanAd::AdFormat format, TovanAd::AdNetworkResult result);
  void OnBannerVisibilityStateChanged(bool visible);
  void OnAuthorizationStatusChanged(TovanGM::IDFAAuthorizationStatus status);
  void StopGlow();
  void ReportDecision(const std::string& decision);

  std::unique_ptr<TovanGM::RemoteString> _headerString;
  std::unique_ptr<TovanGM::RemoteString> _descriptionString;
  IDFAAuthorizationOverlayParamsPtr _params;
  engine::Tween _glowTween;
  engine::Color _initialGlowColor;
  bool _lastBannerVisibility = false;
  // The banner-hiding routine's key while it runs.
  std::optional<std::string> _hideBannerRoutineKey;

  engine::ScopedSubscription _authorizationStatusChanged;
  engine::ScopedSubscription _bannerVisibilityStateChanged;
  engine::ScopedSubscription _adRequestResult;
  engine::ScopedSubscription _laterClicked;
  engine::ScopedSubscription _allowClicked;
};

}  // namespace TovanTemplates
