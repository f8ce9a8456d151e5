#pragma once
// RemoteVariable: one remote setting with a key and a default that updates itself whenever
// settings are delivered. RemoteInt, RemoteFloat, RemoteBool and RemoteString read it in their
// type and convert to it:
//
//   TovanGM::RemoteInt cooldown{"interstitialCooldown", 30};
//   int seconds = cooldown;  // 30 until the settings carry the key
//
// A variable subscribes to the settings store for its lifetime; it cannot be copied or moved.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/tov_log.h"
#include "platform/core/event.h"

namespace TovanGM {

class TovRemoteSettingsProvider;

class RemoteVariable {
 public:
  virtual ~RemoteVariable();
  RemoteVariable(const RemoteVariable&) = delete;
  RemoteVariable& operator=(const RemoteVariable&) = delete;

  [[nodiscard]] const std::string& RemoteKey() const { return _remoteKey; }
  // True once a value came from the settings.
  [[nodiscard]] bool IsUpdated() const { return _isUpdated; }
  engine::Event<> ValueUpdated;

  [[nodiscard]] virtual std::string ToString() const { return ConvertToString(); }
  [[nodiscard]] virtual std::string ConvertToString() const = 0;
  explicit operator std::string() const { return ConvertToString(); }

 protected:
  explicit RemoteVariable(std::string remoteKey);
  // Reads the value once and follows later deliveries; the subclass calls it once its default
  // is in place (a base constructor cannot reach the subclass's UpdateValue).
  void Begin();
  virtual void UpdateValue() = 0;
  [[nodiscard]] TovRemoteSettingsProvider& Provider() const;

  TovanLog::TovLog _log{"RemoteVariable", TovanLog::DebugLevels::Info};

 private:
  void TryUpdateValue(bool success);

  std::string _remoteKey;
  bool _isUpdated = false;
  std::weak_ptr<TovRemoteSettingsProvider> _provider;
  engine::ScopedSubscription _subscription;  // to the provider's deliveries; safe if it goes first
};

template <class T>
class RemoteValue : public RemoteVariable {
 public:
  [[nodiscard]] const T& DefaultValue() const { return _defaultValue; }
  [[nodiscard]] const T& Default() const { return _defaultValue; }
  [[nodiscard]] const T& Value() const { return _value; }
  operator T() const { return _value; }  // NOLINT: reads as its value, as the setting it stands for

 protected:
  RemoteValue(std::string remoteKey, T defaultValue)
      : RemoteVariable(std::move(remoteKey)), _defaultValue(defaultValue), _value(std::move(defaultValue)) {}
  void SetValue(T value) { _value = std::move(value); }

 private:
  T _defaultValue;
  T _value;
};

class RemoteInt final : public RemoteValue<std::int32_t> {
 public:
  RemoteInt(std::string remoteKey, std::int32_t defaultValue);
  ~RemoteInt() override = default;
  [[nodiscard]] std::string ConvertToString() const override;

 private:
  void UpdateValue() override;
};

class RemoteFloat final : public RemoteValue<float> {
 public:
  RemoteFloat(std::string remoteKey, float defaultValue);
  ~RemoteFloat() override = default;
  [[nodiscard]] std::string ConvertToString() const override;

 private:
  void UpdateValue() override;
};

class RemoteBool final : public RemoteValue<bool> {
 public:
  RemoteBool(std::string remoteKey, bool defaultValue);
  ~RemoteBool() override = default;
  [[nodiscard]] std::string ConvertToString() const override;

 private:
  void UpdateValue() override;
};

class RemoteString final : public RemoteValue<std::string> {
 public:
  RemoteString(std::string remoteKey, std::string defaultValue);
  ~RemoteString() override = default;
  [[nodiscard]] std::string ConvertToString() const override;

 private:
  void UpdateValue() override;
};

}  // namespace TovanGM
