/*
 * Connects the OK button to the store page; the click handler does not close the popup, so the
 * player still finds it there afterwards.
 */
#include "screens/templates/update_required_popup.h"

#include "gm/tov_gm.h"

namespace TovanTemplates {

void UpdateRequiredPopup::Awake() {
  PopupView::Awake();
  if (engine::Button* button = _okButton.Get()) {
    const engine::Ref<UpdateRequiredPopup> self(this);
    _okClicked = button->ConnectListener([self] {
      if (UpdateRequiredPopup* popup = self.Get()) popup->OnOkButtonClicked();
    });
  }
}

void UpdateRequiredPopup::OnOkButtonClicked() { TovanGM::TovGm::OpenStorePage(); }

}  // namespace TovanTemplates
