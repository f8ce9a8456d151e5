/*
 * Ties the panel subscription to the enabled state, alongside the base class's own enable and
 * disable work.
 */
#include "track/player_controller.h"

#include "track/transform_panel_behaviour.h"

void PlayerController::OnEnable() {
  CharController::OnEnable();
  panel_ = TransformPanelBehaviour::CharacterStateChanged.Connect([this](CharacterState state) { ChangeState(state); });
}

void PlayerController::OnDisable() {
  CharController::OnDisable();
  panel_.Reset();
}
