/*
 * Takes the first non-blank key it finds, trying the environment and then the file, and fills
 * `error` only when both fail.
 */
#include "gm/secret_key_setting.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gm/value_text.h"

namespace TovanGM {

std::optional<std::string> ReadSecretKeySetting(const std::string& dataDir, std::string& error) {
  if (const char* fromEnvironment = std::getenv(kSecretKeyVariable)) {
    // A variable that is set but blank counts as unset, so the file still gets its turn.
    std::string key(Trim(fromEnvironment));
    if (!key.empty()) return key;
  }
  const std::string path = (std::filesystem::path(dataDir) / kSecretKeyFileName).string();
  std::ifstream file(path);
  std::string line;
  if (file && std::getline(file, line)) {
    std::string key(Trim(line));
    if (!key.empty()) return key;
    error = std::string("the secret key file ") + path + " is empty";
    return std::nullopt;
  }
  error = std::string("no secret key: set ") + kSecretKeyVariable + " or write it to " + path;
  return std::nullopt;
}

}  // namespace TovanGM
