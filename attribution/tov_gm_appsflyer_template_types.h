#pragma once
// Registers the attribution bridge's component for templates (the boot scene's persistent
// object carries it).

#include "platform/resources/template_registry.h"

namespace TovanGMAppsFlyer {

void RegisterAppsFlyerTemplateTypes(engine::TemplateRegistry& registry);

}  // namespace TovanGMAppsFlyer
