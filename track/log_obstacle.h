#pragma once
// LogObstacle: a log that rolls towards the runners once started (IsStarted, set by its
// LogStartBehaviour) and knocks out any runner it meets, whatever its state. Every frame while
// started, the visible log (_rotateObject) spins _rotate.x degrees about its local y axis (per
// frame, not per second) and the log moves back along its forward axis at 2 units per second.
//
// A hit (a collider entering its trigger, a body or a runner's mover touching it) on an object
// that carries a CharController: the runner stops (speed 0) with its component disabled, plays
// the bump animation, and after 2 s of game time is enabled again with the speed it had. A
// runner hit again while still knocked out keeps the speed of the first hit and is out for 2 s
// from the latest one, so a second hit never leaves it standing at speed 0.
//
//   {"type": "LogObstacle", "_rotateObject": {"ref": "logBody"}, "_rotate": [-3, 0, 0]}

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/template_registry.h"

class CharController;

namespace engine {
class Collider;
struct Collision;
struct ControllerColliderHit;
}  // namespace engine

class LogObstacle : public engine::Component {
 public:
  static constexpr float kRollSpeed = 2;         // units per second, backwards along its forward axis
  static constexpr float kKnockoutSeconds = 2;   // game seconds a hit runner stays out

  engine::Ref<engine::GameObject> _rotateObject;  // editor: the visible log that spins
  engine::Vector3 _rotate;                        // editor: x is the spin in degrees per frame
  bool IsStarted = false;                         // rolling; stays so for the rest of the level

  static void DescribeTemplate(engine::ComponentFields<LogObstacle>& f) {
    f.Field("_rotateObject", &LogObstacle::_rotateObject)
        .Field("_rotate", &LogObstacle::_rotate)
        .Field("IsStarted", &LogObstacle::IsStarted);
  }

  // Knocks the runner out (see above).
  void Hit(CharController& runner);

 protected:
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override;

 private:
  engine::Ref<engine::Transform> _transform;  // its own, taken when it starts
};
