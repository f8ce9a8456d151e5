#pragma once
// PopupView: the base of every popup view. Opening scales it in from 0.3 to 1 (0.3 s, out-back)
// and then reports opened and shows the close button; closing hides the button and scales it out
// to 0.3 (0.2 s, in-back), then deactivates it and reports closed.

#include <any>
#include <vector>

#include "navigation/content_base.h"
#include "navigation/popup_params.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/button.h"

namespace TovanNavigation {

class PopupView : public ContentBase {
 public:
  engine::Ref<engine::Button> CloseButton;             // may be absent
  std::vector<engine::Ref<engine::GameObject>> _closeButtonElements;  // shown and hidden with it

  using ContentBase::Open;
  // Open, hide the close button, play the opening animation; true.
  virtual bool OpenPopup(const PopupParamsPtr& p);
  // Restore, hide the close button, play the opening animation; true.
  virtual bool RestorePopup(const std::any& info);
  // Activates the view and raises Opening, keeping its parameters.
  virtual void Restore(const std::any& info);
  // Initialize, then activate and raise Opening.
  virtual void Open(const PopupParamsPtr& p);
  virtual void ClosePopup();
  // Hide the close button, deactivate, report closed; no animation.
  virtual void ClosePopupNow();
  // Asks the popup manager to close, when the close button is there and shown.
  virtual void CloseButtonClicked();
  virtual void OpeningAnimation();
  virtual void ClosingAnimation();
  // Hides the close button and plays the closing animation.
  void Close() override;

  void SetCloseButtonVisibility(bool willBeOpened);
  void CleanCloseCallback() { CloseCallback = nullptr; }

  static void DescribeTemplate(engine::ComponentFields<PopupView>& f) {
    f.Field("CloseButton", &PopupView::CloseButton).Field("_closeButtonElements", &PopupView::_closeButtonElements);
  }

 private:
  engine::ScopedSubscription closeListener_;  // on the close button while it is shown
};

}  // namespace TovanNavigation
