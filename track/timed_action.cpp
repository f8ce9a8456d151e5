/*
 * Finds a runner's animation driver and places an impact effect, answering null rather than
 * failing when a piece is missing.
 */
#include "track/timed_action.h"

#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/resources/template.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

namespace timed_action {

AnimationController* DriverOf(const CharController& runner) {
  if (auto* driver = runner.gameObject().GetComponent<AnimationController>()) return driver;
  return runner.GetAnimationController();
}

engine::GameObject* SpawnEffect(const engine::TemplateRef& effect, engine::Transform& parent, engine::Vector3 at) {
  if (!effect) return nullptr;
  const auto source = effect.Get();
  if (source == nullptr) return nullptr;
  engine::GameObject* made = engine::Instantiate(*source, &parent, &parent.gameObject().world());
  if (made == nullptr) return nullptr;
  // Set after parenting and in world space, so the parent's own position and rotation don't shift
  // or tilt the effect.
  made->transform().SetPosition(at);
  made->transform().SetRotation(engine::Quaternion::identity());
  return made;
}

}  // namespace timed_action
