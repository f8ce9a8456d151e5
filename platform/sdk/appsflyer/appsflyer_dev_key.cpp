#include "platform/sdk/appsflyer/appsflyer_dev_key.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace appsflyer {
namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

DevKeySetting ReadDevKeySetting(const AppsFlyerSettings& settings, const std::string& dataDir) {
  DevKeySetting result;
  if (const char* fromEnvironment = std::getenv(settings.devKeyVariable.c_str())) {
    std::string key(Trim(fromEnvironment));
    if (!key.empty()) {
      result.devKey = std::move(key);
      result.source = settings.devKeyVariable;
      return result;
    }
  }
  const std::string path = (std::filesystem::path(dataDir) / settings.devKeyFile).string();
  std::ifstream file(path);
  std::string line;
  if (file && std::getline(file, line)) {
    std::string key(Trim(line));
    if (!key.empty()) {
      result.devKey = std::move(key);
      result.source = path;
      return result;
    }
  }
  result.source = settings.devKeyVariable + " or " + path;
  return result;
}

}  // namespace appsflyer
