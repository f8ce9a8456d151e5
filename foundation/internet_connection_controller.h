#pragma once
// InternetConnectionController: the process-wide connectivity monitor. Once initialized it polls
// the device's reachability once a second (real time), keeps one connection flag and raises
// StatusChanged when the flag flips; DoAfterConnectionAvailable runs an action as soon as a
// connection exists.

#include <functional>

#include "platform/core/event.h"
#include "platform/device/reachability.h"
#include "platform/routine/routine.h"

namespace TovanUtils {

class InternetConnectionController {
 public:
  // Raised with the new value whenever HasConnection changes.
  static inline engine::Event<bool> StatusChanged;

  [[nodiscard]] static bool HasConnection() { return _hasConnection; }
  // A change stores the value and raises StatusChanged; writing the current value does nothing.
  static void SetHasConnection(bool value);

  // Applies the current reachability once and starts the poll; later calls do nothing.
  static void Initialize();
  [[nodiscard]] static bool IsInitialized() { return _isInitialized; }

  // Runs the action now when connected; otherwise once, on the first change to connected.
  static void DoAfterConnectionAvailable(std::function<void()> action);

  // Offline, not initialized, no subscribers: the state at process start. For test fixtures; the
  // poll of an earlier world ends with that world.
  static void ResetForTesting();

 private:
  static engine::Routine CheckConnection();
  static void ApplyReachability(engine::NetworkReachability reachability);

  static inline bool _hasConnection = false;
  static inline engine::NetworkReachability _internetReachability = engine::NetworkReachability::NotReachable;
  static inline bool _isInitialized = false;
};

}  // namespace TovanUtils
