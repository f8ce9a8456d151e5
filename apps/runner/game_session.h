#pragma once
// GameSession: one run of the game in a world of the caller's, headless or in the window: the
// SDK's static controllers, the game's scenes, what the program tells of them (the tracking
// client, the ads, one line per level) and, when it plays, the bot. The caller owns the world, its
// clock and the templates' registry (ScopedTemplates), and steps the session once a frame.
//
//   runner::GameSession session(world, say);
//   if (!session.Start(options, settings, backend, playSettings, error)) fail(error);
//   while (!session.Done()) { clock.Advance(1.0 / 60); session.Step(); }
//   session.End(&clock);  // the last ad, the session entry, the tracker's acknowledgements

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "apps/runner/backend_reports.h"
#include "apps/runner/game_ads.h"
#include "apps/runner/game_play.h"
#include "apps/runner/options.h"
#include "apps/runner/runner_settings.h"
#include "platform/core/clock.h"
#include "platform/core/world.h"

namespace runner {

class GameSession {
 public:
  using Say = std::function<void(const std::string&)>;

  GameSession(engine::World& world, Say say);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Makes the game (see BuildGameScenes). With options.level the player's level number moves to
  // the first one that plays it. False with a line for the user.
  bool Start(const Options& options, const RunnerSettings& settings, const BackendSettings& backend,
             GamePlaySettings play, std::string& error);
  void Step();
  // options.levels levels have ended, or a level is stuck.
  [[nodiscard]] bool Done() const;
  // The end of the run: waits (up to half a minute of frames) for a full-screen ad still coming or
  // on screen, tells the last level's line, sends the app to the background so its last seconds
  // become a session entry, and waits for the tracker (see BackendReports::Settle). On a manual
  // clock each frame advances it 1/60 s.
  void End(engine::ManualClock* manual);

  [[nodiscard]] GamePlay& play() { return *play_; }
  [[nodiscard]] BackendReports& reports() { return *reports_; }

 private:
  engine::World& world_;
  Say say_;
  int levels_ = 0;
  std::unique_ptr<BackendReports> reports_;
  std::unique_ptr<GameAds> ads_;
  std::unique_ptr<GamePlay> play_;
};

// Whether a full-screen ad is on the phone's screen.
[[nodiscard]] bool FullscreenAdShowing();

// A --fast run's clock runs ahead of the wall clock. So that the times it reports (session keys
// are a player id and a second) never repeat those of an earlier fast run on this device, it
// starts where the last one ended when that is later than now; the end is kept in the
// preference store ("runnerSimulatedClockEnd", microseconds since 1970 as text).
[[nodiscard]] std::int64_t SimulatedClockStart(std::int64_t wallMicroseconds);
void RememberSimulatedClockEnd(const engine::ManualClock& clock);

}  // namespace runner
