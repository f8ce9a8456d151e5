#pragma once
// The process-wide preference store the game and the SDK share. Main thread only.
// Until Open (and after Close) calls go to a store in memory, with one warning per such store.

#include <string>
#include <string_view>

#include "platform/prefs/prefs_store.h"

namespace engine {

class PlayerPrefs {
 public:
  // Replaces the open store, if any; the memory store used before is dropped with its values.
  static void Open(const std::string& path, PrefsOptions options = {});
  static void Close();
  static PrefsStore& Store();

  static void SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
  static void SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
  static void SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
  [[nodiscard]] static int GetInt(std::string_view key, int defaultValue = 0) {
    return Store().GetInt(key, defaultValue);
  }
  [[nodiscard]] static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
    return Store().GetFloat(key, defaultValue);
  }
  [[nodiscard]] static std::string GetString(std::string_view key, std::string_view defaultValue = "") {
    return Store().GetString(key, defaultValue);
  }
  [[nodiscard]] static bool HasKey(std::string_view key) { return Store().HasKey(key); }
  static void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
  static void DeleteAll() { Store().DeleteAll(); }
  static void Save() { Store().Save(); }
};

}  // namespace engine
