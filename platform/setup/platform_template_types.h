#pragma once
// Every template type of the platform (UI, cameras, animation and effects, physics, mesh
// renderers and 3D text), registered in one call, as the apps and game tests do before loading
// templates.

namespace engine {

class TemplateRegistry;
void RegisterPlatformTemplateTypes(TemplateRegistry& registry);

}  // namespace engine
