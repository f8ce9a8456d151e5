#pragma once
// Registers the game flow's scene components for templates.

#include "platform/resources/template_registry.h"

void RegisterGameFlowTemplateTypes(engine::TemplateRegistry& registry);
