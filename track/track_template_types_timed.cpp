#include "platform/resources/template_registry.h"
#include "track/track_template_types.h"

void RegisterTrackTimedAreasTypes(engine::TemplateRegistry& /*registry*/) {}
