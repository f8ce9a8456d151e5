#pragma once
// The game's secret key for the tracking server is a setting of the installation, never part of
// the repository or a template: the environment variable TOVAN_GM_SECRET_KEY, else the file
// "secret_key" in the data folder (its first line, surrounding blanks removed).

#include <optional>
#include <string>

namespace TovanGM {

inline constexpr const char* kSecretKeyVariable = "TOVAN_GM_SECRET_KEY";
inline constexpr const char* kSecretKeyFileName = "secret_key";

// Nullopt, with `error` saying where it looked (never the key), when there is none.
[[nodiscard]] std::optional<std::string> ReadSecretKeySetting(const std::string& dataDir, std::string& error);

}  // namespace TovanGM
