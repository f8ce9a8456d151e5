#include "apps/runner/window_game.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <system_error>
#include <utility>

#include "apps/runner/boot_objects.h"
#include "apps/runner/desktop_controls.h"
#include "apps/runner/level_run.h"
#include "apps/runner/scoped_templates.h"
#include "attribution/tov_facebook_controller.h"
#include "platform/core/app_load.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/device/headless_backend.h"
#include "platform/device/screen.h"
#include "platform/setup/platform_modules.h"
#include "platform/ui/text.h"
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
// Seconds the end of a level stays on screen (the dance or the tears) before the next one.
constexpr double kBetweenLevelsSeconds = 2.5;
// Live tuning's snapshot of each level: its delay after the race starts, and its length (seconds).
constexpr double kSnapshotDelaySeconds = 2;
constexpr float kSnapshotSeconds = 2;
// The phone's shape, which the game's UI is laid out for.
constexpr int kPhoneWidth = 540;
constexpr int kPhoneHeight = 960;

}  // namespace

WindowGame::WindowGame(const Options& options, std::vector<std::string> levelList, std::ostream& out,
                       std::ostream& err)
    : options_(options), levelList_(std::move(levelList)), out_(out), err_(err) {}

WindowGame::~WindowGame() {
  // The level and the world go before the window and the renderer they draw with.
  run_.reset();
  ads_.reset();
  gm_.reset();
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

bool WindowGame::Open(engine::PlatformBackend base, const std::optional<BackendSettings>& backend,
                      std::string& error) {
  if (levelList_.empty()) {
    error = "the settings file " + options_.settingsPath + " lists no levels";
    return false;
  }
  if (!options_.level.empty()) {
    const auto it = std::find(levelList_.begin(), levelList_.end(), options_.level);
    if (it == levelList_.end()) {
      error = "there is no level '" + options_.level + "' in the level list of " + options_.settingsPath;
      return false;
    }
    levelIndex_ = static_cast<std::size_t>(it - levelList_.begin());
  }
  if (!options_.screenshotDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.screenshotDir, ec);
    if (ec) {
      error = "can't make the folder " + options_.screenshotDir + " for the pictures: " + ec.message();
      return false;
    }
  }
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
  templates_ = std::make_unique<ScopedTemplates>(TemplateFolderOf(options_.settingsPath));
  seed_ = options_.seed ? *options_.seed : std::random_device{}();
  engine::Random::InitState(seed_);
  if (options_.fast) manual_ = std::make_unique<engine::ManualClock>(steady_.UnixMicroseconds());
  engine::Clock& clock = manual_ ? static_cast<engine::Clock&>(*manual_) : steady_;
  processClock_ = std::make_unique<engine::ScopedProcessClock>(clock);
  world_ = std::make_unique<engine::World>(clock);
  // Frames as fast as they come: the display's refresh does not hold them back either.
  if (manual_) window_->SetSwapInterval(0);
  engine::AddPlatformModules(*world_);
  engine::AppLoad::Run();  // the SDK's static controllers, once a world can tick their SDKs
  world_->Module<engine::WindowRenderModule>().SetView(view_.get());
  world_->CreateGameObject("Desktop controls").AddComponent<DesktopControls>();
  if (backend) gm_ = std::make_unique<BackendDemo>(*world_, *backend, [this](const std::string& line) { out_ << line << '\n'; });
  ads_ = std::make_unique<GameAds>(*world_, [this](const std::string& line) { out_ << line << '\n'; });
  MakeAttributionBridge(*world_, [this](const std::string& line) { out_ << line << '\n'; });

  out_ << "runner: a window of " << window_->width() << " x " << window_->height() << " pixels; "
       << (options_.autoplay ? "the bot plays" : "click the buttons or press 1, 2, 3 to change the body state")
       << " (seed " << seed_ << ")\n";
  return StartLevel(error);
}

void WindowGame::FitWindowToDesktop() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) return;
  // The phone's shape at most nine tenths of the desktop's height.
  const int height = std::min(kPhoneHeight, usable.h * 9 / 10);
  if (height == kPhoneHeight) return;
  window_->SetSize(height * kPhoneWidth / kPhoneHeight, height);
}

