#pragma once
// The install as the SDK knows it, kept in the data folder ("appsflyer_install.json"): the
// install's AppsFlyer id and whether its first launch's conversion data has been delivered.
// Until that delivery the install counts as on its first launch, so a run that ends before the
// conversion data arrived does not lose "is_first_launch" for good.

#include <string>

namespace appsflyer {

inline constexpr const char* kInstallFileName = "appsflyer_install.json";

struct InstallRecord {
  std::string appsFlyerId;
  bool firstLaunchDelivered = false;
};

struct InstallLoad {
  InstallRecord record;
  bool created = false;  // there was no record: a new install (also after an unreadable one)
  std::string error;     // an unreadable record, or one that can't be written; empty when fine
};

// Reads the record, or makes one with a new id and writes it.
[[nodiscard]] InstallLoad LoadOrCreateInstall(const std::string& dataDir);
// False when it can't be written.
bool SaveInstall(const std::string& dataDir, const InstallRecord& record);
// "<unix milliseconds>-<19 digits>", new each call.
[[nodiscard]] std::string NewAppsFlyerId();

}  // namespace appsflyer
