/*
 * Hands the world a callback that owns the path and loads the template when run, not at
 * registration.
 */
#include "platform/resources/template_scene.h"

#include "platform/resources/resources.h"

namespace engine {

void RegisterTemplateScene(World& world, std::string sceneName, std::string templatePath) {
  world.RegisterScene(std::move(sceneName), [path = std::move(templatePath)](World& w) {
    if (const auto scene = Resources::Load(path)) InstantiateAll(*scene, nullptr, &w);
  });
}

}  // namespace engine
