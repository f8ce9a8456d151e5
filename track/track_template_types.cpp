#include "track/track_template_types.h"

#include "game/game_template_types.h"

void RegisterTrackTemplateTypes(engine::TemplateRegistry& registry) {
  // Levels place the game's confetti at their finish.
  RegisterGameTemplateTypes(registry);
  RegisterTrackRunnerTypes(registry);
  RegisterTrackAreasTypes(registry);
  RegisterTrackControlsTypes(registry);
  RegisterTrackPathAreasTypes(registry);
  RegisterTrackTimedAreasTypes(registry);
}
