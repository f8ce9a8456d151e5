#pragma once
// CharacterStateCollision: the base of every obstacle area that tests a runner's body state.
// A runner is recognised by the CharController on the scene object of the collider that touches
// the area (never on a parent). Entry through the trigger, a solid contact or the runner's mover
// bumping into the area each record the runner (and its AnimationController) as the last one
// and make the single test of the area:
//   the runner's current state == _needCharacterState  -> SuccessState(runner)
//   otherwise                                          -> FailedState(runner)
// Only trigger entry also subscribes ChangeFormInObstacle to the runner's StateChanged, so a
// change of state inside the area reaches the area; leaving the trigger unsubscribes it. With two
// runners inside, both subscriptions stand but every handler acts on the runner that entered
// last, whichever of them raised the change.
//
//   class MyArea : public CharacterStateCollision {
//    protected:
//     void SuccessState(CharController& c) override { c.SetMovementSpeed(2); }
//     void FailedState(CharController& c) override { c.AddForce(2); }
//   };

#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/character_state.h"

namespace engine {
class Collider;
struct Collision;
struct ControllerColliderHit;
}  // namespace engine

class CharacterStateCollision : public engine::Component {
 public:
  // The body state that passes (editor). Public: the opponent looks ahead at it.
  CharacterState _needCharacterState = CharacterState::Skinny;

  // The runner that touched the area last, and its animation driver (absent before any touch).
  [[nodiscard]] CharController* charController() const { return _charController.Get(); }
  [[nodiscard]] AnimationController* animationController() const { return _animationController.Get(); }
  // How many StateChanged subscriptions the area holds (one per trigger entry not yet left).
  [[nodiscard]] std::size_t stateSubscriptionCount() const { return _stateSubscriptions.size(); }

  static void DescribeTemplate(engine::ComponentFields<CharacterStateCollision>& f) {
    f.Field("_needCharacterState", &CharacterStateCollision::_needCharacterState);
  }

  // The single test: success when the runner is in the demanded state, else fail.
  virtual void OnCollided(CharController& characterController);

 protected:
  // The default fail stops the runner for the rest of the level; every area of the game
  // overrides it.
  virtual void FailedState(CharController& charController);
  virtual void SuccessState(CharController& /*charController*/) {}
  // A state change of a subscribed runner while it is inside; acts on the last runner.
  virtual void ChangeFormInObstacle(CharacterState /*characterState*/) {}

  // Trigger exit is the exit hook: the base drops one StateChanged subscription of the leaving
  // runner. Areas that extend it call this first.
  void OnTriggerExit(engine::Collider& other) override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override;

  // Subscribes ChangeFormInObstacle to the runner's StateChanged once more (a runner subscribed
  // twice hears each change twice, as areas that subscribe again on contact rely on).
  void SubscribeStateChanged(CharController& runner);
  // Drops the most recent subscription to that runner; none: nothing.
  void UnsubscribeStateChanged(CharController& runner);

  engine::Ref<AnimationController> _animationController;
  engine::Ref<CharController> _charController;

 private:
  // Records the runner (and its animation driver) as the last one.
  void Record(CharController& runner);
  // Records the runner and makes the test.
  void Touch(CharController& runner);

  std::vector<std::pair<engine::Ref<CharController>, engine::ScopedSubscription>> _stateSubscriptions;
};
