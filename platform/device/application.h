#pragma once
// Application: facts about the running app that game and SDK code read without knowing the
// platform: internet reachability, the folder for its files and its package identifier.
// The app sets them at startup; tests set them directly.

#include <functional>
#include <string>

#include "platform/device/reachability.h"

namespace engine {

class Application {
 public:
  // Asks the installed reachability source. Until one is installed the answer is NotReachable,
  // so nothing goes online by accident in tests and tools.
  [[nodiscard]] static NetworkReachability internetReachability();
  // An empty function restores the NotReachable default. Safe to call from any thread.
  static void SetReachabilitySource(std::function<NetworkReachability()> source);
  // Installs a source that always gives `value`.
  static void SetInternetReachability(NetworkReachability value);
  // The desktop detector, read fresh on every call (see ReachabilityFromInterfaces). Apps
  // install it with SetReachabilitySource(&Application::DetectDesktopReachability).
  [[nodiscard]] static NetworkReachability DetectDesktopReachability();

  // The folder where the app keeps its files; empty means the current directory.
  // Set these two before other threads read them: the references point at the stored text.
  [[nodiscard]] static const std::string& persistentDataPath();
  static void SetPersistentDataPath(std::string path);

  // The package identifier, "com.tovan.runner" unless set.
  [[nodiscard]] static const std::string& identifier();
  static void SetIdentifier(std::string identifier);
};

}  // namespace engine
