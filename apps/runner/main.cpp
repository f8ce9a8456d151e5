// runner: the game. In a desktop window the person at it plays (or the bot, with --autoplay); with
// no display, or with --headless, the bot plays headless. Either way the game runs level after
// level, with its tracking client, ads and attribution, until told to stop. With
// --validate-levels it plays every level many times over instead and reports how they went.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/runner/headless_game.h"
#include "apps/runner/level_validation.h"
#include "apps/runner/options.h"
#include "apps/runner/runner_settings.h"
#include "apps/runner/window_game.h"
#include "foundation/tov_log.h"
#include "gm/secret_key_setting.h"
#include "platform/core/frame_heap.h"
#include "platform/device/application.h"
#include "platform/device/headless_backend.h"
#include "platform/device/platform_backend.h"
#include "platform/prefs/player_prefs.h"

#if defined(RUNNER_SANITIZED)
// The sanitizer builds' leak check at exit: libdbus keeps the session bus data that SDL's video
// start makes for the whole process. Only that third-party library is named here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

// The tracking client's address and key. Without a key the client still boots: the tracker
// refuses it and the game plays offline from the stored settings.
runner::BackendSettings BackendOf(const runner::Options& options, const runner::RunnerSettings& settings,
                                  engine::PlatformBackend& platform) {
  std::string error;
  const std::string url = options.trackerUrl.empty() ? settings.trackerUrl : options.trackerUrl;
  const auto secret = TovanGM::ReadSecretKeySetting(options.dataDir, error);
  if (!secret) std::cerr << "runner: " << error << "; the tracker will refuse the client and the game plays offline\n";
  // A tracking server on this machine is reachable whatever the network interfaces say.
  if (runner::IsLoopbackUrl(url))
    platform.reachability = [] { return engine::NetworkReachability::ReachableViaLocalAreaNetwork; };
  return runner::BackendSettings{settings.gameId, url, secret.value_or(std::string())};
}

}  // namespace

int main(int argc, char** argv) {
  engine::UseFrameHeapSettings();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = runner::ParseOptions(args, error);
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
  if (options->validateLevels) {
    // Headless and offline: no tracking client, no window, no preference file. The workers are
    // forked while the process still has its one thread.
    engine::InstallPlatformBackend(engine::HeadlessBackend());
    return runner::RunLevelValidation(*options, std::cout, std::cerr);
  }
  engine::PlatformBackend platform = engine::HeadlessBackend();
  TovanLog::TovLog::IsDebugModeOn = options->debugLogs;
  engine::PlayerPrefs::Open((std::filesystem::path(options->dataDir) / "prefs.db").string());

  std::string settingsError;
  const auto settings = runner::LoadRunnerSettings(options->settingsPath, settingsError);
  if (!settings) {
    std::cerr << "runner: " << settingsError << "\n";
    engine::PlayerPrefs::Close();
    return runner::kGameUnplayable;
  }
  const runner::BackendSettings backend = BackendOf(*options, *settings, platform);
  int code = 0;
  if (!options->headless) {
    {
      runner::WindowGame game(*options, *settings, std::cout, std::cerr);
      if (game.Open(platform, backend, error)) {
        code = game.Run();
        engine::PlayerPrefs::Close();
        return code;
      }
    }
    if (!options->screenshotDir.empty()) {
      std::cerr << "runner: " << error << "; no pictures without a window\n";
      engine::PlayerPrefs::Close();
      return 1;
    }
    // Nobody could watch it: the bot plays.
    std::cerr << "runner: " << error << "; the bot plays headless instead\n";
    options->headless = true;
    options->autoplay = true;
  }
  // The headless phone's screen.
  engine::InstallPlatformBackend(std::move(platform));
  code = runner::RunHeadlessGame(*options, *settings, backend, std::cout, std::cerr);
  engine::PlayerPrefs::Close();
  return code;
}
