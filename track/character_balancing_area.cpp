/*
 * Shows or hides the beam pieces according to the runner's body state, and sets gait and speed for
 * the crossing. Entry in the right state sets all three, a wrong change inside takes only the
 * pieces away, and leaving restores gait and speed.
 */
#include "track/character_balancing_area.h"

#include "platform/physics/collider.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

namespace {
constexpr float kBeamSpeed = 2;  // units per second on the beam
}

void CharacterBalancingArea::SuccessState(CharController& charController) {
  SetPiecesActive(true);
  if (AnimationController* driver = _animationController.Get()) driver->StartCatwalking();
  charController.SetMovementSpeed(kBeamSpeed);
}

void CharacterBalancingArea::ChangeFormInObstacle(CharacterState characterState) {
  if (characterState != _needCharacterState) SetPiecesActive(false);
}

void CharacterBalancingArea::OnTriggerExit(engine::Collider& other) {
  CharacterStateCollision::OnTriggerExit(other);
  if (AnimationController* driver = _animationController.Get()) driver->StartRunning();
  // Looked up from the state the runner has now, so no speed needs to be remembered at entry.
  if (CharController* runner = _charController.Get()) runner->SetDefaultMovementSpeed();
}

void CharacterBalancingArea::SetPiecesActive(bool active) {
  for (const auto& piece : _beamPieces)
    if (engine::GameObject* object = piece.Get()) object->SetActive(active);
}
