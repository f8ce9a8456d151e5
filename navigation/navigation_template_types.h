#pragma once
// The navigation types in templates: the three managers with their content definitions per UI
// variation, the dimming manager, Nav, and the view bases that the game's views derive from.

namespace engine {
class TemplateRegistry;
}

namespace TovanNavigation {

void RegisterNavigationTemplateTypes(engine::TemplateRegistry& registry);

}  // namespace TovanNavigation
