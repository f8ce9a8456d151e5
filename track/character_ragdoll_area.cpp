/*
 * Sends a runner over or through the crowd by its body state: Fit gets a jump through
 * SetJumpingData, the others a list of waypoints through SetMovePath. Markers and waypoints are
 * read at entry and copied as positions.
 */
#include "track/character_ragdoll_area.h"

#include "platform/core/log.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

void CharacterRagdollArea::Pass(CharController& runner) {
  switch (runner.GetCurrentState()) {
    case CharacterState::Fit: Leap(runner); return;
    case CharacterState::Skinny:
      if (CharController* last = _charController.Get()) last->SetMovementSpeed(kSqueezeSpeed);
      if (AnimationController* driver = _animationController.Get()) driver->StartSideStepping();
      FollowPath(runner);
      return;
    case CharacterState::Fat: FollowPath(runner); return;
  }
}

void CharacterRagdollArea::Leap(CharController& runner) {
  // Set before the markers are checked, so the lock holds even when no leap follows.
  runner._canTransform = false;
  const engine::Transform* end = _endPosition.Get();
  const engine::Transform* control = _yOffsetPosition.Get();
  if (end == nullptr || control == nullptr) {
    engine::Log::Warning("CharacterRagdollArea '" + name() + "' has no " +
                         (end == nullptr ? "_endPosition" : "_yOffsetPosition") + ": no leap");
    return;
  }
  if (AnimationController* driver = _animationController.Get()) driver->TriggerJumping();
  const engine::Vector3 start = runner.transform().position();
  JumpingData leap;  // offsets stay zero
  leap.StartPosition = start;
  // Keeps the runner in its lane: from x 2 with the end marker at (0, 1, 30) it lands at (2, 1,
  // 30).
  leap.EndPosition = {start.x, end->position().y, end->position().z};
  leap.YOffsetPosition = control->position();
  leap.JumpCompleteSecond = _jumpCompleteSecond;
  runner.SetJumpingData(leap, /*climbing=*/false, nullptr);
}

void CharacterRagdollArea::FollowPath(CharController& runner) const {
  const PathData* chosen = nullptr;
  for (const PathData& data : _pathDatas)
    if (data.CharacterState == runner.GetCurrentState()) chosen = &data;  // the last one wins
  // Without an entry the runner's present path is left alone.
  if (chosen == nullptr) return;
  std::vector<engine::Vector3> waypoints;
  // Unset or destroyed waypoints are skipped and the order is kept: A, a gone one and C become A,
  // C.
  for (const auto& point : chosen->Path)
    if (const engine::Transform* t = point.Get()) waypoints.push_back(t->position());
  runner.SetMovePath(std::move(waypoints));
}
