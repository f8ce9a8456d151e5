// One call makes the modules whose order matters, in that order: a press a backend reports is
// routed by the UI in the very frame it is polled for.

#include "platform/setup/platform_modules.h"

#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/core/world.h"
#include "platform/device/backend_events_module.h"
#include "platform/device/test_backend.h"
#include "platform/ui/ui_input_module.h"

namespace {

TEST(PlatformModules, TheBackendsPointerEventsReachTheUiInTheSameFrame) {
  engine::TestBackend backend;
  backend.Install();
  engine::ManualClock clock;
  engine::World world(clock);
  engine::AddPlatformModules(world);
  ASSERT_NE(world.FindModule<engine::BackendEventsModule>(), nullptr);
  const engine::UiInputModule* ui = world.FindModule<engine::UiInputModule>();
  ASSERT_NE(ui, nullptr);

  backend.Push(engine::PlatformEvent::PointerDown({540, 960}, 4));
  clock.Advance(1.0 / 60);
  world.Step();
  EXPECT_TRUE(ui->IsPressed(4));
}  // the backend goes while installed: it resets the platform

}  // namespace
