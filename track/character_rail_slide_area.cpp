/*
 * Sends a runner along a jump curve and then throws it with physics. SuccessState packs the three
 * markers into a JumpingData and hands SetJumpingData a callback, which calls Fling at the end of
 * the curve. EnableCharController later reverses the switches Fling made. Fling acts on the runner
 * that started the slide, while ChangeFormInObstacle and EnableCharController act on
 * _charController, the runner recorded last.
 */
#include "track/character_rail_slide_area.h"

#include "platform/core/log.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "track/char_controller.h"
#include "track/runner_rolling.h"

namespace {

// Switches the colliders that move with the runner's body on or off; the mover is not one of them.
void SetBodyCollidersEnabled(const CharController& runner, const engine::Rigidbody& body, bool enabled) {
  for (engine::Collider* collider : runner.gameObject().GetComponentsInChildren<engine::Collider>()) {
    if (dynamic_cast<engine::CharacterController*>(collider) != nullptr) continue;
    // A collider in the runner's hierarchy that belongs to another body, or to none, keeps its
    // setting.
    if (collider->attachedRigidbody() == &body) collider->SetEnabled(enabled);
  }
}

}  // namespace

void CharacterRailSlideArea::SuccessState(CharController& charController) {
  const engine::Transform* start = _startPosition.Get();
  const engine::Transform* end = _endPosition.Get();
  const engine::Transform* control = _yOffsetPosition.Get();
  // Tested before anything is changed, so a missing marker leaves the runner untouched.
  if (start == nullptr || end == nullptr || control == nullptr) {
    const char* missing = start == nullptr ? "_startPosition" : end == nullptr ? "_endPosition" : "_yOffsetPosition";
    engine::Log::Warning("CharacterRailSlideArea '" + name() + "' has no " + missing + ": no slide");
    return;
  }
  // Read before the snap to the start marker, which would overwrite it.
  const float ownX = charController.transform().position().x;
  JumpingData slide;  // offsets stay zero
  slide.StartPosition = start->position();
  // A runner entering at x = -2 with the end marker at (0, 1, 30) ends its curve at (-2, 1, 30).
  slide.EndPosition = {ownX, end->position().y, end->position().z};
  slide.YOffsetPosition = control->position();
  slide.JumpCompleteSecond = _jumpCompleteSecond;
  charController.transform().SetPosition(slide.StartPosition);
  // Weak references, because the callback runs later and either object may be destroyed by then;
  // in that case nothing is flung.
  const engine::Ref<CharacterRailSlideArea> self(this);
  const engine::Ref<CharController> runner(charController);
  charController.SetJumpingData(slide, /*climbing=*/false, [self, runner] {
    const CharacterRailSlideArea* area = self.Get();
    if (CharController* r = runner.Get(); r != nullptr && area != nullptr) area->Fling(*r);
  });
  runner_rolling::Start(charController, _rollingSpeed, *this);
}

void CharacterRailSlideArea::Fling(CharController& runner) const {
  engine::Rigidbody* body = runner.GetComponent<engine::Rigidbody>();
  if (body == nullptr) {
    // Without a body nothing would carry the runner; with its mover it at least drops and runs on.
    engine::Log::Warning("CharacterRailSlideArea '" + name() + "': runner '" + runner.name() +
                         "' has no Rigidbody to fling; it drops from the rail");
    runner_rolling::Stop(runner);
    return;
  }
  if (engine::CharacterController* mover = runner.GetCharacterController()) mover->SetEnabled(false);
  SetBodyCollidersEnabled(runner, *body, true);
  // Has to come before AddForce, since a kinematic body does not respond to forces.
  body->SetIsKinematic(false);
  // An impulse is divided by mass: (0, 6, 8) on a body of mass 2 adds 3 units per second up and 4
  // forward.
  body->AddForce(_addForce, engine::ForceMode::Impulse);
}

void CharacterRailSlideArea::ChangeFormInObstacle(CharacterState characterState) {
  if (characterState == _needCharacterState) return;
  CharController* runner = _charController.Get();
  if (runner == nullptr) return;
  runner->StopJumping();
  runner_rolling::Stop(*runner);
}

void CharacterRailSlideArea::EnableCharController() {
  CharController* runner = _charController.Get();
  if (runner == nullptr) return;
  if (engine::CharacterController* mover = runner->GetCharacterController()) mover->SetEnabled(true);
  // Without a body there is nothing to reverse here, but the mover and the roll are still reset.
  if (engine::Rigidbody* body = runner->GetComponent<engine::Rigidbody>()) {
    SetBodyCollidersEnabled(*runner, *body, false);
    body->SetIsKinematic(true);
  }
  runner_rolling::Stop(*runner);
}
