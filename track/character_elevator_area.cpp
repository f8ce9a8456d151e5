/*
 * Decides for each runner that touches the platform whether it rides, waits or runs on. A runner
 * in the wrong state is stopped and listed in _waiting, and a later UseElevator takes it off that
 * list. The first UseElevator sets _used and claims the ride; Arrive ends it, directly when there
 * is nothing to move and otherwise from the tween's completion.
 */
#include "track/character_elevator_area.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/character_controller.h"
#include "platform/tween/tween_module.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/timed_action.h"

namespace {

// The ride is over: the runner stands on the platform's top and runs on from there.
void Arrive(engine::Ref<CharController> runner, engine::Ref<engine::Transform> ownParent) {
  // The runner may have been destroyed during the ride, in which case there is nothing to restore.
  CharController* r = runner.Get();
  if (r == nullptr) return;
  if (engine::CharacterController* mover = r->GetCharacterController()) mover->SetEnabled(true);
  r->transform().SetParent(ownParent.Get());
  r->SetDefaultMovementSpeed();
  if (AnimationController* driver = timed_action::DriverOf(*r)) driver->StartRunning();
}

}  // namespace

void CharacterElevatorArea::Stomp() {
  if (_isStomping) return;
  _isStomping = true;
  if (AnimationController* driver = _animationController.Get()) driver->StartStomping();
}

void CharacterElevatorArea::SuccessState(CharController& charController) {
  Stomp();
  UseElevator(charController);
}

void CharacterElevatorArea::FailedState(CharController& charController) {
  Stomp();
  // After the ride has been claimed a runner must not be stopped here, since no lift would come
  // for it.
  if (_used) return;
  charController.SetMovementSpeed(0);
  charController.SetElevator(this);
  // A runner that enters again while waiting is not listed twice, which keeps waitingCount right.
  if (!std::any_of(_waiting.begin(), _waiting.end(), [&](const auto& r) { return r.Get() == &charController; }))
    _waiting.emplace_back(charController);
}

bool CharacterElevatorArea::StopWaiting(CharController& runner) {
  bool found = false;
  // References to destroyed runners are cleared out in the same pass but do not count as found:
  // with a gone runner, A and B listed, StopWaiting(A) leaves B and returns true.
  std::erase_if(_waiting, [&](const engine::Ref<CharController>& r) {
    const CharController* each = r.Get();
    if (each == &runner) found = true;
    return each == nullptr || each == &runner;
  });
  // Whoever calls, a runner taken care of here waits no more.
  if (runner._currentElevator == this) runner._isOnElevator = false;
  return found;
}

void CharacterElevatorArea::UseElevator(CharController& charController) {
  // This comes before the _used test so that a runner left behind is still taken off the list and,
  // having waited, gets its speed back.
  const bool waited = StopWaiting(charController);
  if (_used) {
    // Another runner has ridden off with the platform: nothing left to wait for.
    if (waited) {
      charController.SetDefaultMovementSpeed();
      if (AnimationController* driver = timed_action::DriverOf(charController)) driver->StartRunning();
    }
    return;
  }
  _used = true;
  // The parent is remembered before the runner is moved under the seat; read later, it would be
  // the seat itself.
  const engine::Ref<engine::Transform> ownParent(charController.transform().parent());
  engine::GameObject* platform = _moveObject.Get();
  engine::Transform* seat = _characterParent.Get();
  if (seat == nullptr && platform != nullptr) seat = &platform->transform();
  if (seat != nullptr) charController.transform().SetParent(seat);
  if (engine::CharacterController* mover = charController.GetCharacterController()) mover->SetEnabled(false);
  charController.SetMovementSpeed(0);

  const engine::Transform* end = _elevatorEndPos.Get();
  if (platform == nullptr || end == nullptr) {
    engine::Log::Warning("CharacterElevatorArea '" + name() + "' has no " +
                         (platform == nullptr ? "_moveObject" : "_elevatorEndPos") + ": the runner is not lifted");
    Arrive(charController, ownParent);
    return;
  }
  // Only the platform is moved. The runner comes along as a child of the seat, so _characterParent
  // has to lie under _moveObject.
  engine::Tweens(*this)
      .Position(&platform->transform(), end->position(), _duration)
      .OnCompleted([runner = engine::Ref<CharController>(charController), ownParent] { Arrive(runner, ownParent); });
}

// A runner whose _currentElevator already points to another elevator keeps it; only pointers to
// this one are cleared.
void CharacterElevatorArea::OnDestroy() {
  for (const engine::Ref<CharController>& waiting : _waiting)
    if (CharController* r = waiting.Get(); r != nullptr && r->_currentElevator == this) r->_currentElevator = nullptr;
  _waiting.clear();
}
