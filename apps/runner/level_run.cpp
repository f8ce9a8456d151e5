/*
 * Plays one level with the autoplay bot and turns what happened into printed lines and an exit
 * code. The level's name is checked against the list and its template file is looked for before
 * any world exists, so simple refusals cost nothing. Then the random source is seeded, one clock
 * is chosen, and the world and what hangs on it are built in that order. Play steps the frames
 * until the run is done and Report prints the result. An ad, if one was asked for, gets more
 * frames of the same world before the back end is settled.
 */
#include "apps/runner/level_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "apps/runner/boot_objects.h"
#include "apps/runner/game_ads.h"
#include "apps/runner/scoped_templates.h"
#include "attribution/tov_facebook_controller.h"
#include "platform/core/app_load.h"
#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/resources/resources.h"
#include "platform/setup/platform_modules.h"
#include "track/autoplay_run.h"

namespace runner {
namespace {

// Serves as the manual clock's step and as the real-time pace, so both modes have the same nominal
// frame length.
constexpr double kFrameSeconds = 1.0 / 60.0;

// The separator is added only when something is already written: Meadow and Quarry give "Meadow,
// Quarry", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Each line is formatted into the same buffer and written out before the next one reuses it.
// snprintf cuts a line that would not fit in 256 bytes, so a very long level name shortens the
// text instead of overrunning the buffer.
void Report(const std::string& level, const AutoplayRun& run, double wallSeconds, std::ostream& out) {
  const AutoplayResult& r = run.result();
  char line[256];
  if (r.finished) {
    // The temporary std::string gives "%s" a terminated text and lives until the whole call is
    // over.
    std::snprintf(line, sizeof line, "level %s: %s by %s in %.2f s of game time (%lld frames, %.2f s of real time)\n",
                  level.c_str(), r.won ? "won" : "lost", std::string(ToString(r.ending)).c_str(), r.gameSeconds,
                  static_cast<long long>(r.frames), wallSeconds);
  } else {
    std::snprintf(line, sizeof line, "level %s: unfinished after %.2f s of game time (%lld frames)\n", level.c_str(),
                  r.gameSeconds, static_cast<long long>(r.frames));
  }
  out << line;
  std::snprintf(line, sizeof line, "player: %d areas passed, %d failed, at z = %.1f\n", r.player.areasPassed,
                r.player.areasFailed, r.player.z);
  out << line;
  if (r.hasOpponent) {
    const RunnerTally& o = r.opponent;
    // The first true flag wins: an opponent that reached both the finish line and the wall finale
    // is reported by the finale, and a fall is told only when it reached neither.
    const char* where = o.reachedWallFinale ? "reached the wall finale"
                        : o.reachedFinish   ? "reached the finish line"
                        : o.fell            ? "fell off the track"
                                            : "did not reach the end";
    std::snprintf(line, sizeof line, "opponent: %s; %d areas passed, %d failed, at z = %.1f\n", where, o.areasPassed,
                  o.areasFailed, o.z);
    out << line;
  } else {
    out << "opponent: none on this level\n";
  }
  // Without a bot the pointer is null and the line is left out.
  if (const AutoplayBot* bot = run.bot()) {
    int wrong = 0;
    for (const AutoplayBot::Press& press : bot->presses()) wrong += press.wrong ? 1 : 0;
    std::snprintf(line, sizeof line, "bot: %d decisions, %zu presses (%d on purpose wrong), %d tutorial tap(s)\n",
                  bot->decisions(), bot->presses().size(), wrong, bot->tutorialTaps());
    out << line;
  }
}

// Runs frames until the run is done: a manual clock stepped one frame at a time, or the real
// clock paced at 60 frames a second.
void Play(AutoplayRun& run, engine::ManualClock* manual) {
  using Steady = std::chrono::steady_clock;
  auto next = Steady::now();
  while (!run.Done()) {
    // Manual time moves only by this call, so it comes before the step: each step then sees the
    // clock 1/60 s later than the last. Nothing sleeps on this path.
    if (manual != nullptr) {
      manual->Advance(kFrameSeconds);
      run.Step();
      continue;
    }
    // The deadline grows from the previous deadline, not from the moment the frame ended, so small
    // delays don't add up: after 10 ms of work the sleep is about 6.7 ms.
    next += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kFrameSeconds));
    run.Step();
    std::this_thread::sleep_until(next);
  }
}

// Frames while the interstitial asked for after the level comes and goes: it starts within a
// couple of seconds or not at all, and ends within half a minute.
void WatchAd(engine::World& world, engine::ManualClock* manual) {
  using Steady = std::chrono::steady_clock;
  auto next = Steady::now();
  bool seen = false;
  // The upper bound is about 1800 frames, so an ad that never closes can't hold the program.
  for (int frame = 0; frame < static_cast<int>(30 / kFrameSeconds); ++frame) {
    if (manual != nullptr) manual->Advance(kFrameSeconds);
    world.Step();
    seen = seen || GameAds::Showing();
    // Once an ad has been seen, the first frame without one ends the watch. Until then the test is
    // on elapsed frames: frame 120 is exactly 2 s and goes on, frame 121 gives up.
    if (seen ? !GameAds::Showing() : frame * kFrameSeconds > 2) return;
    if (manual == nullptr) {
      next += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kFrameSeconds));
      std::this_thread::sleep_until(next);
    }
  }
}

}  // namespace

