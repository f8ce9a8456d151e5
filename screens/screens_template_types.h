#pragma once
// The game's screen types for templates: the three panels, the praise word, the reward
// multiplier and its rewarded button, the coin counter and the coin flight, and the names of
// the tween eases (the multiplier's swing curve is set by name). Register the platform's and
// the navigation's types first (the panels derive from its PanelView).

namespace engine {
class TemplateRegistry;
}

void RegisterScreensTemplateTypes(engine::TemplateRegistry& registry);
