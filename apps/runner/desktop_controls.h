#pragma once
// DesktopControls: the keyboard of a desktop player, on top of the mouse. Keys 1, 2 and 3 press
// the Skinny, Fit and Fat buttons by a pointer press and release at the middle of the button, so
// a key press takes the path of a click (the button must be on screen and on top there); Esc is
// the phone's back button.

#include "platform/core/component.h"
#include "track/character_state.h"

namespace runner {

class DesktopControls final : public engine::Component {
 public:
  // Queues a press and release at the middle of the state's button of the body-state panel;
  // false when there is no such button on screen.
  bool PressStateButton(CharacterState state);

 protected:
  void Update() override;
};

}  // namespace runner
