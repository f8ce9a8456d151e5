#pragma once
// The publisher's template views in templates: the update-required popup and the loading,
// no-internet, ads-not-ready and consent overlays. Register the navigation types first (the
// views derive from its bases).

namespace engine {
class TemplateRegistry;
}

namespace TovanTemplates {

void RegisterScreenTemplateTypes(engine::TemplateRegistry& registry);

}  // namespace TovanTemplates
