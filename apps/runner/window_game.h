#pragma once
// WindowGame: the game in a desktop window (see GameSession), played by the person at the window
// through the mouse, touch and keys, or with --autoplay by the bot, whose taps go through the
// window's own event queue as a person's clicks do. The world is drawn every frame through its
// main camera, with the UI on top, paced by the Screen's frame settings.
//
//   runner::WindowGame game(options, settings, std::cout, std::cerr);
//   std::string error;
//   if (!game.Open(engine::HeadlessBackend(), backend, error)) { ... play headless ... }
//   return game.Run();
//
// Open answers false with a line for the user when there is no display, the display refuses the
// window, the font is missing or OpenGL 3.3 is not there; nothing has changed then, so the caller
// can go on headless.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/runner/backend_reports.h"
#include "apps/runner/game_session.h"
#include "apps/runner/level_pictures.h"
#include "apps/runner/options.h"
#include "apps/runner/runner_settings.h"
#include "platform/core/clock.h"
#include "platform/core/math.h"
#include "platform/device/platform_backend.h"
#include "platform/window/frame_pacer.h"

namespace engine {
class FontSet;
class GlRenderer;
class SdlWindow;
class WindowView;
class World;
struct Screenshot;
}  // namespace engine

class AutoplayRun;

namespace runner {

class ScopedTemplates;

class WindowGame {
 public:
  WindowGame(const Options& options, RunnerSettings settings, std::ostream& out, std::ostream& err);
  ~WindowGame();
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  // The window, its fonts and renderer, the backend (the base's device facts with the window's
  // display and events) and the world with the game.
  bool Open(engine::PlatformBackend base, const BackendSettings& backend, std::string& error);
  // Frames until the window is closed, --levels levels were played or, with --screenshots, the
  // pictures are taken. The exit code.
  int Run();
  // One frame: the clock, the world (drawn at its render phase), the pictures, the pacing.
  void Frame();

  [[nodiscard]] bool Finished() const { return finished_; }
  [[nodiscard]] engine::World& world() { return *world_; }
  [[nodiscard]] engine::SdlWindow& window() { return *window_; }
  // The level attempt being played; null between attempts.
  [[nodiscard]] AutoplayRun* run();
  [[nodiscard]] GameSession& session() { return *session_; }
  // The frame last drawn, at the render size.
  bool Capture(engine::Screenshot& out);
  // A press and release at a screen point (pixels, origin lower left), put on the window's event
  // queue as the mouse would, for the next frame to read.
  void PushClick(engine::Vector2 screenPoint);

 private:
  void RunStarted(AutoplayRun& run);
  void TakeDuePictures();
  void MeasureQuality();
  void FitWindowToDesktop();

  Options options_;
  RunnerSettings settings_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<ScopedTemplates> templates_;
  std::unique_ptr<engine::SdlWindow> window_;
  std::unique_ptr<engine::FontSet> fonts_;
  std::unique_ptr<engine::GlRenderer> renderer_;
  std::unique_ptr<engine::WindowView> view_;
  std::unique_ptr<engine::ManualClock> manual_;
  engine::SteadyClock steady_;
  std::unique_ptr<engine::ScopedProcessClock> processClock_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<GameSession> session_;
  std::unique_ptr<LevelPictures> pictures_;
  int picturedRuns_ = 0;       // level attempts the pictures followed (only the first)
  bool gameOverSeen_ = false;  // the pictured level's game-over panel has opened
  double raceStartedAt_ = -1;  // real seconds; -1 before the tap
  bool qualityApplied_ = true;
  bool snapshotTaken_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::uint32_t seed_ = 0;
  engine::FramePacer pacer_;
  int swapInterval_ = -1;  // the vertical sync count last applied to the window
};

}  // namespace runner
