#pragma once
// TovGmControllerBase: the scene component that boots the back-end client and lives for the whole
// run. When created it starts the connectivity monitor and sets the facade up; when it starts it
// makes the configuration and begins the handshake. It turns the engine's pause, focus and quit
// calls into static events (none during the first fixed step, while the app is still starting),
// scales the screen resolution with the live-tuning quality level and checks the server's
// minimum client version.
//
// HTTPS certificates: the HTTP transport checks every server certificate for the whole process
// (chain to a trusted CA, host name, and revocation where a revocation list is configured); there
// is nothing left to install here.
//
// The secret key is a setting of the app (never part of a template); set it before Start.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/singleton_behaviour.h"
#include "foundation/tov_log.h"
#include "gm/game_settings.h"
#include "gm/remote_variable.h"
#include "gm/tov_gm_config.h"
#include "platform/core/event.h"
#include "platform/resources/template_registry.h"

namespace TovanGM {

class TovGmControllerBase : public TovanUtils::SingletonBehaviour<TovGmControllerBase> {
 public:
  // Editor settings.
  std::int32_t _gameId = 0;
  std::string _secretKey;
  GameSettings _gameSettings;

  RemoteBool IdfaAuthenticationOnInitialize{"idfaAuthenticationOnInitialize", true};

  static inline engine::Event<> Initialized;
  static inline engine::Event<bool> PauseStateChanged;  // paused
  static inline engine::Event<bool> FocusStateChanged;  // focused
  static inline engine::Event<> ApplicationQuit;
  static inline engine::Event<> UpdateRequired;
  static inline engine::Event<int, int> ResolutionChanged;  // width, height in pixels

  // False until the remote settings store is initialized; set only once, to true.
  [[nodiscard]] static bool IsInitialized() { return _isInitialized; }
  static void DoAfterInitialized(std::function<void()> action);

  // Empty before the handshake succeeded; else whether the server's minimum version is above ours.
  [[nodiscard]] std::optional<bool> IsUpdateRequired();

  [[nodiscard]] bool IsFirstFrame() const { return _firstFrame; }
  [[nodiscard]] const std::shared_ptr<TovGmConfig>& config() const { return _config; }

  static void DescribeTemplate(engine::ComponentFields<TovGmControllerBase>& f) {
    f.Field("_gameId", &TovGmControllerBase::_gameId).Field("_gameSettings", &TovGmControllerBase::_gameSettings);
  }

  static void ResetForTesting();

 protected:
  void OnAwake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;
  virtual void OnQualitySettingsApplied(int qualitySetting);

  // The logger's name: the concrete class.
  [[nodiscard]] virtual const char* ClassName() const { return "TovGmControllerBase"; }

  // Named after the concrete class once set up.
  TovanLog::TovLog _log{"TovGmControllerBase", TovanLog::DebugLevels::Debug};

 private:
  static void SetIsInitialized(bool value);

  static inline bool _isInitialized = false;
  bool _isSetUp = false;  // OnAwake ran: this is the single instance, not a duplicate
  bool _firstFrame = false;
  std::shared_ptr<TovGmConfig> _config;
  engine::ScopedSubscription _qualitySubscription;  // the live tuning's quality level
};

}  // namespace TovanGM

namespace TovanGames {

class TovGmController : public TovanGM::TovGmControllerBase {
 protected:
  void OnAwake() override { TovGmControllerBase::OnAwake(); }
  void OnApplicationPause(bool paused) override { TovGmControllerBase::OnApplicationPause(paused); }
  void OnApplicationFocus(bool focused) override { TovGmControllerBase::OnApplicationFocus(focused); }
  void OnQualitySettingsApplied(int qualitySetting) override {
    TovGmControllerBase::OnQualitySettingsApplied(qualitySetting);
  }
  [[nodiscard]] const char* ClassName() const override { return "TovGmController"; }
};

}  // namespace TovanGames
