#pragma once
// The developer key is a setting of the installation, never part of the repository: the
// environment variable the settings name, else the first line of the settings' file in the data
// folder (surrounding blanks removed). Nothing here writes the key to a log.

#include <optional>
#include <string>

#include "platform/sdk/appsflyer/appsflyer_settings.h"

namespace appsflyer {

struct DevKeySetting {
  std::optional<std::string> devKey;
  // Where it came from ("TOVAN_APPSFLYER_DEV_KEY", "<data>/appsflyer_dev_key"), or, without one,
  // where it was looked for. Never the key.
  std::string source;
};

[[nodiscard]] DevKeySetting ReadDevKeySetting(const AppsFlyerSettings& settings, const std::string& dataDir);

}  // namespace appsflyer
