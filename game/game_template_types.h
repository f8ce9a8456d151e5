#pragma once
// The game's own component types for templates: the screen cover and the win confetti (the UI
// scene and the level templates name them by type), registered after the platform's types.

namespace engine {
class TemplateRegistry;
}

void RegisterGameTemplateTypes(engine::TemplateRegistry& registry);