// A bare file name has an empty parent path, which becomes "." for the current folder;
// "data/settings.json" gives "data".
std::string TemplateFolderOf(const std::string& settingsPath) {
  const std::filesystem::path folder = std::filesystem::path(settingsPath).parent_path();
  return folder.empty() ? "." : folder.string();
}

int RunAutoplayLevel(const Options& options, const std::vector<std::string>& levelList, std::ostream& out,
                     std::ostream& err, const std::optional<BackendSettings>& backend) {
  if (levelList.empty()) {
    err << "runner: the settings file " << options.settingsPath << " lists no levels\n";
    return kLevelUnplayable;
  }
  const std::string level = options.level.empty() ? levelList.front() : options.level;
  if (std::find(levelList.begin(), levelList.end(), level) == levelList.end()) {
    err << "runner: there is no level '" << level << "' in the level list of " << options.settingsPath << " ("
        << Joined(levelList) << ")\n";
    return kLevelUnplayable;
  }
  // Stays in force until the function returns, so the file check below and the playing of the
  // level both happen under it.
  const ScopedTemplates templates(TemplateFolderOf(options.settingsPath));
  const std::string path = "Levels/Level_" + level;
  // With an error code, a file system failure counts as "no such file" instead of throwing.
  std::error_code ec;
  if (!engine::Resources::IsValidPath(path) || !std::filesystem::is_regular_file(engine::Resources::FileOf(path), ec)) {
    err << "runner: level '" << level << "' has no template (" << engine::Resources::FileOf(path) << ")\n";
    return kLevelUnplayable;
  }

  // A seed that was not given is drawn at random. The same number goes to the game's random source
  // and to the bot, and it is printed below so the run can be asked for again.
  const std::uint32_t seed = options.seed ? *options.seed : std::random_device{}();
  engine::Random::InitState(seed);
  std::unique_ptr<engine::ManualClock> manual;
  engine::SteadyClock steady;
  // The manual clock starts at the current Unix time and from then on moves only when advanced.
  if (options.fast) manual = std::make_unique<engine::ManualClock>(steady.UnixMicroseconds());
  // Both clocks are declared before the world that takes a reference to one of them, so they are
  // destroyed after it.
  engine::Clock& clock = manual ? static_cast<engine::Clock&>(*manual) : steady;
  const engine::ScopedProcessClock processClock(clock);
  engine::World world(clock);
  engine::AddPlatformModules(world);
  // The SDK's static controllers start as the app loads, once its first world can tick their SDKs.
  engine::AppLoad::Run();

  std::unique_ptr<BackendDemo> gm;
  // Stays null without back-end settings, which is tested again once the level is over.
  if (backend) gm = std::make_unique<BackendDemo>(world, *backend, [&out](const std::string& line) { out << line << '\n'; });
  GameAds ads(world, [&out](const std::string& line) { out << line << '\n'; });
  MakeAttributionBridge(world, [&out](const std::string& line) { out << line << '\n'; });

  AutoplayRunSettings settings;
  settings.level = level;
  settings.bot.seed = seed;
  settings.timeoutSeconds = options.levelTimeoutSeconds;
  AutoplayRun run(world, settings);
  run.OnNote([&out](const std::string& line) { out << line << std::endl; });  // live in real time
  out << "runner: the bot plays level " << level << (options.fast ? " as fast as it goes" : " in real time")
      << " (seed " << seed << ")\n";
  std::string error;
  // Nothing has been stepped yet when the start fails, so there is no report, only the reason.
  if (!run.Start(error)) {
    err << "runner: can't play level '" << level << "': " << error << "\n";
    return kLevelUnplayable;
  }
  // Only Play is timed; setting up the world and watching the ad are not in the printed real time.
  const auto began = std::chrono::steady_clock::now();
  Play(run, manual.get());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  Report(level, run, wall, out);
  // A lost level counts too, since finished covers both outcomes; a run stopped by the time-out
  // does not.
  if (run.result().finished) TovanFacebook::TovFacebookController::ReportFirstLevelCompleted();
  if (ads.LevelEnded()) WatchAd(world, manual.get());
  // Comes after the ad, and gets a null clock in real time, just as Play and WatchAd do.
  if (gm) {
    gm->FinishLevel();
    gm->Settle(manual.get());
  }
  return run.result().finished ? kLevelEnded : kLevelUnfinished;
}

}  // namespace runner
