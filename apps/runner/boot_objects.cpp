/*
 * Loads a template and instantiates its objects in a world, handing back the loader's error text
 * instead when loading fails.
 */
#include "apps/runner/boot_objects.h"

#include "platform/core/game_object.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"

namespace runner {

std::optional<std::string> InstantiateBootTemplate(engine::World& world, const std::string& path) {
  const engine::Resources::LoadResult loaded = engine::Resources::TryLoad(path);
  if (loaded.value == nullptr) return loaded.error;
  // Declared before the instantiation so that no object awakes until all exist.
  engine::AwakeBatch batch(world);
  engine::InstantiateAll(*loaded.value, nullptr, &world);
  return std::nullopt;
}

}  // namespace runner
