#include "apps/runner/window_game.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <system_error>
#include <utility>

#include "apps/runner/desktop_controls.h"
#include "apps/runner/headless_game.h"
#include "apps/runner/scoped_templates.h"
#include "game/flow/game_content_types.h"
#include "navigation/nav.h"
#include "navigation/panel_manager.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/device/headless_backend.h"
#include "platform/device/screen.h"
#include "platform/setup/platform_modules.h"
#include "platform/window/font_set.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/png_file.h"
#include "platform/window/screenshot.h"
#include "platform/window/sdl_backend.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window_view.h"
#include "track/autoplay_run.h"

namespace runner {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
// With pictures to take, the bot waits this long (real seconds) before it claims on the
// game-over panel, so its picture shows the panel as it opened.
constexpr float kPicturedPanelReaction = 2.5f;
// And before it taps to start the level, so the start picture shows the tap tutorial.
constexpr float kPicturedTapReaction = 1.0f;
// Live tuning's snapshot of each level: its delay after the race starts, and its length (seconds).
constexpr double kSnapshotDelaySeconds = 2;
constexpr float kSnapshotSeconds = 2;
// The phone's shape, which the game's UI is laid out for.
constexpr int kPhoneWidth = 540;
constexpr int kPhoneHeight = 960;

}  // namespace

WindowGame::WindowGame(const Options& options, RunnerSettings settings, std::ostream& out, std::ostream& err)
    : options_(options), settings_(std::move(settings)), out_(out), err_(err) {}

WindowGame::~WindowGame() {
  // The level and the world go before the window and the renderer they draw with.
  session_.reset();
  world_.reset();
  processClock_.reset();
  view_.reset();
  renderer_.reset();
  fonts_.reset();
  // The backend reads the window: the headless one again before the window goes.
  if (window_) engine::InstallPlatformBackend(engine::HeadlessBackend());
  window_.reset();
  templates_.reset();
}

bool WindowGame::Open(engine::PlatformBackend base, const BackendSettings& backend, std::string& error) {
  if (!options_.screenshotDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.screenshotDir, ec);
    if (ec) {
      error = "can't make the folder " + options_.screenshotDir + " for the pictures: " + ec.message();
      return false;
    }
  }
  // What can be checked without a window is, so a broken level list is told as such.
  templates_ = std::make_unique<ScopedTemplates>(TemplateFolderOf(options_.settingsPath));
  if (!CheckLevelTemplates(settings_.levelList, options_.settingsPath, error)) return false;
  engine::WindowSettings settings;
  settings.title = "Runner";
  settings.width = options_.windowWidth > 0 ? options_.windowWidth : kPhoneWidth;
  settings.height = options_.windowHeight > 0 ? options_.windowHeight : kPhoneHeight;
  settings.fullScreen = options_.fullScreen;
  window_ = engine::SdlWindow::Open(settings, error);
  if (!window_) return false;
  if (options_.windowWidth == 0 && !options_.fullScreen) FitWindowToDesktop();
  fonts_ = engine::FontSet::Open(engine::FontSet::kDefaultRegularFont, engine::FontSet::kDefaultBoldFont, error);
  if (fonts_) renderer_ = engine::GlRenderer::Create(*fonts_, error);
  if (!renderer_) {
    fonts_.reset();
    window_.reset();
    return false;
  }
  view_ = std::make_unique<engine::WindowView>(*window_, *renderer_);

  engine::InstallPlatformBackend(engine::SdlBackend(*window_, std::move(base)));
  seed_ = options_.seed ? *options_.seed : std::random_device{}();
  engine::Random::InitState(seed_);
  if (options_.fast) manual_ = std::make_unique<engine::ManualClock>(SimulatedClockStart(steady_.UnixMicroseconds()));
  engine::Clock& clock = manual_ ? static_cast<engine::Clock&>(*manual_) : steady_;
  processClock_ = std::make_unique<engine::ScopedProcessClock>(clock);
  world_ = std::make_unique<engine::World>(clock);
  // Frames as fast as they come: the display's refresh does not hold them back either.
  if (manual_) window_->SetSwapInterval(0);
  engine::AddPlatformModules(*world_);
  world_->Module<engine::WindowRenderModule>().SetView(view_.get());
  world_->CreateGameObject("Desktop controls").AddComponent<DesktopControls>();
  if (!options_.screenshotDir.empty()) pictures_ = std::make_unique<LevelPictures>();

  session_ = std::make_unique<GameSession>(*world_, [this](const std::string& line) { out_ << line << std::endl; });
  GamePlaySettings play;
  play.botPlays = options_.autoplay;
  play.seed = seed_;
  play.tap = [this](engine::Vector2 point) { PushClick(point); };
  play.errorRate = static_cast<float>(options_.botErrorRate);
  play.levelTimeoutSeconds = options_.levelTimeoutSeconds;
  if (pictures_) {
    play.panelReactionTime = kPicturedPanelReaction;
    play.tutorialReactionTime = kPicturedTapReaction;
  }
  if (!session_->Start(options_, settings_, backend, std::move(play), error)) return false;
  session_->play().OnRunStarted([this](AutoplayRun& run) { RunStarted(run); });

  out_ << "runner: a window of " << window_->width() << " x " << window_->height() << " pixels; "
       << (options_.autoplay ? "the bot plays" : "tap to start, then click the buttons or press 1, 2, 3")
       << " (seed " << seed_ << ")" << std::endl;
  return true;
}

