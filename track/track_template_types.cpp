#include "track/track_template_types.h"

void RegisterTrackTemplateTypes(engine::TemplateRegistry& registry) {
  RegisterTrackRunnerTypes(registry);
  RegisterTrackAreasTypes(registry);
  RegisterTrackControlsTypes(registry);
}
