/*
 * Loads, creates and saves the install record as a small JSON file in the data folder.
 * LoadOrCreateInstall hands back a usable record in each case: a missing or unreadable file leads
 * to a new id, which SaveInstall writes at once. Problems come back as text for the caller to log.
 */
#include "platform/sdk/appsflyer/appsflyer_install.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "platform/core/date_time.h"

namespace appsflyer {
namespace {

std::string PathIn(const std::string& dataDir) { return (std::filesystem::path(dataDir) / kInstallFileName).string(); }

}  // namespace

std::string NewAppsFlyerId() {
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 9);
  std::string id = std::to_string(engine::DateTime::UtcNow().ToUnixMilliseconds()) + "-";
  // A draw of 4 gives '5' and a draw of 9 wraps round to '1'; the loop below adds the other 18
  // digits.
  id += static_cast<char>('1' + digit(generator) % 9);  // no leading zero
  for (int i = 1; i < 19; ++i) id += static_cast<char>('0' + digit(generator));
  return id;
}

InstallLoad LoadOrCreateInstall(const std::string& dataDir) {
  InstallLoad load;
  const std::string path = PathIn(dataDir);
  std::ifstream file(path, std::ios::binary);
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    const nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    // The order of the tests matters: a const JSON object may be indexed only by a key it holds,
    // so contains comes before each lookup.
    const bool readable = root.is_object() && root.contains("appsFlyerId") && root["appsFlyerId"].is_string() &&
                          !root["appsFlyerId"].get<std::string>().empty() && root.contains("firstLaunchDelivered") &&
                          root["firstLaunchDelivered"].is_boolean();
    if (readable) {
      load.record.appsFlyerId = root["appsFlyerId"].get<std::string>();
      load.record.firstLaunchDelivered = root["firstLaunchDelivered"].get<bool>();
      return load;
    }
    load.error = "the install record '" + path + "' is unreadable; it is made anew";
  }
  load.created = true;
  load.record.appsFlyerId = NewAppsFlyerId();
  // The message about an unreadable record is kept even when the new one can't be written either.
  if (!SaveInstall(dataDir, load.record) && load.error.empty())
    load.error = "can't write the install record '" + path + "'; this install is new again in the next run";
  return load;
}

bool SaveInstall(const std::string& dataDir, const InstallRecord& record) {
  const std::string path = PathIn(dataDir);
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << nlohmann::json{{"appsFlyerId", record.appsFlyerId}, {"firstLaunchDelivered", record.firstLaunchDelivered}}
                .dump();
    // Flushed before the test, so a failure to write buffered text is noticed; the end of the
    // block then closes the file before it is renamed.
    file.flush();
    if (!file) return false;
  }
  // Replaced whole, so a kill mid-write leaves the old record rather than half a new one.
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

}  // namespace appsflyer
