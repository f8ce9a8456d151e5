/*
 * Plays the whole game without a window, with the bot at the controls, and turns the outcome into
 * an exit code. It checks the level templates first, then picks a seed and a clock, makes the
 * world and starts a GameSession in it. The loop paces frames by sleeping, or in a fast run by
 * advancing the manual clock, until the session is done, a signal arrives or the start times out.
 * Each of these ways out leads through the same ending: session end, totals, then the
 * application's quit.
 */
#include "apps/runner/headless_game.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "apps/runner/game_session.h"
#include "apps/runner/scoped_templates.h"
#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/resources/resources.h"
#include "platform/setup/platform_modules.h"

namespace runner {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
// World seconds the game may stay on its loading panel before the run gives up on it.
constexpr double kStartTimeoutSeconds = 120;

// The handler only sets this flag, since little else is allowed inside a signal handler; the frame
// loop reads it between frames.
volatile std::sig_atomic_t stopAsked = 0;
extern "C" void AskToStop(int) { stopAsked = 1; }

}  // namespace

// "data/settings.json" gives "data", while a bare "settings.json" has no parent path and gives
// ".", the working folder.
std::string TemplateFolderOf(const std::string& settingsPath) {
  const std::filesystem::path folder = std::filesystem::path(settingsPath).parent_path();
  return folder.empty() ? "." : folder.string();
}

bool CheckLevelTemplates(const std::vector<std::string>& levelList, const std::string& settingsPath,
                         std::string& error) {
  if (levelList.empty()) {
    error = "the settings file " + settingsPath + " lists no levels";
    return false;
  }
  for (const std::string& name : levelList) {
    // The name is built as "Levels/Level_" plus the list entry, so entry "7" needs the template
    // "Levels/Level_7".
    const engine::Resources::LoadResult loaded = engine::Resources::TryLoad("Levels/Level_" + name);
    if (loaded.value == nullptr) {
      error = "level '" + name + "' of " + settingsPath + " can't be played: " + loaded.error;
      return false;
    }
  }
  return true;
}

int RunHeadlessGame(const Options& options, const RunnerSettings& settings, const BackendSettings& backend,
                    std::ostream& out, std::ostream& err) {
  // Declared before the world so that it is destroyed after it, and needed already by the level
  // check below.
  const ScopedTemplates templates(TemplateFolderOf(options.settingsPath));
  std::string error;
  if (!CheckLevelTemplates(settings.levelList, options.settingsPath, error)) {
    err << "runner: " << error << "\n";
    return kGameUnplayable;
  }
  // The seed is kept in a variable because it also goes to the bot and into the opening line;
  // passing the printed value as the seed option starts from the same one.
  const std::uint32_t seed = options.seed ? *options.seed : std::random_device{}();
  engine::Random::InitState(seed);
  std::unique_ptr<engine::ManualClock> manual;
  engine::SteadyClock steady;
  if (options.fast) manual = std::make_unique<engine::ManualClock>(SimulatedClockStart(steady.UnixMicroseconds()));
  // Refers to one of the two locals above, so both must outlive the world.
  engine::Clock& clock = manual ? static_cast<engine::Clock&>(*manual) : steady;
  const engine::ScopedProcessClock processClock(clock);
  engine::World world(clock);
  engine::AddPlatformModules(world);

  const auto say = [&out](const std::string& line) { out << line << std::endl; };
  int code = kGamePlayed;
  {
    GameSession session(world, say);
    GamePlaySettings play;
    play.botPlays = true;
    play.seed = seed;
    play.errorRate = static_cast<float>(options.botErrorRate);
  play.levelTimeoutSeconds = options.levelTimeoutSeconds;
    if (!session.Start(options, settings, backend, play, error)) {
      err << "runner: " << error << "\n";
      return kGameUnplayable;
    }
    out << "runner: the bot plays " << (options.levels > 0 ? std::to_string(options.levels) + " level(s)" : "on")
        << (options.fast ? " as fast as it goes" : " in real time") << " (seed " << seed << ")" << std::endl;
    // Cleared before the handlers go in, so a request left from an earlier run in this process
    // can't end this one.
    stopAsked = 0;
    const auto previousInt = std::signal(SIGINT, AskToStop);
    const auto previousTerm = std::signal(SIGTERM, AskToStop);
    using Steady = std::chrono::steady_clock;
    auto next = Steady::now();
    while (!session.Done() && stopAsked == 0) {
      if (manual) {
        manual->Advance(kFrameSeconds);
      } else {
        // The deadline is counted on from the previous deadline, not from now, so a late frame is
        // followed by shorter sleeps and the average stays at 60 a second.
        next += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kFrameSeconds));
        std::this_thread::sleep_until(next);
      }
      session.Step();
      // Applies only until a first level starts; after that a level that hangs is caught through
      // session.Done().
      if (session.play().levelsStarted() == 0 && world.time().UnscaledTime() > kStartTimeoutSeconds) {
        err << "runner: the game did not start a level within " << static_cast<int>(kStartTimeoutSeconds)
            << " s (the log says why)\n";
        code = kGameStuck;
        break;
      }
    }
    // Put back before End, so a second Ctrl-C during the closing waits meets the earlier handler
    // and not the flag, which nothing reads any more.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    if (stopAsked != 0) out << "runner: asked to stop" << std::endl;
    session.End(manual.get());
    // Only ever raises the code to stuck, so a start time-out noted in the loop is kept.
    if (session.play().Stuck()) code = kGameStuck;
    out << "runner: " << session.play().levelsEnded() << " level(s) played, " << session.play().levelsWon()
        << " won" << std::endl;
    // Sent while the session is still alive, as it is destroyed at the end of this block.
    world.SendApplicationQuit();
  }
  // Done after End, which also advances the manual clock, so the stored end covers those frames
  // and the next fast run starts beyond them.
  if (manual) RememberSimulatedClockEnd(*manual);
  return code;
}

}  // namespace runner
