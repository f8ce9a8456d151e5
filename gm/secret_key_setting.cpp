#include "gm/secret_key_setting.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace TovanGM {
namespace {

std::string Trim(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

std::optional<std::string> ReadSecretKeySetting(const std::string& dataDir, std::string& error) {
  if (const char* fromEnvironment = std::getenv(kSecretKeyVariable)) {
    std::string key = Trim(fromEnvironment);
    if (!key.empty()) return key;
  }
  const std::string path = (std::filesystem::path(dataDir) / kSecretKeyFileName).string();
  std::ifstream file(path);
  std::string line;
  if (file && std::getline(file, line)) {
    std::string key = Trim(line);
    if (!key.empty()) return key;
    error = std::string("the secret key file ") + path + " is empty";
    return std::nullopt;
  }
  error = std::string("no secret key: set ") + kSecretKeyVariable + " or write it to " + path;
  return std::nullopt;
}

}  // namespace TovanGM
