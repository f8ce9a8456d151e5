/*
 * Assembles a backend from functions that need no window; the pieces not assigned here keep the
 * defaults of PlatformBackend.
 */
#include "platform/device/headless_backend.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/core/log.h"
#include "platform/device/application.h"
#include "platform/device/url_opener.h"

namespace engine {
namespace {

// The first of the variables set and not empty; "C" when none is.
std::string EnvironmentLocale() {
  // An empty variable counts as unset, so the search moves on to the next.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

PlatformBackend HeadlessBackend() {
  PlatformBackend backend;
  backend.device.locale = &EnvironmentLocale;
  backend.reachability = &Application::DetectDesktopReachability;
  backend.openUrl = &UrlOpener::OpenWithDesktop;
  backend.advertisingId = [] { return AdvertisingIdAnswer{}; };
  // Shared because copying a std::function copies its captures: the copies of poll must see one
  // flag, or each would log its own message.
  auto told = std::make_shared<std::atomic<bool>>(false);
  backend.poll = [told](std::vector<PlatformEvent>& /*out*/) {
    if (!told->exchange(true)) Log::Info("Platform: headless, so no pointer or key input comes");
  };
  return backend;
}

}  // namespace engine
