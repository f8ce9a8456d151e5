/*
 * Runs actions now or at the next Initialized event, and logs lookups made before delivery.
 */
#include "gm/tov_remote_settings_provider.h"


namespace TovanGM {

void TovRemoteSettingsProvider::DoAfterInitialized(std::function<void()> action) {
  if (!action) return;
  if (_isInitialized) {
    action();
    return;
  }
  Initialized.SubscribeOnce([action = std::move(action)](bool /*success*/) { action(); });
}

bool TovRemoteSettingsProvider::CheckReceived() {
  if (_isRemoteSettingsReceived) return true;
  _log.Error("ZanRemoteSettings did NOT received!");
  return false;
}

void TovRemoteSettingsProvider::SetInitialized(bool success) {
  // Set before the event, so a handler that calls DoAfterInitialized runs its action at once.
  _isInitialized = true;
  Initialized.Invoke(success);
}

}  // namespace TovanGM
