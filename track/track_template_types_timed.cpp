#include "platform/resources/template_registry.h"
#include "track/character_bridge_area.h"
#include "track/character_elevator_area.h"
#include "track/character_state_collision.h"
#include "track/character_wall_area.h"
#include "track/log_obstacle.h"
#include "track/log_start_behaviour.h"
#include "track/track_template_types.h"

// The areas that hold a runner for a timed action. The state-testing ones take
// _needCharacterState from their base, which the areas' group registers.
void RegisterTrackTimedAreasTypes(engine::TemplateRegistry& registry) {
  registry.Component<CharacterBridgeArea, CharacterStateCollision>("CharacterBridgeArea");
  registry.Component<CharacterElevatorArea, CharacterStateCollision>("CharacterElevatorArea");
  registry.Component<CharacterWallArea, CharacterStateCollision>("CharacterWallArea");
  registry.Component<LogObstacle>("LogObstacle");
  registry.Component<LogStartBehaviour>("LogStartBehaviour");
}