bool WindowGame::StartLevel(std::string& error) {
  run_.reset();
  AutoplayRunSettings settings;
  settings.level = levelName();
  settings.botPlays = options_.autoplay;
  settings.bot.seed = seed_ + static_cast<std::uint32_t>(levelsFinished_);
  settings.bot.tap = [this](engine::Vector2 point) { PushClick(point); };
  settings.timeoutSeconds = options_.levelTimeoutSeconds;
  run_ = std::make_unique<AutoplayRun>(*world_, settings);
  run_->OnNote([this](const std::string& line) { out_ << line << '\n'; });
  if (!options_.screenshotDir.empty()) {
    if (!pictures_) pictures_ = std::make_unique<LevelPictures>();
    run_->OnPlayerArea([this](CharacterState needed, bool passed) {
      pictures_->AreaEntered(needed, passed, world_->time().UnscaledTime());
    });
    run_->OnPlayerFinale([this] { pictures_->FinaleEntered(world_->time().UnscaledTime()); });
  }
  if (!run_->Start(error)) {
    run_.reset();
    return false;
  }
  raceStartedAt_ = -1;
  snapshotTaken_ = false;
  if (pictures_) pictures_->LevelStarted(world_->time().UnscaledTime());
  // The level's number, as the game counts them: one more than the levels won.
  for (engine::Text* text : world_->FindObjectsOfType<engine::Text>())
    if (text->name() == "Level text") text->SetText("LEVEL " + std::to_string(levelsWon_ + 1));
  levelEndedAt_ = -1;
  out_ << "runner: level " << levelName() << "\n";
  return true;
}

void WindowGame::PushClick(engine::Vector2 screenPoint) {
  if (window_) engine::PushClick(*window_, screenPoint);
}

void WindowGame::Frame() {
  if (finished_) return;
  if (manual_) manual_->Advance(kFrameSeconds);
  if (run_ && !run_->Done()) {
    run_->Step();
  } else {
    world_->Step();
  }
  TakeDuePictures();
  MeasureQuality();
  EndLevelIfDone();
  if (engine::Application::isQuitRequested()) finished_ = true;
  if (!manual_ && engine::Screen::vSyncCount() != swapInterval_) {
    swapInterval_ = engine::Screen::vSyncCount();
    engine::ApplySwapInterval(*window_);
  }
  if (!manual_ && !finished_) pacer_.WaitForNextFrame();
}

void WindowGame::MeasureQuality() {
  // Two seconds into the race the frames are steady play: live tuning measures two more.
  if (!gm_ || !run_ || run_->Done()) return;
  if (raceStartedAt_ < 0) {
    if (run_->RaceStarted()) raceStartedAt_ = world_->time().UnscaledTime();
    return;
  }
  if (!snapshotTaken_ && world_->time().UnscaledTime() - raceStartedAt_ >= kSnapshotDelaySeconds) {
    snapshotTaken_ = true;
    gm_->TakeQualitySnapshot(kSnapshotSeconds);
  }
}

void WindowGame::TakeDuePictures() {
  if (!pictures_ || !run_) return;
  while (const auto name = pictures_->Due(world_->time().UnscaledTime(), run_->Done())) {
    engine::Screenshot shot;
    std::string error;
    const std::string path = (std::filesystem::path(options_.screenshotDir) / (*name + ".png")).string();
    if (!Capture(shot) || !engine::WritePng(shot, path, error)) {
      err_ << "runner: the picture " << path << " was not written" << (error.empty() ? "" : ": " + error) << "\n";
      failed_ = true;
    } else {
      out_ << "runner: picture " << path << "\n";
    }
  }
  if (pictures_->Complete()) finished_ = true;
}

void WindowGame::EndLevelIfDone() {
  if (!run_ || !run_->Done()) return;
  const double now = world_->time().UnscaledTime();
  if (levelEndedAt_ < 0) {
    levelEndedAt_ = now;
    ++levelsFinished_;
    const AutoplayResult& result = run_->result();
    if (result.won) ++levelsWon_;
    if (gm_ && levelsFinished_ == 1) gm_->FinishLevel();
    if (result.finished) TovanFacebook::TovFacebookController::ReportFirstLevelCompleted();
    if (gm_) gm_->ApplyQualityResult();
    if (ads_ && !pictures_) ads_->LevelEnded();
    out_ << "runner: level " << levelName() << " " << (result.finished ? (result.won ? "won" : "lost") : "unfinished")
         << " in " << static_cast<int>(result.gameSeconds) << " s\n";
    return;
  }
  // The next level waits for the ad on screen, as the game behind it does.
  if (now - levelEndedAt_ < kBetweenLevelsSeconds || GameAds::Showing()) return;
  if (pictures_) {
    // The pictures are of one level; what did not come is not coming.
    for (const std::string& name : pictures_->Missing())
      err_ << "runner: no picture " << name << ": its moment did not come in level " << levelName() << "\n";
    failed_ = true;
    finished_ = true;
    return;
  }
  if (run_->result().won) levelIndex_ = (levelIndex_ + 1) % levelList_.size();
  std::string error;
  if (!StartLevel(error)) {
    err_ << "runner: can't play level '" << levelName() << "': " << error << "\n";
    failed_ = true;
    finished_ = true;
  }
}

bool WindowGame::Capture(engine::Screenshot& out) { return view_ && view_->Capture(out); }

int WindowGame::Run() {
  while (!finished_) Frame();
  out_ << "runner: " << levelsFinished_ << " level(s) played, " << levelsWon_ << " won\n";
  if (gm_) gm_->Settle(manual_.get());
  return failed_ ? 1 : 0;
}

}  // namespace runner
