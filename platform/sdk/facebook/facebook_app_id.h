#pragma once
// The app id is a setting of the installation, never part of the repository: the environment
// variable the settings name, else the first line of the settings' file in the data folder
// (surrounding blanks removed). Nothing here writes the id to a log.

#include <optional>
#include <string>

#include "platform/sdk/facebook/facebook_settings.h"

namespace facebook {

struct AppIdSetting {
  std::optional<std::string> appId;
  // Where it came from ("TOVAN_FACEBOOK_APP_ID", "<data>/facebook_app_id"), or, without one,
  // where it was looked for. Never the id.
  std::string source;
};

[[nodiscard]] AppIdSetting ReadAppIdSetting(const FacebookSettings& settings, const std::string& dataDir);

}  // namespace facebook
