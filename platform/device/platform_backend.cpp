/*
 * Holds the process's one installed backend behind a mutex and hands out copies of its functions
 * and facts. Install swaps in a whole new backend, then clears the cached device id and passes the
 * display to Screen, while UpdateDisplay replaces the display alone. Reset goes through Install
 * first and then puts back the device state that an install leaves as it is.
 */
#include "platform/device/platform_backend.h"

#include <mutex>
#include <utility>

#include "platform/device/application.h"
#include "platform/device/backend_install.h"
#include "platform/device/headless_backend.h"
#include "platform/device/input.h"
#include "platform/device/render_settings.h"
#include "platform/device/system_info.h"

namespace engine {
namespace {

// What runs before an app installs its own backend: the headless one, but offline, so that a
// tool or test that never installs one cannot go online by accident.
PlatformBackend ProcessStartBackend() {
  PlatformBackend backend = HeadlessBackend();
  backend.reachability = nullptr;
  return backend;
}

struct InstalledBackend {
  std::mutex mutex;
  PlatformBackend backend = ProcessStartBackend();
  // Goes up by one at each install, resets included, but not on a display update. TestBackend
  // compares it to tell whether its own install is still the current one.
  std::uint64_t generation = 0;
};

InstalledBackend& Installed() {
  static InstalledBackend installed;
  return installed;
}

// Returns a copy made under the lock, so the caller runs a backend function with the mutex free,
// and an install in the meantime cannot destroy the function object during the call.
template <class Piece>
Piece Read(Piece PlatformBackend::*piece) {
  InstalledBackend& installed = Installed();
  std::lock_guard lock(installed.mutex);
  return installed.backend.*piece;
}

}  // namespace

void BackendInstall::Install(PlatformBackend backend) {
  // Copied first, because the swap leaves the old backend's display in the parameter.
  const DisplayFacts display = backend.display;
  {
    InstalledBackend& installed = Installed();
    std::lock_guard lock(installed.mutex);
    std::swap(installed.backend, backend);
    ++installed.generation;
  }
  // The old backend's functions go here, outside the lock: their captures may do anything.
  backend = {};
  // Must stay outside the lock: deviceUniqueIdentifier holds its own mutex while it reads the
  // backend, so taking the two in the opposite order here could deadlock.
  SystemInfo::ForgetDeviceId();
  Screen::SetDisplay(display);
}

void BackendInstall::UpdateDisplay(const DisplayFacts& display) {
  {
    InstalledBackend& installed = Installed();
    std::lock_guard lock(installed.mutex);
    installed.backend.display = display;
  }
  Screen::UpdateDisplay(display);
}

void BackendInstall::Reset() {
  Install(ProcessStartBackend());
  // Still needed after Install, which leaves the full screen flag and the frame pacing alone.
  Screen::Reset();
  RenderSettings::SetSkybox(nullptr);
  Application::Reset();
  Input::SetMultiTouchEnabled(true);
}

std::function<NetworkReachability()> BackendInstall::Reachability() { return Read(&PlatformBackend::reachability); }
std::function<bool(const std::string&)> BackendInstall::OpenUrl() { return Read(&PlatformBackend::openUrl); }
std::function<AdvertisingIdAnswer()> BackendInstall::AdvertisingId() { return Read(&PlatformBackend::advertisingId); }
std::function<void(std::vector<PlatformEvent>&)> BackendInstall::Poll() { return Read(&PlatformBackend::poll); }
DeviceFacts BackendInstall::Device() { return Read(&PlatformBackend::device); }

std::uint64_t BackendInstall::Generation() {
  InstalledBackend& installed = Installed();
  std::lock_guard lock(installed.mutex);
  return installed.generation;
}

void InstallPlatformBackend(PlatformBackend backend) { BackendInstall::Install(std::move(backend)); }

void UpdatePlatformDisplay(DisplayFacts display) { BackendInstall::UpdateDisplay(display); }

void ResetPlatformForTesting() { BackendInstall::Reset(); }

}  // namespace engine
