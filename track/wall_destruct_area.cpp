/*
 * Starts the wall finale when a runner enters the trigger. OnTriggerEnter stops the other runners,
 * works out the shared BlendShapeAmountPerWall that the walls later subtract, and sets the runner
 * charging. From then on OnStateChanged reapplies the lock and speed after each state change,
 * until that runner's exit drops the subscription.
 */
#include "track/wall_destruct_area.h"

#include <algorithm>

#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/wall_finale.h"

int WallDestructArea::AmountPerWall(int wallCount) {
  if (wallCount <= kFirstWallDraw) {
    const int r = std::max(wallCount, 1);
    // Adding r - 1 rounds the division up. An empty list counts as one wall, which gives 100
    // instead of dividing by zero.
    return (kFullShape + r - 1) / r;
  }
  // The upper bound is left out of the draw: 6 walls draw 4 or 5, giving 25 or 20.
  return kFullShape / engine::Random::Range(kFirstWallDraw, wallCount);
}

void WallDestructArea::Awake() { _isused = false; }

void WallDestructArea::OnTriggerEnter(engine::Collider& other) {
  if (_isused) return;
  CharController* runner = wall_finale::RunnerOf(other);
  // A collider without a runner leaves _isused clear, so it cannot use up the finale.
  if (runner == nullptr) return;
  FreezeOthers(*runner);
  wall_finale::ResetTransformPanel(false);
  // The opponent got here first: the player has lost, while the opponent still charges on.
  if (!runner->isPlayer()) wall_finale::CompleteLevel(world(), false);
  BlendShapeAmountPerWall = AmountPerWall(static_cast<int>(_wallList.size()));
  _isused = true;

  // This change comes before the subscription below, so OnStateChanged does not run for it; the
  // lock and speed are therefore set directly here.
  runner->ChangeState(CharacterState::Fat);
  runner->SetCanTransform(false);
  runner->SetMovementSpeed(kChargeSpeed);
  engine::Ref<WallDestructArea> self(this);
  _stateChanged = runner->StateChanged.Connect([self](CharacterState state) {
    if (WallDestructArea* area = self.Get()) area->OnStateChanged(state);
  });
  // Says whose exit ends the subscription; _charController stays set after that exit.
  _subscribedRunner = runner;
  _charController = runner;
}

void WallDestructArea::FreezeOthers(CharController& runner) {
  for (CharController* other : world().FindObjectsOfType<CharController>())
    if (other != &runner) other->SetEnabled(false);
  // Drivers are compared through DriverOf because the runner's driver need not sit on its own
  // object.
  const AnimationController* own = wall_finale::DriverOf(runner);
  for (AnimationController* driver : world().FindObjectsOfType<AnimationController>())
    if (driver != own) driver->StartCrying();
}

// Any change during the charge (the panel's Skinny, a tap) keeps it locked at full speed.
void WallDestructArea::OnStateChanged(CharacterState /*state*/) {
  if (CharController* runner = _charController.Get()) {
    runner->SetCanTransform(false);
    runner->SetMovementSpeed(kChargeSpeed);
  }
}

void WallDestructArea::OnTriggerExit(engine::Collider& other) {
  CharController* runner = wall_finale::RunnerOf(other);
  if (runner == nullptr) return;
  _isused = true;
  // Another runner leaving must not cut the charging runner's subscription.
  if (_subscribedRunner.Get() == runner) {
    _stateChanged.Reset();
    _subscribedRunner.Reset();
  }
}
