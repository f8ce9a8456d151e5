#include "track/character_rail_area.h"

#include "platform/physics/collider.h"
#include "track/char_controller.h"
#include "track/runner_rolling.h"

void CharacterRailArea::SuccessState(CharController& charController) {
  SetPiecesActive(true);
  runner_rolling::Start(charController, _rollingSpeed, *this);
}

void CharacterRailArea::ChangeFormInObstacle(CharacterState characterState) {
  if (characterState != _needCharacterState) SetPiecesActive(false);
}

// Only a runner leaving ends the roll: the colliders of anything else passing through (a flung
// body, a bystander) say nothing about the runner on the rail.
void CharacterRailArea::OnTriggerExit(engine::Collider& other) {
  if (other.gameObject().GetComponent<CharController>() == nullptr) return;
  CharacterStateCollision::OnTriggerExit(other);
  if (CharController* runner = _charController.Get()) runner_rolling::Stop(*runner);
}

void CharacterRailArea::SetPiecesActive(bool active) {
  for (const auto& piece : _railPieces)
    if (engine::GameObject* object = piece.Get()) object->SetActive(active);
}
