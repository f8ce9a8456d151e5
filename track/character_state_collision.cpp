/*
 * Turns three kinds of contact into one test of the runner's state. Each entry handler looks up
 * the CharController, records it and calls OnCollided, which picks SuccessState or FailedState.
 * Trigger entry also stores a subscription that forwards later state changes to
 * ChangeFormInObstacle, and trigger exit removes one.
 */
#include "track/character_state_collision.h"

#include <iterator>

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

void CharacterStateCollision::OnTriggerEnter(engine::Collider& other) {
  CharController* runner = other.gameObject().GetComponent<CharController>();
  if (runner == nullptr) return;
  // Comes first because subclasses read _charController and _animationController in the handlers
  // that the next two calls can reach.
  Record(*runner);
  SubscribeStateChanged(*runner);
  OnCollided(*runner);
}

void CharacterStateCollision::OnCollisionEnter(const engine::Collision& collision) {
  if (collision.collider == nullptr) return;
  if (CharController* runner = collision.gameObject().GetComponent<CharController>()) Touch(*runner);
}

// Delivered to both sides of a mover's hit; only a mover that ran into this area counts.
void CharacterStateCollision::OnControllerColliderHit(const engine::ControllerColliderHit& hit) {
  if (hit.controller == nullptr || &hit.controller->gameObject() == &gameObject()) return;
  if (CharController* runner = hit.controller->gameObject().GetComponent<CharController>()) Touch(*runner);
}

void CharacterStateCollision::OnTriggerExit(engine::Collider& other) {
  if (CharController* runner = other.gameObject().GetComponent<CharController>()) UnsubscribeStateChanged(*runner);
}

void CharacterStateCollision::Record(CharController& runner) {
  // The driver next to the runner; a runner whose driver sits elsewhere names it itself.
  AnimationController* driver = runner.gameObject().GetComponent<AnimationController>();
  _animationController = driver != nullptr ? driver : runner.GetAnimationController();
  _charController = runner;
}

void CharacterStateCollision::Touch(CharController& runner) {
  Record(runner);
  OnCollided(runner);
}

void CharacterStateCollision::OnCollided(CharController& characterController) {
  if (_needCharacterState == characterController.GetCurrentState()) {
    SuccessState(characterController);
  } else {
    FailedState(characterController);
  }
}

void CharacterStateCollision::FailedState(CharController& charController) { charController.Failed(); }

void CharacterStateCollision::SubscribeStateChanged(CharController& runner) {
  // Through a Ref: a raise already under way may still call the handler after this area is gone.
  engine::Ref<CharacterStateCollision> self(this);
  // A destroyed runner may never send a trigger exit, so its entries are cleared out here.
  std::erase_if(_stateSubscriptions, [](const auto& entry) { return !entry.first; });  // runners gone
  _stateSubscriptions.emplace_back(runner, runner.StateChanged.Connect([self](CharacterState state) {
    if (CharacterStateCollision* area = self.Get()) area->ChangeFormInObstacle(state);
  }));
}

void CharacterStateCollision::UnsubscribeStateChanged(CharController& runner) {
  for (auto it = _stateSubscriptions.rbegin(); it != _stateSubscriptions.rend(); ++it) {
    if (it->first.Get() != &runner) continue;
    // The base of a reverse iterator lies one past its element. With a match at index 1, it.base()
    // is index 2 and std::next(it).base() is index 1, the entry to erase. The loop must end here
    // because erasing invalidates the iterators.
    _stateSubscriptions.erase(std::next(it).base());
    return;
  }
}
