#pragma once
// Private to platform/device (no header outside this folder includes it): how the device code
// reaches the pieces of the installed backend, and the one place allowed to change the state
// that only an install or a reset may change (the display, the quit flag, the cached device id).
//
//   if (auto source = BackendInstall::Reachability()) return source();

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/device/platform_backend.h"

namespace engine {

struct BackendInstall {
  static void Install(PlatformBackend backend);
  static void Reset();
  static void UpdateDisplay(const DisplayFacts& display);

  // Copies taken under the lock and called by the reader outside it: a backend call may be slow,
  // and may itself install another backend.
  [[nodiscard]] static std::function<NetworkReachability()> Reachability();
  [[nodiscard]] static std::function<bool(const std::string&)> OpenUrl();
  [[nodiscard]] static std::function<AdvertisingIdAnswer()> AdvertisingId();
  [[nodiscard]] static std::function<void(std::vector<PlatformEvent>&)> Poll();
  [[nodiscard]] static DeviceFacts Device();

  // Goes up with every install and reset, so a backend object can tell whether it is still the
  // one installed.
  [[nodiscard]] static std::uint64_t Generation();
};

}  // namespace engine
