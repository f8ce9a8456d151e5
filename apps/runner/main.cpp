// runner: the game. Until its scenes exist it runs a small headless world and tells what it did;
// with --autoplay a bot plays one level of the track headless and the result is printed.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/runner/headless_demo.h"
#include "apps/runner/level_run.h"
#include "apps/runner/options.h"
#include "apps/runner/runner_settings.h"
#include "foundation/tov_log.h"
#include "gm/secret_key_setting.h"
#include "platform/device/application.h"
#include "platform/device/headless_backend.h"
#include "platform/device/platform_backend.h"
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
  engine::PlatformBackend platform = engine::HeadlessBackend();
  TovanLog::TovLog::IsDebugModeOn = options->debugLogs;
  engine::PlayerPrefs::Open((std::filesystem::path(options->dataDir) / "prefs.db").string());

  const auto settings = runner::LoadRunnerSettings(options->settingsPath, error);
  if (options->autoplay) {
    // A level alone: no tracking client, the headless phone's screen.
    engine::InstallPlatformBackend(std::move(platform));
    int code = runner::kLevelUnplayable;
    if (!settings)
      std::cerr << "runner: " << error << "\n";
    else
      code = runner::RunAutoplayLevel(*options, settings->levelList, std::cout, std::cerr);
    engine::PlayerPrefs::Close();
    return code;
  }

  std::optional<runner::BackendSettings> backend;
  if (!settings) {
    std::cerr << "runner: " << error << "; the tracking client stays off\n";
  } else {
    const std::string url = options->trackerUrl.empty() ? settings->trackerUrl : options->trackerUrl;
    const auto secret = TovanGM::ReadSecretKeySetting(options->dataDir, error);
    if (!secret) {
      std::cerr << "runner: " << error << "; the tracking client stays off\n";
    } else {
      backend = runner::BackendSettings{settings->gameId, url, *secret};
      // A tracking server on this machine is reachable whatever the network interfaces say.
      if (runner::IsLoopbackUrl(url))
        platform.reachability = [] { return engine::NetworkReachability::ReachableViaLocalAreaNetwork; };
    }
  }
  engine::InstallPlatformBackend(std::move(platform));

  const int code = runner::RunHeadlessDemo(*options, backend, std::cout);
  engine::PlayerPrefs::Close();
  return code;
}
