#pragma once
// UpdateRequiredPopup: the dialog shown when the server needs a newer client. Its OK button opens
// the game's store page; it has no close button, since the game must not go on as it is.

#include "navigation/popup_view.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/button.h"

namespace TovanTemplates {

class UpdateRequiredPopup : public TovanNavigation::PopupView {
 public:
  engine::Ref<engine::Button> _okButton;

  // Bound to the OK button.
  void OnOkButtonClicked();

  static void DescribeTemplate(engine::ComponentFields<UpdateRequiredPopup>& f) {
    f.Field("_okButton", &UpdateRequiredPopup::_okButton);
  }

 protected:
  void Awake() override;

 private:
  engine::ScopedSubscription _okClicked;
};

}  // namespace TovanTemplates
