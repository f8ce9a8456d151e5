#pragma once
// SystemInfo: what the device says about itself: operating system, model and a stable,
// per-app device id, read from the files the installed backend names (DeviceFacts; the usual
// places on a desktop Linux machine unless a test points them elsewhere).
//
//   const std::string id = engine::SystemInfo::deviceUniqueIdentifier();

#include <string>

namespace engine {

struct BackendInstall;

class SystemInfo {
 public:
  // "<PRETTY_NAME> (<sysname> <release> <machine>)", or only the part in brackets (without
  // them) when os-release is missing or has no PRETTY_NAME.
  [[nodiscard]] static std::string operatingSystem();

  // "<vendor> <product>" from the firmware tables, the product alone when it already starts
  // with the vendor's name, or "Desktop (<machine>)" when neither is known.
  [[nodiscard]] static std::string deviceModel();

  // 16 lowercase hex digits, the same on every run of this app on this machine and install.
  // It is an HMAC-SHA256 of the machine id keyed with Application::identifier(), so apps get
  // different ids and the machine id itself never leaves the device. Without a machine id, a
  // random id is kept in "device_id" under Application::persistentDataPath(); when that file
  // cannot be written the id lasts for this process only (a warning says so). Worked out on the
  // first call and cached until the next backend install, so set the identifier and data path
  // before.
  [[nodiscard]] static std::string deviceUniqueIdentifier();

 private:
  // A new backend is a new device: its id is worked out again, as a new run of the program would.
  friend struct BackendInstall;
  static void ForgetDeviceId();
};

}  // namespace engine
