#pragma once
// Registers the game flow's scene components for templates.

#include "platform/resources/template_registry.h"

void RegisterGameFlowTemplateTypes(engine::TemplateRegistry& registry);

// Every component type the game's scenes, prefabs and levels may name: the platform's, the
// track's, the navigation's, the screens', the SDK's and the game's.
void RegisterWholeGameTemplateTypes(engine::TemplateRegistry& registry);
