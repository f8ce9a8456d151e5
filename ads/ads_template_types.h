#pragma once
// Registers the ads components (the wrapper, the policy, the mediated networks) and the ad
// environment's names for templates.

#include "platform/resources/template_registry.h"

namespace TovanAd {

void RegisterAdsTemplateTypes(engine::TemplateRegistry& registry);

}  // namespace TovanAd
