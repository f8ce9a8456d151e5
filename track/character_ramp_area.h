#pragma once
// CharacterRampArea: a ramp that tests the first runner to touch it, once.
//   first contact (trigger, solid contact or mover bump), and only that one: the area subscribes
//       to the runner's state changes once more (on a trigger entry the base has already
//       subscribed, so each change then arrives twice; the handlers below take that in their
//       stride), and tests it: the demanded state -> success, another -> fail.
//   success: on a downhill ramp that demands Fat, the rolling gait and the roll down
//   fail:    the runner's speed is halved
//   a change of state (downhill ramps only): to Fat the roll down, to anything else the runner
//       stands up again; the subscription lasts until the runner reaches the ramp's
//       RampDownEndBehaviour
// Roll down: the mover goes off, the runner is put on the tumbling line and laid on its side
// (rotation (0, 0, -90)); it then moves in a straight line to the tumbling line at the end
// marker's height and depth, at a quarter of a second of game time per unit of depth it has to
// cover, tumbling about the x axis half a turn every 0.5 s. When it gets there it stands up.
// Stand up: the roll's tweens pause, the run gait restarts, the runner is put back on the running
// line, upright, with its mover on.
//
// Lanes: the running line is the x of the ramp area itself and the tumbling line lies 1.5 units
// to its left (the end marker's x - 1.5 at the bottom). A ramp placed at x = 0 therefore tumbles
// at x = -1.5 and stands the runner up at x = 0; in a level each lane's ramp sits on its lane's
// centre (x = -2 for the player, +2 for the opponent), so both runners keep to their own lanes.
//
//   {"type": "CharacterRampArea", "_needCharacterState": "Fat", "_endPos": {"ref": "bottom"}, "_isRampDown": true}

#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/tween/tween.h"
#include "track/character_state_collision.h"

class CharacterRampArea : public CharacterStateCollision {
 public:
  static constexpr float kTumblingLineOffset = -1.5f;  // units along x from the running line
  static constexpr float kSecondsPerUnit = 0.25f;      // of game time, per unit of depth rolled
  static constexpr float kHalfTurnSeconds = 0.5f;      // of game time, per 180 degrees of tumbling

  engine::Ref<engine::Transform> _endPos;         // editor: the bottom of the ramp
  bool _isRampDown = false;                       // editor: a downhill ramp
  bool _isTriggered = false;                      // the ramp has tested a runner
  engine::Ref<engine::Transform> _charTransform;  // the runner being handled

  static void DescribeTemplate(engine::ComponentFields<CharacterRampArea>& f) {
    f.Field("_endPos", &CharacterRampArea::_endPos).Field("_isRampDown", &CharacterRampArea::_isRampDown);
  }

  // The test of the first contact, and only that one (see above).
  void OnCollided(CharController& characterController) override;
  // Drops one of the ramp's subscriptions to that runner's state changes (the end marker's call).
  void UnsubscribeRunner(CharController& runner) { UnsubscribeStateChanged(runner); }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& charController) override { charController.HalveMovementSpeed(); }
  void ChangeFormInObstacle(CharacterState characterState) override;

 private:
  void RollDown();
  void Restore();
  [[nodiscard]] float RunningLineX() const { return transform().position().x; }

  // The roll under way (or the last one, paused); both carry the id "rotation".
  engine::Tween rollMove_;
  engine::Tween rollTumble_;
};
