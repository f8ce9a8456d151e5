#pragma once
// Every component type of the track, registered for templates in one call (levels, prefabs and the
// game's UI name them by type), after the platform's own types.

namespace engine {
class TemplateRegistry;
}

void RegisterTrackTemplateTypes(engine::TemplateRegistry& registry);

// Each group of the track registers its own types.
void RegisterTrackRunnerTypes(engine::TemplateRegistry& registry);
void RegisterTrackAreasTypes(engine::TemplateRegistry& registry);
void RegisterTrackControlsTypes(engine::TemplateRegistry& registry);
// The areas that carry the runner along a path (rails, ramp, climbing wall, crowd).
void RegisterTrackPathAreasTypes(engine::TemplateRegistry& registry);
// The areas that hold the runner for a timed action (bridge, elevator, wall, rolling log).
void RegisterTrackTimedAreasTypes(engine::TemplateRegistry& registry);