AutoplayRun* WindowGame::run() { return session_ ? session_->play().run() : nullptr; }

void WindowGame::FitWindowToDesktop() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) return;
  // The phone's shape at most nine tenths of the desktop's height.
  const int height = std::min(kPhoneHeight, usable.h * 9 / 10);
  if (height == kPhoneHeight) return;
  window_->SetSize(height * kPhoneWidth / kPhoneHeight, height);
}

void WindowGame::RunStarted(AutoplayRun& run) {
  raceStartedAt_ = -1;
  snapshotTaken_ = false;
  qualityApplied_ = false;
  if (!pictures_ || picturedRuns_++ > 0) return;
  pictures_->LevelStarted(world_->time().UnscaledTime());
  run.OnPlayerArea([this](CharacterState needed, bool passed) {
    pictures_->AreaEntered(needed, passed, world_->time().UnscaledTime());
  });
  run.OnPlayerFinale([this] { pictures_->FinaleEntered(world_->time().UnscaledTime()); });
}

void WindowGame::PushClick(engine::Vector2 screenPoint) {
  if (window_) engine::PushClick(*window_, screenPoint);
}

void WindowGame::Frame() {
  if (finished_) return;
  if (manual_) manual_->Advance(kFrameSeconds);
  session_->Step();
  TakeDuePictures();
  MeasureQuality();
  if (session_->Done()) finished_ = true;
  if (session_->play().Stuck()) failed_ = true;
  if (engine::Application::isQuitRequested()) finished_ = true;
  if (!manual_ && engine::Screen::vSyncCount() != swapInterval_) {
    swapInterval_ = engine::Screen::vSyncCount();
    engine::ApplySwapInterval(*window_);
  }
  if (!manual_ && !finished_) pacer_.WaitForNextFrame();
}

void WindowGame::MeasureQuality() {
  // Two seconds into the race the frames are steady play: live tuning measures two more, and
  // at the level's end moves the quality level on from what it measured.
  AutoplayRun* level = run();
  if (level == nullptr) return;
  if (level->Done()) {
    if (!qualityApplied_) session_->reports().ApplyQualityResult();
    qualityApplied_ = true;
    return;
  }
  if (raceStartedAt_ < 0) {
    if (level->RaceStarted()) raceStartedAt_ = world_->time().UnscaledTime();
    return;
  }
  if (!snapshotTaken_ && world_->time().UnscaledTime() - raceStartedAt_ >= kSnapshotDelaySeconds) {
    snapshotTaken_ = true;
    session_->reports().TakeQualitySnapshot(kSnapshotSeconds);
  }
}

void WindowGame::TakeDuePictures() {
  if (!pictures_) return;
  const double now = world_->time().UnscaledTime();
  // The pictured level is the first: its end, then its panel.
  const bool firstEnded = session_->play().levelsStarted() > 1 ||
                          (session_->play().levelsStarted() == 1 && run() != nullptr && run()->Done());
  TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel();
  if (!gameOverSeen_ && panels != nullptr && panels->CompareActiveContentType(GameContentTypes::GameOverPanel)) {
    gameOverSeen_ = true;
    pictures_->GameOverOpened(now);
  }
  while (const auto name = pictures_->Due(now, firstEnded)) {
    engine::Screenshot shot;
    std::string error;
    const std::string path = (std::filesystem::path(options_.screenshotDir) / (*name + ".png")).string();
    if (!Capture(shot) || !engine::WritePng(shot, path, error)) {
      err_ << "runner: the picture " << path << " was not written" << (error.empty() ? "" : ": " + error) << "\n";
      failed_ = true;
    } else {
      out_ << "runner: picture " << path << std::endl;
    }
  }
  if (pictures_->Complete()) {
    finished_ = true;
    return;
  }
  // The pictures are of one level; what did not come by the second attempt's start is not coming.
  if (session_->play().levelsStarted() > 1) {
    for (const std::string& name : pictures_->Missing())
      err_ << "runner: no picture " << name << ": its moment did not come in the first level\n";
    failed_ = true;
    finished_ = true;
  }
}

bool WindowGame::Capture(engine::Screenshot& out) { return view_ && view_->Capture(out); }

int WindowGame::Run() {
  while (!finished_) Frame();
  session_->End(manual_.get());
  out_ << "runner: " << session_->play().levelsEnded() << " level(s) played, " << session_->play().levelsWon()
       << " won" << std::endl;
  world_->SendApplicationQuit();
  if (manual_) RememberSimulatedClockEnd(*manual_);
  return failed_ ? 1 : 0;
}

}  // namespace runner
