// The game in its window, under a display: the pictures of a level checked pixel by pixel, a level
// won by clicks that travel SDL's own event queue, and the app hearing the window lose focus.

#include "apps/runner/window_game.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/device/headless_backend.h"
#include "platform/window/png_file.h"
#include "platform/window/screenshot.h"
#include "platform/window/sdl_window.h"
#include "tests/support/display_environment.h"
#include "tests/apps/runner/settings_fixture.h"
#include "track/autoplay_run.h"
#include "track/char_controller.h"
#include "track/player_controller.h"

namespace {

// The folder the pictures are left in for a reviewer to look at: the build's, beside the tests.
std::string PictureFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::current_path() / "window_pictures";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

runner::RunnerSettings ShippedSettings() {
  std::string error;
  auto settings = runner::LoadRunnerSettings(ShippedSettingsPath(), error);
  EXPECT_TRUE(settings.has_value()) << error;
  return settings.value_or(runner::RunnerSettings{});
}

// Nothing listens there: the client fails its handshake and the game starts offline.
runner::BackendSettings Offline() { return {7, "http://127.0.0.1:1/tracker", "secret"}; }

// Frames until the game flow has started its first level (behind the loading panel) and the
// cover over it has faded out, so a tap reaches the game.
bool RunUntilALevelIsUp(runner::WindowGame& game) {
  for (int i = 0; i < 600 && game.run() == nullptr; ++i) game.Frame();
  for (int i = 0; i < 40; ++i) game.Frame();
  return game.run() != nullptr;
}

runner::Options WindowOptions() {
  runner::Options options;
  options.settingsPath = ShippedSettingsPath();
  options.autoplay = true;
  options.fast = true;
  options.seed = 7;
  options.level = "Quarry";
  options.windowWidth = 540;
  options.windowHeight = 960;
  options.levelTimeoutSeconds = 200;
  return options;
}


class WindowGameTest : public RunnerSettingsFixture {
 protected:
  void SetUp() override {
    RunnerSettingsFixture::SetUp();
    RUNNER_SKIP_WITHOUT_DISPLAY();
  }

  std::ostringstream out_, err_;
};

// ---- what the pictures show

struct Region {
  int x0, y0, x1, y1;  // pixels, y from the top; x1 and y1 outside
};

bool IsPlayerPink(engine::Rgba8 p) {
  // The player's skin (0.95, 0.3, 0.62) under any light: red leads, blue next, green last.
  return p.r > 90 && p.r > p.g * 1.9 && p.b > p.g * 1.2 && p.r > p.b * 1.15;
}

// The widest run of player-coloured pixels in any row, and the box around all of them.
struct Blob {
  int count = 0;
  int widestRow = 0;
  Region box{1 << 20, 1 << 20, -1, -1};
};

Blob FindPlayer(const engine::Screenshot& shot, const Region& where) {
  Blob blob;
  for (int y = where.y0; y < where.y1; ++y) {
    int row = 0;
    for (int x = where.x0; x < where.x1; ++x) {
      if (!IsPlayerPink(shot.pixel(x, y))) continue;
      ++blob.count;
      ++row;
      blob.box.x0 = std::min(blob.box.x0, x);
      blob.box.x1 = std::max(blob.box.x1, x + 1);
      blob.box.y0 = std::min(blob.box.y0, y);
      blob.box.y1 = std::max(blob.box.y1, y + 1);
    }
    blob.widestRow = std::max(blob.widestRow, row);
  }
  return blob;
}

int CountWhere(const engine::Screenshot& shot, const Region& r, bool (*test)(engine::Rgba8)) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += test(shot.pixel(x, y)) ? 1 : 0;
  return n;
}

bool IsNearWhite(engine::Rgba8 p) { return p.r > 225 && p.g > 225 && p.b > 225; }

// The UI is laid out for 1080 x 1920 and the window is half that: the three body-state buttons are
// 150 pixels square, centred 165 pixels above the bottom (clear of the banner) at x = 100, 270 and 440.
constexpr int kButtonCentresX[3] = {100, 270, 440};
constexpr int kButtonCentreY = 960 - 165;
constexpr int kButtonHalf = 75;

