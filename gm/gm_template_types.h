#pragma once
// Registers the back-end client's scene components for templates.

#include "platform/resources/template_registry.h"

namespace TovanGM {

void RegisterGmTemplateTypes(engine::TemplateRegistry& registry);

}  // namespace TovanGM
