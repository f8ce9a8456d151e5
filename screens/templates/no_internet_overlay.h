#pragma once
// NoInternetOverlay: shown while the device is offline; it closes itself as soon as the
// connectivity monitor reports a connection again.

#include "navigation/overlay_view.h"
#include "platform/core/event.h"

namespace TovanTemplates {

class NoInternetOverlay : public TovanNavigation::OverlayView {
 public:
  using OverlayView::Open;
  void Open(const TovanNavigation::OverlayParamsPtr& p) override;
  void Close() override;

 private:
  void OnStatusChanged(bool hasConnection);

  engine::ScopedSubscription _statusChanged;  // while open
};

}  // namespace TovanTemplates