// How the button looks: its own colour in the middle band beside its white figure, and how much
// of a thin ring just inside its edge is white (the selected button's ring).
struct ButtonLook {
  engine::Rgba8 body;
  double ringWhite = 0;
};

ButtonLook LookAtButton(const engine::Screenshot& shot, int index) {
  const int cx = kButtonCentresX[index];
  ButtonLook look;
  look.body = shot.pixel(cx - kButtonHalf + 22, kButtonCentreY + 30);
  int white = 0, all = 0;
  for (int d = -kButtonHalf + 25; d <= kButtonHalf - 25; d += 2) {
    // The four sides, 5 pixels inside the edge.
    for (const auto [x, y] : {std::pair{cx + d, kButtonCentreY - kButtonHalf + 5},
                              std::pair{cx + d, kButtonCentreY + kButtonHalf - 5},
                              std::pair{cx - kButtonHalf + 5, kButtonCentreY + d},
                              std::pair{cx + kButtonHalf - 5, kButtonCentreY + d}}) {
      white += IsNearWhite(shot.pixel(x, y)) ? 1 : 0;
      ++all;
    }
  }
  look.ringWhite = static_cast<double>(white) / all;
  return look;
}

// Which of the three buttons leads in which channel: Skinny blue, Fit green, Fat orange.
bool LooksLikeButtonColour(engine::Rgba8 p, int index) {
  switch (index) {
    case 0: return p.b > 150 && p.b > p.r + 60;                // (0.2, 0.72, 1)
    case 1: return p.g > 140 && p.g > p.r + 40 && p.g > p.b + 40;  // (0.3, 0.85, 0.35)
    default: return p.r > 180 && p.r > p.b + 100 && p.g > p.b;    // (1, 0.55, 0.12)
  }
}

