/*
 * Stateless helpers for the finale's area and walls: two find a runner's parts, and two pass a
 * request on to the panel or the level.
 */
#include "track/wall_finale.h"

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/level_behaviour.h"
#include "track/transform_panel_behaviour.h"

namespace wall_finale {

CharController* RunnerOf(engine::Collider& collider) {
  if (auto* runner = collider.gameObject().GetComponent<CharController>()) return runner;
  // Only the direct parent is tried: a collider two levels below the CharController gives null,
  // and the triggers then ignore it.
  engine::Transform* parent = collider.transform().parent();
  return parent != nullptr ? parent->gameObject().GetComponent<CharController>() : nullptr;
}

AnimationController* DriverOf(const CharController& runner) {
  // The component on the object wins over the one the runner names. Callers only compare the
  // result with the drivers found in the scene, so a null matches none and all of them cry.
  if (auto* driver = runner.gameObject().GetComponent<AnimationController>()) return driver;
  return runner.GetAnimationController();
}

void ResetTransformPanel(bool onlyHideButton) {
  if (TransformPanelBehaviour* panel = TransformPanelBehaviour::Instance()) panel->ResetTransformPanel(onlyHideButton);
}

void CompleteLevel(engine::World& world, bool isSuccess) {
  if (LevelBehaviour* level = world.FindObjectOfType<LevelBehaviour>()) {
    level->Complete(isSuccess, 0);
  } else {
    engine::Log::Warning("The wall finale found no LevelBehaviour to complete");
  }
}

}  // namespace wall_finale
