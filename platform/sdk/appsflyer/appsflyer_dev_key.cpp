/*
 * Looks up the developer key by passing the settings' variable and file names to the shared
 * installation lookup, then repackages value and source.
 */
#include "platform/sdk/appsflyer/appsflyer_dev_key.h"

#include <utility>

#include "platform/sdk/common/installation_setting.h"

namespace appsflyer {

DevKeySetting ReadDevKeySetting(const AppsFlyerSettings& settings, const std::string& dataDir) {
  sdk::InstallationSetting found = sdk::ReadInstallationSetting(settings.devKeyVariable, settings.devKeyFile, dataDir);
  return DevKeySetting{std::move(found.value), std::move(found.source)};
}

}  // namespace appsflyer
