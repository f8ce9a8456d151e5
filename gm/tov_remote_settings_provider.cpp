#include "gm/tov_remote_settings_provider.h"

#include <memory>

namespace TovanGM {

void TovRemoteSettingsProvider::DoAfterInitialized(std::function<void()> action) {
  if (!action) return;
  if (_isInitialized) {
    action();
    return;
  }
  auto token = std::make_shared<engine::Subscription>();
  *token = Initialized.Subscribe([this, token, action = std::move(action)](bool /*success*/) {
    Initialized.Unsubscribe(*token);
    action();
  });
}

bool TovRemoteSettingsProvider::CheckReceived() {
  if (_isRemoteSettingsReceived) return true;
  _log.Error("ZanRemoteSettings did NOT received!");
  return false;
}

void TovRemoteSettingsProvider::SetInitialized(bool success) {
  _isInitialized = true;
  Initialized.Invoke(success);
}

}  // namespace TovanGM
