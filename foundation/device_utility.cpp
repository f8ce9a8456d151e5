/*
 * Forwards three device queries to engine::SystemInfo and keeps no copy of the answers, so each
 * call asks it again.
 */
#include "foundation/device_utility.h"

#include "platform/device/system_info.h"

namespace TovanUtils {

std::string DeviceUtility::GetDeviceOs() { return engine::SystemInfo::operatingSystem(); }
std::string DeviceUtility::GetDeviceModel() { return engine::SystemInfo::deviceModel(); }
std::string DeviceUtility::GetDeviceUniqueId() { return engine::SystemInfo::deviceUniqueIdentifier(); }

}  // namespace TovanUtils
