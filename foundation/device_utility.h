#pragma once
// DeviceUtility: what the SDK reports about the device.
//
// On a phone the unique id is the system's secure id ("android_id"). This desktop build has no
// such service; it reports the platform's stable per-app device id instead (an app-keyed hash
// of the machine id, or an id kept in the data folder), which is the same on every run.

#include <string>

namespace TovanUtils {

class DeviceUtility {
 public:
  [[nodiscard]] static std::string GetDeviceOs();
  [[nodiscard]] static std::string GetDeviceModel();
  [[nodiscard]] static std::string GetDeviceUniqueId();
};

}  // namespace TovanUtils
