/*
 * Turns two back-end events into screens. Initialize connects the handlers; an update request goes
 * straight to the popup manager, while a consent request stores its flags first and then opens the
 * overlay or waits for the overlay manager's Closed event. The wait has no flag of its own: it
 * lasts exactly as long as the _overlayClosed subscription is held.
 */
#include "screens/templates/common_ui_controller.h"

#include <memory>
#include <string>

#include "foundation/tov_log.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_idfa_controller.h"
#include "navigation/content_params.h"
#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "navigation/popup_manager.h"
#include "screens/templates/idfa_authorization_overlay_params.h"

namespace TovanTemplates {

namespace {

using TovanNavigation::Nav;

TovanLog::TovLog& Log() {
  static TovanLog::TovLog log{"CommonUiController", TovanLog::DebugLevels::Debug};
  return log;
}

}  // namespace

void CommonUiController::Initialize() {
  _updateRequired = TovanGM::TovGmControllerBase::UpdateRequired.Connect([] { OnUpdateRequired(); });
  _customUiAuthorizationInitiated = TovanGM::TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Connect(
      [](bool openedAtStart, bool isInitial) { OnIDFACustomUiAuthorizationInitiated(openedAtStart, isInitial); });
}

void CommonUiController::OnUpdateRequired() {
  TovanNavigation::PopupManager* popups = Nav::Popup();
  if (popups == nullptr) {
    Log().Error("There is no popup manager: the update popup can NOT be shown", "OnUpdateRequired");
    return;
  }
  popups->Register(TovanNavigation::CommonContentTypes::UpdateRequiredPopup, TovanNavigation::NavigationType::Stack);
}

void CommonUiController::OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial) {
  // Stored before the early returns, since OpenConsentOverlay reads them later, perhaps after a
  // wait. If (true, true) is waiting and (false, false) arrives, the overlay opens with (false,
  // false).
  _openedAtStart = openedAtStart;
  _isInitial = isInitial;
  TovanNavigation::OverlayManager* overlays = Nav::Overlay();
  if (overlays == nullptr) {
    Log().Error("There is no overlay manager: the consent overlay can NOT be shown",
                "OnIDFACustomUiAuthorizationInitiated");
    return;
  }
  if (overlays->ActiveView.Get() == nullptr) {
    OpenConsentOverlay();
    return;
  }
  // A second request while one waits only updates the flags: one overlay opens for both.
  if (!_overlayClosed) {
    _overlayClosed = overlays->Closed.Connect([](const std::string& contentType) { OnOverlayClosed(contentType); });
  }
}

void CommonUiController::OnOverlayClosed(const std::string& /*contentType*/) {
  TovanNavigation::OverlayManager* overlays = Nav::Overlay();
  // Another listener of the same close may have opened an overlay already: the manager keeps one
  // at a time, so the request waits for the next close instead of being lost.
  if (overlays == nullptr || overlays->ActiveView.Get() != nullptr) return;
  // The wait must end before the overlay opens. Were the subscription kept, closing the consent
  // overlay would itself raise Closed, find no active view and open the same overlay again.
  _overlayClosed.Reset();
  OpenConsentOverlay();
}

// Builds the parameters from the stored flags, so both the immediate and the delayed path open the
// overlay with the latest request.
void CommonUiController::OpenConsentOverlay() {
  if (TovanNavigation::OverlayManager* overlays = Nav::Overlay())
    overlays->Open(std::make_shared<IDFAAuthorizationOverlayParams>(_openedAtStart, _isInitial));
}

void CommonUiController::ResetForTesting() {
  _updateRequired.Reset();
  _customUiAuthorizationInitiated.Reset();
  _overlayClosed.Reset();
  _openedAtStart = false;
  _isInitial = false;
}

}  // namespace TovanTemplates
