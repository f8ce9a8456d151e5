#pragma once
// HeadlessBackend: the platform without a window, as the apps run it with --headless and tools
// run it always: the real system files for the device facts, the environment's locale (LC_ALL,
// then LC_MESSAGES, then LANG, read on every call), the desktop reachability detector, the
// desktop's opener ("xdg-open") for web addresses, the all-zero advertising id with tracking off,
// the headless phone's display (1080 x 1920 pixels at 420 dpi, 60 Hz) and no input. Input means
// nothing here: the first poll says so in the log, once per backend made.
//
//   engine::InstallPlatformBackend(engine::HeadlessBackend());

#include "platform/device/platform_backend.h"

namespace engine {

[[nodiscard]] PlatformBackend HeadlessBackend();

}  // namespace engine