TEST_F(WindowGameTest, PicturesOfALevelShowTheRunnerTheButtonsAndTheLevelText) {
  runner::Options options = WindowOptions();
  options.screenshotDir = PictureFolder("quarry");
  std::filesystem::remove_all(options.screenshotDir);
  runner::WindowGame game(options, ShippedSettings(), out_, err_);
  std::string error;
  ASSERT_TRUE(game.Open(engine::HeadlessBackend(), Offline(), error)) << error;
  EXPECT_EQ(game.Run(), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");

  std::map<std::string, engine::Screenshot> shots;
  for (const char* name : {"level_start", "level_fat", "level_skinny", "level_end", "game_over"}) {
    ASSERT_TRUE(engine::ReadPng(options.screenshotDir + "/" + name + ".png", shots[name], error)) << error;
    ASSERT_EQ(shots[name].width, 540) << name;
    ASSERT_EQ(shots[name].height, 960) << name;
  }

  // The runner in its lane at the start: below the middle of the picture, left of the middle (the
  // camera sits between the two lanes, two units to the runner's right).
  const Blob start = FindPlayer(shots["level_start"], Region{0, 300, 540, 800});
  ASSERT_GT(start.count, 300) << "the runner is not in the picture";
  EXPECT_GT((start.box.x0 + start.box.x1) / 2, 30);
  EXPECT_LT((start.box.x0 + start.box.x1) / 2, 240);
  // Fat in the finale, Skinny in the corridor: the Fat runner is much the bigger.
  const Blob fat = FindPlayer(shots["level_fat"], Region{0, 0, 540, 960});
  const Blob skinny = FindPlayer(shots["level_skinny"], Region{0, 0, 540, 960});
  EXPECT_GT(skinny.count, 150);
  EXPECT_GT(fat.widestRow, skinny.widestRow * 1.5) << "Fat " << fat.widestRow << " px, Skinny " << skinny.widestRow;

  // Mid-race the three buttons at the bottom in their colours, the selected one (Skinny) ringed
  // in white; at the start the tap tutorial's hand and caption instead.
  for (int i = 0; i < 3; ++i) {
    const ButtonLook look = LookAtButton(shots["level_skinny"], i);
    EXPECT_TRUE(LooksLikeButtonColour(look.body, i))
        << "button " << i << ": " << int(look.body.r) << "," << int(look.body.g) << "," << int(look.body.b);
    if (i == 0)
      EXPECT_GT(look.ringWhite, 0.6) << "button " << i;
    else
      EXPECT_LT(look.ringWhite, 0.1) << "button " << i;
    EXPECT_FALSE(LooksLikeButtonColour(LookAtButton(shots["level_start"], i).body, i)) << "button " << i;
  }
  const Region hand{220, 520, 310, 630};
  const Region caption{160, 385, 380, 425};
  EXPECT_GT(CountWhere(shots["level_start"], hand, IsNearWhite), 1500);
  EXPECT_GT(CountWhere(shots["level_start"], caption, IsNearWhite), 600);
  EXPECT_LT(CountWhere(shots["level_skinny"], hand, IsNearWhite), 200);

  // "LEVEL 5" (Quarry is the list's fifth) at the top centre, below the coin counter: white ink
  // there, and none where the text is not.
  const Region levelText{170, 75, 370, 115};
  const Region besideIt{5, 75, 150, 115};
  for (const char* name : {"level_start", "level_skinny", "level_end"}) {
    EXPECT_GT(CountWhere(shots[name], levelText, IsNearWhite), 400) << name;
    EXPECT_EQ(CountWhere(shots[name], besideIt, IsNearWhite), 0) << name;
  }

  // At the end the race is over: the runner is there, the buttons are gone.
  const engine::Screenshot& end = shots["level_end"];
  EXPECT_GT(FindPlayer(end, Region{0, 0, 540, 960}).count, 150);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(LooksLikeButtonColour(LookAtButton(end, i).body, i)) << i;
}

// ---- played through the window's event queue

TEST_F(WindowGameTest, TheBotWinsALevelByClicksThroughTheWindowsEventQueue) {
  runner::WindowGame game(WindowOptions(), ShippedSettings(), out_, err_);
  std::string error;
  ASSERT_TRUE(game.Open(engine::HeadlessBackend(), Offline(), error)) << error;
  // Only the queue the window reads carries the clicks: nothing is queued in the UI itself.
  while (game.session().play().levelsEnded() == 0 && !game.Finished()) game.Frame();
  ASSERT_NE(game.run(), nullptr);
  ASSERT_EQ(game.session().play().records().size(), 1u);
  EXPECT_TRUE(game.session().play().records()[0].won);
  // The panel was claimed through the window too: the coins are the player's.
  EXPECT_GE(game.session().play().records()[0].coins, 100);
  const AutoplayResult& result = game.run()->result();
  EXPECT_TRUE(result.finished);
  EXPECT_TRUE(result.won) << out_.str();
  EXPECT_GT(result.player.areasPassed, 3);
  EXPECT_EQ(result.player.areasFailed, 0);
  ASSERT_NE(game.run()->bot(), nullptr);
  EXPECT_GE(game.run()->bot()->presses().size(), 2u);
}

TEST_F(WindowGameTest, AClickOnTheFatButtonMakesTheRunnerFatAndWiderAndRingsTheButton) {
  runner::Options options = WindowOptions();
  options.level = "Meadow";
  options.autoplay = false;  // a person: nobody else taps
  runner::WindowGame game(options, ShippedSettings(), out_, err_);
  std::string error;
  ASSERT_TRUE(game.Open(engine::HeadlessBackend(), Offline(), error)) << error;
  ASSERT_TRUE(RunUntilALevelIsUp(game)) << out_.str();
  auto* player = game.world().FindObjectOfType<PlayerController>();
  ASSERT_NE(player, nullptr);
  // The tap that starts the race, then a click in the middle of the Fat button (screen pixels of
  // the render size, which is the window's: 540 x 960).
  for (int i = 0; i < 10; ++i) game.Frame();
  game.PushClick({270, 480});
  for (int i = 0; i < 20; ++i) game.Frame();
  ASSERT_EQ(player->GetCurrentState(), CharacterState::Skinny);
  engine::Screenshot skinny, fat;
  ASSERT_TRUE(game.Capture(skinny));
  game.PushClick({static_cast<float>(kButtonCentresX[2]), 125});
  for (int i = 0; i < 2; ++i) game.Frame();
  EXPECT_EQ(player->GetCurrentState(), CharacterState::Fat);
  for (int i = 0; i < 30; ++i) game.Frame();  // the morph takes a quarter of a second
  ASSERT_TRUE(game.Capture(fat));
  std::string saved;
  engine::WritePng(fat, PictureFolder("click") + "_fat.png", saved);

  const Region track{0, 300, 540, 800};
  const Blob before = FindPlayer(skinny, track), after = FindPlayer(fat, track);
  ASSERT_GT(before.count, 300);
  EXPECT_GT(after.widestRow, before.widestRow * 1.5) << after.widestRow << " vs " << before.widestRow;
  EXPECT_GT(LookAtButton(fat, 2).ringWhite, 0.6);
  EXPECT_LT(LookAtButton(fat, 0).ringWhite, 0.1);
  EXPECT_GT(LookAtButton(skinny, 0).ringWhite, 0.6);
}

TEST_F(WindowGameTest, Keys1To3PressTheBodyStateButtonsThroughThePointerPath) {
  runner::Options options = WindowOptions();
  options.level = "Meadow";
  options.autoplay = false;
  runner::WindowGame game(options, ShippedSettings(), out_, err_);
  std::string error;
  ASSERT_TRUE(game.Open(engine::HeadlessBackend(), Offline(), error)) << error;
  ASSERT_TRUE(RunUntilALevelIsUp(game)) << out_.str();
  auto* player = game.world().FindObjectOfType<PlayerController>();
  ASSERT_NE(player, nullptr);
  const auto pressKey = [&](SDL_Scancode key) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.windowID = game.window().id();
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = key;
      SDL_PushEvent(&event);
      game.Frame();
    }
    for (int i = 0; i < 20; ++i) game.Frame();  // the morph ends before the next key
  };
  // Before the race the buttons are hidden: a key presses nothing.
  pressKey(SDL_SCANCODE_3);
  EXPECT_EQ(player->GetCurrentState(), CharacterState::Skinny);
  game.PushClick({270, 480});
  for (int i = 0; i < 20; ++i) game.Frame();
  const struct {
    SDL_Scancode key;
    CharacterState state;
  } presses[] = {{SDL_SCANCODE_3, CharacterState::Fat}, {SDL_SCANCODE_2, CharacterState::Fit},
                 {SDL_SCANCODE_1, CharacterState::Skinny}, {SDL_SCANCODE_4, CharacterState::Skinny}};
  for (const auto& p : presses) {
    pressKey(p.key);
    EXPECT_EQ(player->GetCurrentState(), p.state) << SDL_GetScancodeName(p.key);
  }
}

