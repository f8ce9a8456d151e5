#include "track/character_ramp_area.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/character_controller.h"
#include "platform/tween/tween_module.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

namespace {
constexpr const char* kRollId = "rotation";
}

void CharacterRampArea::OnCollided(CharController& characterController) {
  _charTransform = &characterController.transform();
  if (!_isTriggered) {
    SubscribeStateChanged(characterController);
    CharacterStateCollision::OnCollided(characterController);
  }
  _isTriggered = true;
}

void CharacterRampArea::SuccessState(CharController& /*charController*/) {
  if (!_isRampDown || _needCharacterState != CharacterState::Fat) return;
  if (AnimationController* driver = _animationController.Get()) driver->StartRolling();
  RollDown();
}

void CharacterRampArea::ChangeFormInObstacle(CharacterState characterState) {
  if (!_isRampDown) return;
  if (characterState == CharacterState::Fat) {
    _isTriggered = true;
    if (AnimationController* driver = _animationController.Get()) driver->StartRolling();
    RollDown();
  } else {
    Restore();
  }
}

void CharacterRampArea::RollDown() {
  engine::Transform* runner = _charTransform.Get();
  const engine::Transform* end = _endPos.Get();
  if (runner == nullptr) return;
  if (end == nullptr) {
    engine::Log::Warning("CharacterRampArea '" + name() + "' has no _endPos: no roll");
    return;
  }
  if (CharController* c = _charController.Get())
    if (engine::CharacterController* mover = c->GetCharacterController()) mover->SetEnabled(false);
  // A roll already under way starts over from here (a change heard twice asks for it twice).
  rollMove_.Kill();
  rollTumble_.Kill();
  const engine::Vector3 here = runner->position();
  const engine::Vector3 bottom = end->position();
  runner->SetPosition({RunningLineX() + kTumblingLineOffset, here.y, here.z});
  const engine::Vector3 lying{0, 0, -90};
  runner->SetEulerAngles(lying);
  // A runner already past the end gets there at once.
  const float seconds = std::max(bottom.z - here.z, 0.0f) * kSecondsPerUnit;
  engine::TweenModule& tweens = engine::Tweens(*this);
  const engine::Ref<CharacterRampArea> self(this);
  rollMove_ = tweens.Position(runner, {bottom.x + kTumblingLineOffset, bottom.y, bottom.z}, seconds)
                  .WithEase(engine::Ease::Linear)
                  .WithId(kRollId)
                  .OnCompleted([self] {
                    if (CharacterRampArea* area = self.Get()) area->Restore();
                  });
  // From the angles just set, literally: a half turn about x per loop, y and z kept.
  rollTumble_ = tweens.Rotation(runner, {180, lying.y, lying.z}, kHalfTurnSeconds, engine::RotateMode::Beyond360)
                    .StartingAt(lying)
                    .WithEase(engine::Ease::Linear)
                    .WithLoops(-1, engine::LoopType::Incremental)
                    .WithId(kRollId);
}

// Pauses this ramp's own roll only: the other lane's runner may be tumbling down its ramp at the
// same moment, under the same id.
void CharacterRampArea::Restore() {
  rollMove_.Pause();
  rollTumble_.Pause();
  if (AnimationController* driver = _animationController.Get()) driver->StartRunning();
  engine::Transform* runner = _charTransform.Get();
  if (runner == nullptr) return;
  const engine::Vector3 here = runner->position();
  runner->SetPosition({RunningLineX(), here.y, here.z});
  runner->SetRotation(engine::Quaternion::identity());
  if (CharController* c = _charController.Get())
    if (engine::CharacterController* mover = c->GetCharacterController()) mover->SetEnabled(true);
}
