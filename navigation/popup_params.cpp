/*
 * Builds the log text of popup records; a queued "Shop" without force-show gives
 * "PopupParams(ContentType: Shop, NavigationType: Queue, ForceShow: false)".
 */
#include "navigation/popup_params.h"

namespace TovanNavigation {

std::string PopupParams::ToString() const {
  return "PopupParams(ContentType: " + ContentType +
         ", NavigationType: " + (NavigationType == NavigationType::Stack ? "Stack" : "Queue") +
         ", ForceShow: " + (ForceShow ? "true" : "false") + ")";
}

// The overlay's type is printed only when the overlay is to be shown, otherwise "none"; an
// unlimited wait prints as -1.
std::string AsyncPopupParams::ToString() const {
  return "AsyncPopupParams(ContentType: " + ContentType +
         ", NavigationType: " + (NavigationType == NavigationType::Stack ? "Stack" : "Queue") +
         ", ForceShow: " + (ForceShow ? "true" : "false") + ", WaitTimeInSeconds: " + std::to_string(WaitTimeInSeconds) +
         ", LoadingOverlay: " + (ShowLoadingOverlay ? LoadingOverlayContentType : std::string("none")) + ")";
}

}  // namespace TovanNavigation
