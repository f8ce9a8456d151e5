// runner: the game. Until its scenes exist it runs a small headless world and tells what it did.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "apps/runner/headless_demo.h"
#include "apps/runner/options.h"
#include "foundation/tov_log.h"
#include "platform/device/application.h"
#include "platform/prefs/player_prefs.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = runner::ParseOptions(args, error);
  if (!options) {
    std::cerr << "runner: " << error << "\n" << runner::Usage();
    return 2;
  }
  if (options->help) {
    std::cout << runner::Usage();
    return 0;
  }

  std::error_code ec;
  std::filesystem::create_directories(options->dataDir, ec);
  if (ec) {
    std::cerr << "runner: can't use the data folder " << options->dataDir << ": " << ec.message() << "\n";
    return 1;
  }
  engine::Application::SetPersistentDataPath(options->dataDir);
  engine::Application::SetReachabilitySource(&engine::Application::DetectDesktopReachability);
  TovanLog::TovLog::IsDebugModeOn = options->debugLogs;
  engine::PlayerPrefs::Open((std::filesystem::path(options->dataDir) / "prefs.db").string());

  const int code = runner::RunHeadlessDemo(*options, std::cout);
  engine::PlayerPrefs::Close();
  return code;
}