// ---- the window's focus reaches the app

class FocusProbe : public engine::Component {
 public:
  std::vector<std::string> heard;

 protected:
  void OnApplicationFocus(bool focused) override { heard.push_back(focused ? "focus" : "focus lost"); }
  void OnApplicationPause(bool paused) override { heard.push_back(paused ? "paused" : "resumed"); }
};

TEST_F(WindowGameTest, LosingTheWindowsFocusPausesTheApp) {
  runner::WindowGame game(WindowOptions(), ShippedSettings(), out_, err_);
  std::string error;
  ASSERT_TRUE(game.Open(engine::HeadlessBackend(), Offline(), error)) << error;
  auto& probe = game.world().CreateGameObject("Probe").AddComponent<FocusProbe>();
  const auto push = [&](Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = game.window().id();
    event.window.event = what;
    SDL_PushEvent(&event);
    game.Frame();
  };
  testing_support::SkipTheLeakCheckWhenAlone(
      "after the window's focus events LeakSanitizer's tracer crashed reading this process (the same "
      "game's other window tests are checked)");
  // Whatever the display said of the focus so far, the window has it now.
  game.Frame();
  push(SDL_WINDOWEVENT_FOCUS_GAINED);
  probe.heard.clear();
  push(SDL_WINDOWEVENT_FOCUS_LOST);
  push(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(probe.heard, (std::vector<std::string>{"focus lost", "paused", "focus", "resumed"}));
}

}  // namespace
