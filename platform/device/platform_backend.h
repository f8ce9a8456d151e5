#pragma once
// PlatformBackend: every call the platform makes into the machine under it, in one list that each
// backend fills in alike: HeadlessBackend() for runs without a window, TestBackend for tests and
// tools, a desktop window for the player. InstallPlatformBackend puts all of it in place in one
// call; ResetPlatformForTesting puts every piece of the platform's process-wide state back as at
// process start.
//
//   engine::PlatformBackend backend = engine::HeadlessBackend();
//   backend.reachability = [] { return engine::NetworkReachability::ReachableViaLocalAreaNetwork; };
//   engine::InstallPlatformBackend(std::move(backend));
//   world.Module<engine::BackendEventsModule>();  // delivers input and app signals each frame

#include <functional>
#include <string>
#include <vector>

#include "platform/device/advertising_id.h"
#include "platform/device/platform_event.h"
#include "platform/device/reachability.h"
#include "platform/device/screen.h"

namespace engine {

// Where the device's own facts are read. SystemInfo works the operating system and model texts
// and the device id out of these files, so every backend words them alike.
struct DeviceFacts {
  std::string machineIdPath = "/etc/machine-id";
  std::string osReleasePath = "/etc/os-release";
  std::string dmiFolder = "/sys/devices/virtual/dmi/id";  // holds sys_vendor and product_name
  // The locale name the system language comes from ("de_DE.UTF-8"), asked on every read of
  // Application::systemLanguage. Empty function or empty name: the C locale.
  std::function<std::string()> locale;
};

struct PlatformBackend {
  DeviceFacts device;
  DisplayFacts display;
  // Asked on every read of Application::internetReachability, from any thread. Empty: NotReachable.
  std::function<NetworkReachability()> reachability;
  // Gets only the addresses UrlOpener accepted (http and https); true when handed over. Empty:
  // nothing can be opened.
  std::function<bool(const std::string& url)> openUrl;
  // Asked when an advertising id request is answered. Empty: the all-zero id with tracking off.
  std::function<AdvertisingIdAnswer()> advertisingId;
  // Appends what happened since the last poll, oldest first. Called once a frame, at its input
  // phase, by BackendEventsModule. Empty: nothing happens.
  std::function<void(std::vector<PlatformEvent>& out)> poll;
};

// Puts every piece in place at once: later reads ask the new backend, the display goes to Screen
// (SizeChanged when the size changes; a display that is not positive is refused with an error),
// and the device id is worked out again from the new facts. Main thread, between frames.
void InstallPlatformBackend(PlatformBackend backend);

// The display under the installed backend changed (a window resized or moved to another
// screen): the installed backend keeps its other calls and the device id stays; only the display
// is replaced. Screen takes it as at an install (SizeChanged when the size changes; a display that
// is not positive is refused with an error), except that a resolution the game asked with
// Screen::SetResolution stays. Main thread; a backend's poll may call it.
void UpdatePlatformDisplay(DisplayFacts display);

// Every piece of process-wide state the device code holds, back as at process start: the
// headless backend (offline: nothing goes online until an app installs its own backend), the
// headless phone's display, frame pacing defaults, no sky, no quit asked, no cached device id,
// no language override, and the default data folder, package identifier, version and platform.
// SizeChanged is raised when the size changes.
void ResetPlatformForTesting();

}  // namespace engine
