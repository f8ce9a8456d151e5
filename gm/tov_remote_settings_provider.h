#pragma once
// TovRemoteSettingsProvider: key-value settings delivered from outside the app, with typed
// lookups and two events: RemoteSettingsReceived on every delivery, Initialized once the store
// is ready for the game to start (with or without settings).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/tov_log.h"
#include "platform/core/event.h"

namespace TovanGM {

class TovRemoteSettingsProvider {
 public:
  virtual ~TovRemoteSettingsProvider() = default;

  engine::Event<bool> Initialized;
  engine::Event<bool> RemoteSettingsReceived;

  [[nodiscard]] bool IsInitialized() const { return _isInitialized; }
  [[nodiscard]] bool IsRemoteSettingsReceived() const { return _isRemoteSettingsReceived; }

  // Now when initialized, else once on the next Initialized.
  void DoAfterInitialized(std::function<void()> action);

  [[nodiscard]] virtual bool HasKey(const std::string& key) = 0;
  [[nodiscard]] virtual int GetInt(const std::string& key, int defaultValue) = 0;
  [[nodiscard]] virtual float GetFloat(const std::string& key, float defaultValue) = 0;
  [[nodiscard]] virtual bool GetBool(const std::string& key, bool defaultValue) = 0;
  [[nodiscard]] virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
  // A JSON object (member name to value).
  [[nodiscard]] virtual nlohmann::json GetObject(const std::string& key, const nlohmann::json& defaultValue) = 0;

  // The elements of an array value that convert to T; the default's copy when none does or the
  // value is no array. (A template cannot be virtual: providers give the raw value instead.)
  template <class T>
  [[nodiscard]] std::vector<T> GetArray(const std::string& key, const std::vector<T>& defaultValue);

 protected:
  // The stored value of a key, null when missing; after the received check.
  [[nodiscard]] virtual const nlohmann::json* FindValue(const std::string& key) = 0;
  // False, with the error line, before any delivery.
  bool CheckReceived();

  void SetInitialized(bool success);
  void SetIsRemoteSettingsReceived(bool value) { _isRemoteSettingsReceived = value; }

  TovanLog::TovLog _log{"TovRemoteSettingsProvider", TovanLog::DebugLevels::Info};

 private:
  bool _isInitialized = false;
  bool _isRemoteSettingsReceived = false;
};

template <class T>
std::vector<T> TovRemoteSettingsProvider::GetArray(const std::string& key, const std::vector<T>& defaultValue) {
  if (!CheckReceived()) return defaultValue;
  const nlohmann::json* value = FindValue(key);
  if (value == nullptr) return defaultValue;
  if (!value->is_array()) {
    _log.Error("Incoming object is NOT list!!!!", "GetArray");
    return defaultValue;
  }
  std::vector<T> out;
  for (const auto& element : *value) {
    try {
      out.push_back(element.template get<T>());
    } catch (const nlohmann::json::exception&) {
      // Elements of another type are left out.
    }
  }
  return out.empty() ? defaultValue : out;
}

}  // namespace TovanGM
