#pragma once
// TovGmRemoteSettings: the remote settings that come with the initialize answer (its "settings"
// member, a string holding a JSON object), kept in the preference store under "settings" for
// offline starts.
//
// It listens to the facade from its creation: a successful handshake delivers the answer's
// settings; a handshake that waits for a connection or fails starts from the stored copy (or with
// none), so the game can start offline. A later successful handshake delivers again.
//
// Answers outside what the server sends: without "settings", or with a "settings" text that is no
// JSON object, the store starts from the stored copy as it would offline (once; an offline start
// that already happened stands), so the game is never left waiting. A settings text nested deeper
// than engine::kMaxJsonDepth is neither used nor stored, so it cannot break later starts either.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gm/initialization_status.h"
#include "gm/tov_gm_game_settings.h"
#include "gm/tov_gm_helper.h"
#include "gm/tov_remote_settings_provider.h"

namespace TovanGM {

class TovGmRemoteSettings final : public TovRemoteSettingsProvider {
 public:
  static constexpr const char* _remoteSettingsKey = "settings";

  TovGmRemoteSettings();
  ~TovGmRemoteSettings() override = default;
  TovGmRemoteSettings(const TovGmRemoteSettings&) = delete;
  TovGmRemoteSettings& operator=(const TovGmRemoteSettings&) = delete;

  // The settings object of a settings text; nullopt for text that is no JSON object or that nests
  // deeper than engine::kMaxJsonDepth (`error`, when given, says which).
  [[nodiscard]] static std::optional<nlohmann::json> ParseSettings(std::string_view text, std::string* error = nullptr);

  bool HasKey(const std::string& key) override;
  int GetInt(const std::string& key, int defaultValue) override;
  float GetFloat(const std::string& key, float defaultValue) override;
  bool GetBool(const std::string& key, bool defaultValue) override;
  std::string GetString(const std::string& key, const std::string& defaultValue) override;
  nlohmann::json GetObject(const std::string& key, const nlohmann::json& defaultValue) override;

 private:
  const nlohmann::json* FindValue(const std::string& key) override;

  void ZanGmOnInitialized(const GmDictionary& parameters, TovGmGameSettings& gameSettings);
  void ZanGmOnStatusChanged(InitializationStatus status);
  void StartFromStoredCopy();
  void SetRemoteSettingsReceived(bool success);

  static inline nlohmann::json _settings = nlohmann::json::object();
  engine::ScopedSubscription _onInitialized;
  engine::ScopedSubscription _onStatusChanged;
  bool _startedFromStoredCopy = false;
  // The delayed initialization holds this weakly, so it never reaches a store that is gone.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace TovanGM
