#pragma once
// What the timed-action areas (bridge, elevator, wall, rolling log) share: the runner's own
// animation driver, and the impact effect they drop where the action lands.

#include "platform/core/math.h"
#include "platform/resources/template_ref.h"

class AnimationController;
class CharController;

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace timed_action {

// The driver next to the runner, or else the one it names; nullptr when it has neither.
[[nodiscard]] AnimationController* DriverOf(const CharController& runner);

// An instance of `effect` under `parent`, at the world position `at` with no rotation. No effect
// named: nothing (an area may go without one); one that can't be loaded: nothing, with the
// loader's error entry.
engine::GameObject* SpawnEffect(const engine::TemplateRef& effect, engine::Transform& parent, engine::Vector3 at);

}  // namespace timed_action
