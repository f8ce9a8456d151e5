#pragma once
// What the wall finale's area and walls share: finding the runner of a collider, and the calls
// they make on the panel and the level.

class AnimationController;
class CharController;

namespace engine {
class Collider;
class World;
}  // namespace engine

namespace wall_finale {

// The CharController on the collider's object, or else on its parent; null when neither has one.
[[nodiscard]] CharController* RunnerOf(engine::Collider& collider);
// The runner's animation driver: the one on its object, else the one it names.
[[nodiscard]] AnimationController* DriverOf(const CharController& runner);
// Hides the body-state buttons; unless onlyHideButton, the panel also selects Skinny. Nothing
// when the scene has no panel (the panel's own look-up reports that).
void ResetTransformPanel(bool onlyHideButton);
// Completes the scene's level with no delay; a warning when there is none.
void CompleteLevel(engine::World& world, bool isSuccess);

}  // namespace wall_finale
