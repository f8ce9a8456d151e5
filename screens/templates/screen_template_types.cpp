#include "screens/templates/screen_template_types.h"

#include "navigation/overlay_view.h"
#include "navigation/popup_view.h"
#include "platform/core/app_load.h"
#include "platform/resources/template_registry.h"
#include "screens/templates/ad_ui_controller.h"
#include "screens/templates/ads_not_ready_overlay.h"
#include "screens/templates/common_ui_controller.h"
#include "screens/templates/idfa_authorization_overlay.h"
#include "screens/templates/loading_overlay.h"
#include "screens/templates/no_internet_overlay.h"
#include "screens/templates/update_required_popup.h"

namespace TovanTemplates {

namespace {

// The controllers start themselves when the app loads. They register here, beside the views they
// open, so that any program able to show the views also links (and starts) their controllers.
const bool kCommonUiControllerRegistered =
    engine::AppLoad::Register("TovanTemplates.CommonUiController", &CommonUiController::Initialize);
const bool kAdUiControllerRegistered =
    engine::AppLoad::Register("TovanTemplates.AdUiController", &AdUiController::Initialize);

}  // namespace

void RegisterScreenTemplateTypes(engine::TemplateRegistry& registry) {
  registry.Component<UpdateRequiredPopup, TovanNavigation::PopupView>("UpdateRequiredPopup");
  registry.Component<LoadingOverlay, TovanNavigation::OverlayView>("LoadingOverlay");
  registry.Component<NoInternetOverlay, TovanNavigation::OverlayView>("NoInternetOverlay");
  registry.Component<AdsNotReadyOverlay, TovanNavigation::OverlayView>("AdsNotReadyOverlay");
  registry.Component<IDFAAuthorizationOverlay, TovanNavigation::OverlayView>("IDFAAuthorizationOverlay");
}

}  // namespace TovanTemplates
