#pragma once
// PlayerController: the player's runner. While enabled its body state follows the three-button
// panel (TransformPanelBehaviour::CharacterStateChanged); otherwise it is a CharController.

#include "track/char_controller.h"

class PlayerController : public CharController {
 public:
  [[nodiscard]] bool isPlayer() const override { return true; }

  static void DescribeTemplate(engine::ComponentFields<PlayerController>& f) {
    f.Field("_firstPosition", &PlayerController::_firstPosition);
  }

  engine::Vector3 _firstPosition;  // kept for the editor; nothing reads it

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::ScopedSubscription panel_;
};
