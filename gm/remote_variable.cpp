/*
 * Keeps typed variables in step with the remote settings. Each concrete constructor calls Begin,
 * which reads once and then subscribes; both the first read and later deliveries go through
 * TryUpdateValue, which calls the subclass's UpdateValue and then announces the change.
 */
#include "gm/remote_variable.h"

#include <utility>

#include "gm/tov_gm.h"
#include "gm/tov_remote_settings_provider.h"
#include "gm/value_text.h"

namespace TovanGM {

RemoteVariable::RemoteVariable(std::string remoteKey)
    : _remoteKey(std::move(remoteKey)), _provider(TovGm::RemoteSettingsShared()) {}

RemoteVariable::~RemoteVariable() = default;

// The lock ends on return, so the reference does not keep the provider alive; use it at once and
// do not store it.
TovRemoteSettingsProvider& RemoteVariable::Provider() const {
  if (auto provider = _provider.lock()) return *provider;
  return TovGm::RemoteSettings();
}

void RemoteVariable::Begin() {
  // Without a key there is no read and no subscription, so the default stays for good.
  if (_remoteKey.empty()) return;
  TryUpdateValue(false);
  if (auto provider = _provider.lock())
    _subscription = provider->RemoteSettingsReceived.Connect([this](bool success) { TryUpdateValue(success); });
}

// The delivery's result is ignored; what the provider holds decides. If the key is missing, the
// previous value and IsUpdated stay as they were.
void RemoteVariable::TryUpdateValue(bool /*success*/) {
  TovRemoteSettingsProvider& provider = Provider();
  if (!provider.IsRemoteSettingsReceived()) return;
  if (!provider.HasKey(_remoteKey)) {
    _log.Error("Key: '" + _remoteKey + "' does not exist in ZanRemoteSettings.");
    return;
  }
  // Value and flag are set before the event, so listeners see the new state. It fires even when
  // the value is unchanged.
  UpdateValue();
  _isUpdated = true;
  ValueUpdated.Invoke();
}

RemoteInt::RemoteInt(std::string remoteKey, std::int32_t defaultValue)
    : RemoteValue(std::move(remoteKey), defaultValue) {
  Begin();
}
std::string RemoteInt::ConvertToString() const { return std::to_string(Value()); }
// The 0 is not the variable's default: TryUpdateValue gets here only after HasKey has confirmed
// the key.
void RemoteInt::UpdateValue() { SetValue(Provider().GetInt(RemoteKey(), 0)); }

RemoteFloat::RemoteFloat(std::string remoteKey, float defaultValue) : RemoteValue(std::move(remoteKey), defaultValue) {
  Begin();
}
std::string RemoteFloat::ConvertToString() const { return FormatGeneral(Value()); }
void RemoteFloat::UpdateValue() { SetValue(Provider().GetFloat(RemoteKey(), 0.0f)); }

RemoteBool::RemoteBool(std::string remoteKey, bool defaultValue) : RemoteValue(std::move(remoteKey), defaultValue) {
  Begin();
}
std::string RemoteBool::ConvertToString() const { return Value() ? "True" : "False"; }
void RemoteBool::UpdateValue() { SetValue(Provider().GetBool(RemoteKey(), false)); }

RemoteString::RemoteString(std::string remoteKey, std::string defaultValue)
    : RemoteValue(std::move(remoteKey), std::move(defaultValue)) {
  Begin();
}
std::string RemoteString::ConvertToString() const { return Value(); }
void RemoteString::UpdateValue() { SetValue(Provider().GetString(RemoteKey(), std::string())); }

}  // namespace TovanGM
