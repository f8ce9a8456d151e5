/*
 * Holds the remote settings as one JSON object and answers typed lookups from it. The object comes
 * from the initialize answer or from the stored text, and both ways end in
 * SetRemoteSettingsReceived, which announces the result at once and marks the store initialized
 * after a fixed update. A usable answer replaces both the object and the stored text; an unusable
 * one is dropped in favour of the stored copy. The object is static, so it is shared by all
 * stores.
 */
#include "gm/tov_gm_remote_settings.h"

#include "foundation/coroutine_controller.h"
#include "gm/tov_gm.h"
#include "gm/value_text.h"
#include "platform/core/json_depth.h"
#include "platform/prefs/player_prefs.h"

namespace TovanGM {

TovGmRemoteSettings::TovGmRemoteSettings() {
  _onInitialized = TovGm::Initialized.Connect(
      [this](const GmDictionary& parameters, TovGmGameSettings& gameSettings) { ZanGmOnInitialized(parameters, gameSettings); });
  _onStatusChanged =
      TovGm::StatusChanged.Connect([this](InitializationStatus status) { ZanGmOnStatusChanged(status); });
}

std::optional<nlohmann::json> TovGmRemoteSettings::ParseSettings(std::string_view text, std::string* error) {
  // Checked before the parse: the settings are copied and printed, both recursive.
  if (!engine::JsonDepthWithin(text)) {
    if (error != nullptr) *error = "nest deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  // With exceptions off, a syntax error comes back as a discarded value; the check below also
  // refuses valid JSON that is no object, such as "[1]".
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    if (error != nullptr) *error = "are not a JSON object";
    return std::nullopt;
  }
  return parsed;
}

void TovGmRemoteSettings::ZanGmOnInitialized(const GmDictionary& parameters, TovGmGameSettings& /*gameSettings*/) {
  _onInitialized.Reset();
  _onStatusChanged.Reset();

  const auto it = parameters.is_object() ? parameters.find(_remoteSettingsKey) : parameters.end();
  if (!parameters.is_object() || it == parameters.end()) {
    _log.Debug("Server did NOT return any RemoteSettings");
    StartFromStoredCopy();
    return;
  }
  const std::string text = ValueText(*it);
  std::string error;
  std::optional<nlohmann::json> settings = ParseSettings(text, &error);
  if (!settings) {
    _log.Error("Server returned RemoteSettings that " + error + ": " + TovGmHelper::LoggedAnswer(text));
    StartFromStoredCopy();
    return;
  }
  _settings = std::move(*settings);
  // Stored only after the text has parsed, so an unusable answer never overwrites the copy kept
  // for offline starts.
  engine::PlayerPrefs::SetString(_remoteSettingsKey, text);
  SetRemoteSettingsReceived(true);
}

// Only the status subscription ends here: _onInitialized stays connected, so a handshake that
// succeeds after an offline start still replaces the settings and announces them again.
void TovGmRemoteSettings::ZanGmOnStatusChanged(InitializationStatus status) {
  if (status != InitializationStatus::WaitingToConnectInternet && status != InitializationStatus::Failed) return;
  _onStatusChanged.Reset();
  StartFromStoredCopy();
}

void TovGmRemoteSettings::StartFromStoredCopy() {
  if (_startedFromStoredCopy) return;
  _startedFromStoredCopy = true;
  bool usable = false;
  if (engine::PlayerPrefs::HasKey(_remoteSettingsKey)) {
    const std::string stored = engine::PlayerPrefs::GetString(_remoteSettingsKey);
    std::string error;
    if (std::optional<nlohmann::json> settings = ParseSettings(stored, &error)) {
      _settings = std::move(*settings);
      usable = true;
    } else {
      _log.Error("The stored RemoteSettings " + error + "; starting without them");
    }
  }
  SetRemoteSettingsReceived(usable);
}

void TovGmRemoteSettings::SetRemoteSettingsReceived(bool success) {
  // The flag is set before the event, so handlers that ask for it see the new state;
  // SetInitialized follows later.
  SetIsRemoteSettingsReceived(success);
  RemoteSettingsReceived.Invoke(success);
  std::weak_ptr<int> alive = _lifetime;
  TovanCoroutine::CoroutineController::DoAfterFixedUpdate(
      [this, alive, success] {
        if (!alive.expired()) SetInitialized(success);
      },
                                                          std::string("gmRemoteSettingsInitialization"),
                                                          /*ignoreTimeScale=*/false);
}

// The pointer leads into the shared settings object and holds only until that object is replaced.
// A key whose value is null gives a pointer to JSON null, not nullptr.
const nlohmann::json* TovGmRemoteSettings::FindValue(const std::string& key) {
  const auto it = _settings.find(key);
  return it == _settings.end() ? nullptr : &*it;
}

bool TovGmRemoteSettings::HasKey(const std::string& key) {
  if (!CheckReceived()) return false;
  return _settings.contains(key);
}

// The default covers only settings not received and a missing key. A value that is present but
// unreadable gives 0: with default 5, "abc" yields 0. GetFloat and GetBool work alike, so an
// unreadable flag is false even when the default is true.
int TovGmRemoteSettings::GetInt(const std::string& key, int defaultValue) {
  if (!CheckReceived()) return defaultValue;
  const nlohmann::json* value = FindValue(key);
  if (value == nullptr) return defaultValue;
  return TryParseInt32(ValueText(*value)).value_or(0);
}

float TovGmRemoteSettings::GetFloat(const std::string& key, float defaultValue) {
  if (!CheckReceived()) return defaultValue;
  const nlohmann::json* value = FindValue(key);
  if (value == nullptr) return defaultValue;
  return TryParseFloat(ValueText(*value)).value_or(0.0f);
}

bool TovGmRemoteSettings::GetBool(const std::string& key, bool defaultValue) {
  if (!CheckReceived()) return defaultValue;
  const nlohmann::json* value = FindValue(key);
  if (value == nullptr) return defaultValue;
  return TryParseBool(ValueText(*value)).value_or(false);
}

std::string TovGmRemoteSettings::GetString(const std::string& key, const std::string& defaultValue) {
  if (!CheckReceived()) return defaultValue;
  const nlohmann::json* value = FindValue(key);
  return value == nullptr ? defaultValue : ValueText(*value);
}

// Unlike the number lookups, a value of another type, arrays included, gives the default here. The
// result is a copy, so changing it leaves the store alone.
nlohmann::json TovGmRemoteSettings::GetObject(const std::string& key, const nlohmann::json& defaultValue) {
  if (!CheckReceived()) return defaultValue;
  const nlohmann::json* value = FindValue(key);
  if (value != nullptr && value->is_object()) return *value;
  return defaultValue;
}

}  // namespace TovanGM
