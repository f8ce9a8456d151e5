#include "apps/runner/game_session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>
#include <utility>

#include "apps/runner/game_scenes.h"
#include "game/player_data.h"
#include "platform/core/app_load.h"
#include "platform/prefs/player_prefs.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "track/level_loading.h"

namespace runner {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

}  // namespace

bool FullscreenAdShowing() { return mediation::MediationSdk::Display().fullscreen.has_value(); }

namespace {
constexpr const char* kSimulatedClockEndKey = "runnerSimulatedClockEnd";
}  // namespace

std::int64_t SimulatedClockStart(std::int64_t wallMicroseconds) {
  const std::string stored = engine::PlayerPrefs::GetString(kSimulatedClockEndKey, "");
  std::int64_t end = 0;
  const auto [ptr, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), end);
  // A damaged value is no reason to stop: the wall clock it is.
  if (ec != std::errc() || ptr != stored.data() + stored.size()) return wallMicroseconds;
  // Nor is an end more than a month ahead (a damaged value, or a clock set back since).
  constexpr std::int64_t kMonth = 30LL * 24 * 3600 * 1'000'000;
  if (end < wallMicroseconds || end - wallMicroseconds > kMonth) return wallMicroseconds;
  return end + 1'000'000;
}

void RememberSimulatedClockEnd(const engine::ManualClock& clock) {
  engine::PlayerPrefs::SetString(kSimulatedClockEndKey, std::to_string(clock.UnixMicroseconds()));
}

GameSession::GameSession(engine::World& world, Say say) : world_(world), say_(std::move(say)) {}

GameSession::~GameSession() {
  play_.reset();
  ads_.reset();
  reports_.reset();
}

bool GameSession::Start(const Options& options, const RunnerSettings& settings, const BackendSettings& backend,
                        GamePlaySettings play, std::string& error) {
  levels_ = options.levels;
  // The SDK's static controllers start as the app loads, once a world can tick their SDKs.
  engine::AppLoad::Run();
  const GameSceneSettings scene{settings.gameId, backend.secretKey, backend.trackerUrl, settings.levelList};
  if (!BuildGameScenes(world_, scene, say_, error)) return false;
  reports_ = std::make_unique<BackendReports>(world_, say_);
  ads_ = std::make_unique<GameAds>(say_);

  if (!options.level.empty()) {
    const auto it = std::find(settings.levelList.begin(), settings.levelList.end(), options.level);
    if (it == settings.levelList.end()) {
      error = "there is no level '" + options.level + "' in the level list";
      return false;
    }
    // The stored level number moves only when it plays another level.
    PlayerData& player = PlayerData::Instance();
    if (LevelTemplatePath(settings.levelList, player.PlayerLevel()) != "Levels/Level_" + options.level)
      player.SetPlayerLevel(static_cast<int>(it - settings.levelList.begin()) + 1);
  }
  if (!play.holdOff) play.holdOff = [] { return FullscreenAdShowing(); };
  play_ = std::make_unique<GamePlay>(world_, std::move(play), say_);
  return true;
}

void GameSession::Step() {
  if (play_) {
    play_->Step();
  } else {
    world_.Step();
  }
}

bool GameSession::Done() const {
  if (!play_) return true;
  return play_->Stuck() || (levels_ > 0 && play_->levelsEnded() >= levels_);
}

void GameSession::End(engine::ManualClock* manual) {
  using Steady = std::chrono::steady_clock;
  auto next = Steady::now();
  // The interstitial asked for at the end of the last panel starts within a couple of seconds or
  // not at all, and ends within half a minute.
  bool seen = false;
  const double began = world_.time().UnscaledTime();
  while (play_ && !play_->Stuck()) {
    const double waited = world_.time().UnscaledTime() - began;
    seen = seen || FullscreenAdShowing();
    if (seen ? !FullscreenAdShowing() : waited > 2) break;
    if (waited > 30) break;
    if (manual != nullptr) {
      manual->Advance(kFrameSeconds);
    } else {
      next += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kFrameSeconds));
      std::this_thread::sleep_until(next);
    }
    Step();
  }
  if (play_) play_->Finish();
  if (reports_) reports_->Settle(manual);
}

}  // namespace runner
