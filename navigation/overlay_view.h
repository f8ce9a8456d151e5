#pragma once
// OverlayView: the base of every overlay view. Opening scales it in from 0.3 to 1 (0.3 s,
// out-back) unless its parameters turn the animation off, then reports opened and shows the
// close button; closing scales it out to 0.3 (0.2 s, in-back), deactivates it and reports closed.

#include <vector>

#include "navigation/content_base.h"
#include "navigation/overlay_params.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/button.h"

namespace TovanNavigation {

class OverlayView : public ContentBase {
 public:
  engine::Ref<engine::Button> CloseButton;
  std::vector<engine::Ref<engine::GameObject>> _closeButtonElements;
  // The parameters of the current opening.
  OverlayParamsPtr OverlayParams;

  using ContentBase::Open;
  // Initialize, then activate and raise Opening.
  virtual void Open(const OverlayParamsPtr& p);
  virtual void CloseButtonClicked();
  virtual void SetCloseButtonVisibility(bool willBeOpened);
  void Close() override;

  void OpenOverlay(const OverlayParamsPtr& p);
  void CloseOverlay() { Close(); }

  static void DescribeTemplate(engine::ComponentFields<OverlayView>& f) {
    f.Field("CloseButton", &OverlayView::CloseButton).Field("_closeButtonElements", &OverlayView::_closeButtonElements);
  }

 private:
  [[nodiscard]] bool Animated() const { return OverlayParams == nullptr || OverlayParams->AnimationEnabled; }
  engine::ScopedSubscription closeListener_;  // on the close button while it is shown
};

}  // namespace TovanNavigation
