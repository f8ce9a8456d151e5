#include "foundation/internet_connection_controller.h"

#include <memory>

#include "foundation/coroutine_controller.h"
#include "platform/core/log.h"
#include "platform/device/application.h"

namespace TovanUtils {

void InternetConnectionController::SetHasConnection(bool value) {
  if (_hasConnection == value) return;
  _hasConnection = value;
  StatusChanged.Invoke(value);
}

void InternetConnectionController::Initialize() {
  if (_isInitialized) return;
  _isInitialized = true;
  ApplyReachability(engine::Application::internetReachability());
  TovanCoroutine::CoroutineController::StartCoroutine(CheckConnection());
}

engine::Routine InternetConnectionController::CheckConnection() {
  for (;;) {
    ApplyReachability(engine::Application::internetReachability());
    co_yield engine::WaitForSecondsRealtime(1);
  }
}

void InternetConnectionController::ApplyReachability(engine::NetworkReachability reachability) {
  if (reachability == _internetReachability) return;
  _internetReachability = reachability;
  // Carrier data and local network both count as connected, so a switch between them raises
  // nothing.
  SetHasConnection(reachability != engine::NetworkReachability::NotReachable);
}

void InternetConnectionController::DoAfterConnectionAvailable(std::function<void()> action) {
  if (!action) {
    engine::Log::Warning("InternetConnectionController: DoAfterConnectionAvailable was given no action");
    return;
  }
  if (_hasConnection) {
    action();
    return;
  }
  // A one-shot handler for each call. A raise with false does not spend the action: it waits
  // again, or runs now when the flag says connected after all.
  StatusChanged.SubscribeOnce([action = std::move(action)](bool connected) mutable {
    if (connected) {
      action();
    } else {
      DoAfterConnectionAvailable(std::move(action));
    }
  });
}

void InternetConnectionController::ResetForTesting() {
  _hasConnection = false;
  _internetReachability = engine::NetworkReachability::NotReachable;
  _isInitialized = false;
  StatusChanged.Clear();
}

}  // namespace TovanUtils
