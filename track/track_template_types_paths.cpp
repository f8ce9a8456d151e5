#include "platform/resources/template_registry.h"
#include "track/character_climb_area.h"
#include "track/character_ragdoll_area.h"
#include "track/character_rail_area.h"
#include "track/character_rail_slide_area.h"
#include "track/character_ramp_area.h"
#include "track/character_state_collision.h"
#include "track/ragdoll_helper.h"
#include "track/ramp_down_end_behaviour.h"
#include "track/track_template_types.h"

// The areas that carry a runner along a path, and their helpers. The state-testing ones take
// _needCharacterState from their base, which the areas' group registers.
void RegisterTrackPathAreasTypes(engine::TemplateRegistry& registry) {
  registry.Component<CharacterRailArea, CharacterStateCollision>("CharacterRailArea");
  registry.Component<CharacterRailSlideArea, CharacterStateCollision>("CharacterRailSlideArea");
  registry.Component<CharacterRampArea, CharacterStateCollision>("CharacterRampArea");
  registry.Component<RampDownEndBehaviour>("RampDownEndBehaviour");
  registry.Component<CharacterClimbArea, CharacterStateCollision>("CharacterClimbArea");
  registry.Component<CharacterRagdollArea, CharacterStateCollision>("CharacterRagdollArea");
  registry.Component<RagdollHelper>("RagdollHelper");
}
