#pragma once
// Scenes made from templates: the boot scene and the UI scene are template files like any other,
// registered with the world under a scene name.

#include <string>

#include "platform/core/world.h"

namespace engine {

// Registers `sceneName` with the world: loading it instantiates every root of the template at
// `templatePath` (errors are written to the log and the scene stays empty).
void RegisterTemplateScene(World& world, std::string sceneName, std::string templatePath);

}  // namespace engine
