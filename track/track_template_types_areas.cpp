/*
 * Registers the obstacle and finale types under the names that templates use for them. The action
 * enum comes first, then the abstract state-testing base, the areas that name it as their base,
 * and last the components that stand alone.
 */
#include "platform/resources/template_registry.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/character_balancing_area.h"
#include "track/character_can_transform_collision.h"
#include "track/character_jump_area.h"
#include "track/character_low_ceiling_area.h"
#include "track/character_state_collision.h"
#include "track/character_tight_corridor_area.h"
#include "track/event_trigger.h"
#include "track/gap_behaviour.h"
#include "track/obstacle_end_behaviour.h"
#include "track/track_template_types.h"
#include "track/wall_destruct_area.h"
#include "track/wall_destruct_behaviour.h"

// The obstacle areas and the finale. Each type describes its editor fields itself; the
// state-testing areas take _needCharacterState from their base.
void RegisterTrackAreasTypes(engine::TemplateRegistry& registry) {
  // Templates write these strings, so a new TriggerAction needs an entry here before a template
  // can name it.
  registry.Enum<TriggerAction>({{"SetActive", TriggerAction::SetActive},
                                {"Destroy", TriggerAction::Destroy},
                                {"Play", TriggerAction::Play},
                                {"Stop", TriggerAction::Stop},
                                {"Explode", TriggerAction::Explode},
                                {"EnableCharController", TriggerAction::EnableCharController}});
  // The path and timed groups name this base too but don't register it themselves, so removing it
  // here reaches their areas as well.
  registry.Abstract<CharacterStateCollision>("CharacterStateCollision");
  registry.Component<CharacterLowCeilingArea, CharacterStateCollision>("CharacterLowCeilingArea");
  registry.Component<CharacterTightCorridorArea, CharacterStateCollision>("CharacterTightCorridorArea");
  registry.Component<CharacterBalancingArea, CharacterStateCollision>("CharacterBalancingArea");
  registry.Component<CharacterJumpArea, CharacterStateCollision>("CharacterJumpArea");
  // Despite the similar name, this one is registered without CharacterStateCollision as its base,
  // so it takes no _needCharacterState from there.
  registry.Component<CharacterCanTransformCollision>("CharacterCanTransformCollision");
  registry.Component<GapBehaviour>("GapBehaviour");
  registry.Component<EventTrigger>("EventTrigger");
  registry.Component<ObstacleEndBehaviour>("ObstacleEndBehaviour");
  registry.Component<WallDestructArea>("WallDestructArea");
  registry.Component<WallDestructBehaviour>("WallDestructBehaviour");
}
