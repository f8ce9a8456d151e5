/*
 * Hands a runner's entry to the log through one flag, which the log's Update reads; entering again
 * changes nothing.
 */
#include "track/log_start_behaviour.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/layer_mask.h"

void LogStartBehaviour::OnTriggerEnter(engine::Collider& other) {
  // Tested first, so other layers cannot cause the warning below.
  if (other.gameObject().layer() != engine::LayerMask::NameToLayer("Character")) return;
  if (LogObstacle* log = _logObstacle.Get()) {
    log->IsStarted = true;
  } else {
    engine::Log::Warning("LogStartBehaviour '" + name() + "' has no _logObstacle: nothing starts rolling");
  }
}
