/*
 * Makes a wall take its share of the runner's blend shape and then break. OnTriggerEnter uses the
 * amount WallDestructArea stored at its own entry, so the area has to be reached before the walls;
 * while the amount is still 0, a wall takes nothing off. EndCharge runs at the wall where the
 * weight runs out and settles both the animations and the result.
 */
#include "track/wall_destruct_behaviour.h"

#include <string>

#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/wall_destruct_area.h"
#include "track/wall_finale.h"

void WallDestructBehaviour::Awake() {
  if (engine::TextMesh* text = _multiplierText.Get()) text->SetText("x" + std::to_string(_multiplier));
}

void WallDestructBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("Player") && !other.CompareTag("Enemy")) return;
  CharController* runner = wall_finale::RunnerOf(other);
  if (runner == nullptr) return;
  const float weight = runner->BlendShapeChange(-static_cast<float>(WallDestructArea::BlendShapeAmountPerWall));
  wall_finale::ResetTransformPanel(true);
  // With 14 per wall (100 / 7), a runner starting at 100 still has 2 after seven walls, so the
  // eighth ends the charge.
  if (weight <= 0) EndCharge(*runner);
  // A wall the ending camera hid (it stood next to the runner) stays hidden, unbroken.
  if (engine::Explodable* explodable = _explodable.Get(); explodable != nullptr && explodable->gameObject().activeInHierarchy())
    explodable->Explode(0);
}

// The runner is thin: the race is over at this wall.
void WallDestructBehaviour::EndCharge(CharController& runner) {
  // Unlike WallDestructArea::FreezeOthers, this disables the charging runner as well.
  for (CharController* each : world().FindObjectsOfType<CharController>()) each->SetEnabled(false);
  const AnimationController* own = wall_finale::DriverOf(runner);
  for (AnimationController* driver : world().FindObjectsOfType<AnimationController>()) {
    if (driver == own) {
      driver->StartDancing();
    } else {
      driver->StartCrying();
    }
  }
  wall_finale::CompleteLevel(world(), runner.isPlayer());
}
