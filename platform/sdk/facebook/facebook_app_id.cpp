/*
 * Fetches the app id through the shared installation lookup, moving value and source across
 * unchanged; a missing id stays an empty optional.
 */
#include "platform/sdk/facebook/facebook_app_id.h"

#include <utility>

#include "platform/sdk/common/installation_setting.h"

namespace facebook {

AppIdSetting ReadAppIdSetting(const FacebookSettings& settings, const std::string& dataDir) {
  sdk::InstallationSetting found = sdk::ReadInstallationSetting(settings.appIdVariable, settings.appIdFile, dataDir);
  return AppIdSetting{std::move(found.value), std::move(found.source)};
}

}  // namespace facebook
