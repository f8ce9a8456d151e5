#include "track/log_obstacle.h"

#include "platform/core/world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/tween/tween_module.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

namespace {

// Rides on a runner a log has hit and keeps what the runner gets back when it wakes up. One per
// runner, shared by every log, so that a hit on a runner already out finds the speed it had.
class LogKnockout final : public engine::Component {
 public:
  void KnockOut(CharController& runner, float seconds) {
    if (!timer_.IsAlive()) speed_ = runner.GetMovementSpeed();
    timer_.Kill();
    runner.SetMovementSpeed(0);
    runner.SetEnabled(false);
    // Only its length matters: the count runs from 0 to the speed over the knockout.
    counter_ = 0;
    timer_ = engine::Tweens(*this)
                 .To(&counter_, speed_, seconds)
                 .WithTarget(this)
                 .OnCompleted([self = engine::Ref<LogKnockout>(this), runner = engine::Ref<CharController>(runner)] {
                   LogKnockout* knockout = self.Get();
                   CharController* r = runner.Get();
                   if (knockout == nullptr || r == nullptr) return;
                   r->SetEnabled(true);
                   r->SetMovementSpeed(knockout->speed_);
                 });
  }

 private:
  float speed_ = 0;    // units per second at the first hit
  float counter_ = 0;
  engine::Tween timer_;
};

}  // namespace

void LogObstacle::Start() { _transform = &transform(); }

void LogObstacle::Update() {
  if (!IsStarted) return;
  if (engine::GameObject* log = _rotateObject.Get()) log->transform().Rotate({0, _rotate.x, 0});
  engine::Transform* own = _transform.Get();
  if (own == nullptr) own = &transform();
  const auto dt = static_cast<float>(world().time().DeltaTime());
  own->SetPosition(own->position() - own->forward() * (kRollSpeed * dt));
}

void LogObstacle::Hit(CharController& runner) {
  engine::GameObject& object = runner.gameObject();
  auto* knockout = object.GetComponent<LogKnockout>();
  if (knockout == nullptr) knockout = &object.AddComponent<LogKnockout>();
  knockout->KnockOut(runner, kKnockoutSeconds);
  if (auto* driver = object.GetComponent<AnimationController>()) driver->TriggerBumpWall();
}

void LogObstacle::OnTriggerEnter(engine::Collider& other) {
  if (auto* runner = other.gameObject().GetComponent<CharController>()) Hit(*runner);
}

void LogObstacle::OnCollisionEnter(const engine::Collision& collision) {
  if (collision.collider == nullptr) return;
  if (auto* runner = collision.gameObject().GetComponent<CharController>()) Hit(*runner);
}

// Delivered to both sides of a mover's hit; only a mover that ran into the log counts.
void LogObstacle::OnControllerColliderHit(const engine::ControllerColliderHit& hit) {
  if (hit.controller == nullptr || &hit.controller->gameObject() == &gameObject()) return;
  if (auto* runner = hit.controller->gameObject().GetComponent<CharController>()) Hit(*runner);
}
