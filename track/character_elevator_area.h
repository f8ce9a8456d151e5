#pragma once
// CharacterElevatorArea: a platform that lifts a runner in the right state to where the track goes
// on. The first runner to touch it, in whatever state, plays the stomping gait (once per elevator).
//   right state: UseElevator at once
//   wrong state: the runner stops (speed 0) and waits on the elevator; its own frame step calls
//                UseElevator as soon as its state is the demanded one (GetNeedState)
// UseElevator(runner): the runner rides under _characterParent (the platform itself when that is
// not set) with its mover off while the platform (_moveObject) moves to _elevatorEndPos's position
// over _duration seconds of game time; on arrival the runner is put back under its own parent with
// its mover on, its state's speed and the running gait. Without a platform or an end marker nobody
// rides: the runner goes on at once, with a warning. An elevator lifts one runner only: a later
// runner is neither held nor lifted, and one that was still waiting when another rode off runs on
// at its state's speed once it switches, rather than standing for ever.
//
//   {"type": "CharacterElevatorArea", "_needCharacterState": "Skinny", "_moveObject": {"ref": "platform"},
//    "_characterParent": {"ref": "seat"}, "_elevatorEndPos": {"ref": "top"}, "_duration": 1.2}

#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "track/character_state_collision.h"

class CharacterElevatorArea : public CharacterStateCollision {
 public:
  engine::Ref<engine::GameObject> _moveObject;       // editor: the platform
  engine::Ref<engine::Transform> _characterParent;   // editor: where the runner rides on it
  engine::Ref<engine::Transform> _elevatorEndPos;    // editor: where the platform goes
  float _duration = 1.2f;                            // game seconds of the ride
  bool _used = false;                                // a runner has been lifted
  bool _isStomping = false;                          // the stomp has been played

  static void DescribeTemplate(engine::ComponentFields<CharacterElevatorArea>& f) {
    f.Field("_moveObject", &CharacterElevatorArea::_moveObject)
        .Field("_characterParent", &CharacterElevatorArea::_characterParent)
        .Field("_elevatorEndPos", &CharacterElevatorArea::_elevatorEndPos)
        .Field("_duration", &CharacterElevatorArea::_duration);
  }

  // Lifts the runner (see above); nothing once the elevator has been used.
  void UseElevator(CharController& charController);
  [[nodiscard]] CharacterState GetNeedState() const { return _needCharacterState; }
  // Runners told to wait here that have not been lifted or let go.
  [[nodiscard]] std::size_t waitingCount() const { return _waiting.size(); }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& charController) override;
  // A runner still waiting here forgets the elevator and keeps standing: its frame step must
  // never reach a gone one.
  void OnDestroy() override;

 private:
  void Stomp();
  // Takes the runner off the waiting list (and out of its wait); whether it was on it.
  bool StopWaiting(CharController& runner);

  std::vector<engine::Ref<CharController>> _waiting;
};
