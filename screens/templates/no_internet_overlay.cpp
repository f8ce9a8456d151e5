/*
 * The status subscription lasts from Open to Close, so a connection reported while the overlay is
 * closed does not reach this view.
 */
#include "screens/templates/no_internet_overlay.h"

#include "foundation/internet_connection_controller.h"
#include "platform/core/ref.h"

namespace TovanTemplates {

void NoInternetOverlay::Open(const TovanNavigation::OverlayParamsPtr& p) {
  const engine::Ref<NoInternetOverlay> self(this);
  _statusChanged = TovanUtils::InternetConnectionController::StatusChanged.Connect([self](bool hasConnection) {
    if (NoInternetOverlay* view = self.Get()) view->OnStatusChanged(hasConnection);
  });
  OverlayView::Open(p);
}

void NoInternetOverlay::Close() {
  _statusChanged.Reset();
  OverlayView::Close();
}

// A report of no connection changes nothing: the overlay stays up.
void NoInternetOverlay::OnStatusChanged(bool hasConnection) {
  if (hasConnection) CloseOverlay();
}

}  // namespace TovanTemplates
