/*
 * Creates both modules through World::Module; the order of the calls sets their order within a
 * frame.
 */
#include "platform/setup/platform_modules.h"

#include "platform/core/world.h"
#include "platform/device/backend_events_module.h"
#include "platform/ui/ui_input_module.h"

namespace engine {

void AddPlatformModules(World& world) {
  world.Module<BackendEventsModule>();
  world.Module<UiInputModule>();
}

}  // namespace engine
