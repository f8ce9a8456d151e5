#include "platform/sdk/facebook/facebook_app_id.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace facebook {
namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

AppIdSetting ReadAppIdSetting(const FacebookSettings& settings, const std::string& dataDir) {
  AppIdSetting result;
  if (const char* fromEnvironment = std::getenv(settings.appIdVariable.c_str())) {
    std::string id(Trim(fromEnvironment));
    if (!id.empty()) {
      result.appId = std::move(id);
      result.source = settings.appIdVariable;
      return result;
    }
  }
  const std::string path = (std::filesystem::path(dataDir) / settings.appIdFile).string();
  std::ifstream file(path);
  std::string line;
  if (file && std::getline(file, line)) {
    std::string id(Trim(line));
    if (!id.empty()) {
      result.appId = std::move(id);
      result.source = path;
      return result;
    }
  }
  result.source = settings.appIdVariable + " or " + path;
  return result;
}

}  // namespace facebook
