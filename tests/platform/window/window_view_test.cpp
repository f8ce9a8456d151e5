// WindowView under a display: a world's camera view and UI reach the window at the Screen's size,
// the render module presents every frame, and the Screen's wishes (full screen, a resolution
// asked for while windowed) reach the window once each, without fighting the user's own resizes.

#include "platform/window/window_view.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/camera/camera.h"
#include "platform/core/transform.h"
#include "platform/device/screen.h"
#include "platform/render/mesh_renderer.h"
#include "platform/window/font_set.h"
#include "tests/support/display_environment.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Color;
using engine::Screen;
using engine::Screenshot;

class WindowViewTest : public testing_support::UiFixture {
 protected:
  void SetUp() override {
    RUNNER_SKIP_WITHOUT_DISPLAY();
    std::string error;
    window_ = engine::SdlWindow::Open({.title = "window view test", .width = 540, .height = 960, .hidden = true}, error);
    ASSERT_TRUE(window_) << error;
    fonts_ = engine::FontSet::Open(engine::FontSet::kDefaultRegularFont, engine::FontSet::kDefaultBoldFont, error);
    ASSERT_TRUE(fonts_) << error;
    renderer_ = engine::GlRenderer::Create(*fonts_, error);
    ASSERT_TRUE(renderer_) << error;
    // The game draws at half the window's size, as a lowered quality setting would have it.
    backend().SetDisplay({.width = 270, .height = 480});
    view_ = std::make_unique<engine::WindowView>(*window_, *renderer_);
  }
  void TearDown() override {
    if (auto* module = world().FindModule<engine::WindowRenderModule>()) module->SetView(nullptr);
  }

  engine::WindowView& View() { return *view_; }

  // A red box in front of the main camera, and a green square in the UI's lower-left corner.
  engine::MeshRenderer& BuildScene() {
    auto& camera = world().CreateGameObject("Camera");
    camera.SetTag(engine::Camera::kMainCameraTag);
    camera.AddComponent<engine::Camera>();
    camera.transform().SetPosition({0, 0, -5});
    auto& box = world().CreateGameObject("Box").AddComponent<engine::MeshRenderer>();
    box.material().SetColor(Color::red());
    engine::Canvas& canvas = MakeCanvas();
    MakeImage(canvas.transform(), "Corner", {0, 0}, {40, 40}).SetColor(Color::green());
    return box;
  }

  // SDL applies a window's new size or mode when the window system answers.
  template <class Done>
  static bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      SDL_PumpEvents();
      SDL_Delay(5);
    }
    return true;
  }

  std::unique_ptr<engine::SdlWindow> window_;
  std::unique_ptr<engine::FontSet> fonts_;
  std::unique_ptr<engine::GlRenderer> renderer_;
  std::unique_ptr<engine::WindowView> view_;
};

TEST_F(WindowViewTest, PresentShowsTheCamerasViewAndTheUiAtTheScreensSize) {
  BuildScene();
  Screenshot shot;
  EXPECT_FALSE(View().Capture(shot));
  View().Present(world());
  ASSERT_TRUE(View().Capture(shot));
  ASSERT_EQ(shot.width, 270);
  ASSERT_EQ(shot.height, 480);
  const engine::Rgba8 middle = shot.pixel(135, 240);
  EXPECT_GT(middle.r, 100);
  EXPECT_LT(middle.g, 20);
  EXPECT_EQ(shot.pixel(20, 460), (engine::Rgba8{0, 255, 0, 255}));  // the UI's lower left
  const Color sky = View().scene().clearColor;
  EXPECT_NEAR(shot.pixel(260, 10).b, sky.b * 255, 1.5);
}

TEST_F(WindowViewTest, TheRenderModulePresentsEachFrameOfItsWorld) {
  engine::MeshRenderer& box = BuildScene();
  world().Module<engine::WindowRenderModule>();
  RunFrames(1);
  Screenshot shot;
  EXPECT_FALSE(View().Capture(shot));  // no view yet: nothing drawn

  world().Module<engine::WindowRenderModule>().SetView(&View());
  RunFrames(1);
  ASSERT_TRUE(View().Capture(shot));
  EXPECT_GT(shot.pixel(135, 240).r, 100);

  box.material().SetColor(Color::blue());
  RunFrames(1);
  ASSERT_TRUE(View().Capture(shot));
  EXPECT_GT(shot.pixel(135, 240).b, 100);
  EXPECT_LT(shot.pixel(135, 240).r, 20);
}

TEST_F(WindowViewTest, TheScreenStartingAsAFullScreenPhoneLeavesTheWindowAsItOpened) {
  ASSERT_TRUE(Screen::fullScreen());
  View().Present(world());
  SDL_PumpEvents();
  EXPECT_FALSE(window_->fullScreen());
  EXPECT_EQ(window_->width(), 540);
  EXPECT_EQ(window_->height(), 960);
}

TEST_F(WindowViewTest, AResolutionAskedForWhileWindowedResizesTheWindowOnce) {
  Screen::SetResolution(300, 400, false);
  View().Present(world());
  ASSERT_TRUE(WaitFor([&] { return window_->width() == 300 && window_->height() == 400; }))
      << window_->width() << " x " << window_->height();
  Screenshot shot;
  ASSERT_TRUE(View().Capture(shot));
  EXPECT_EQ(shot.width, 300);

  // The user makes the window larger: the wish was met once and is not forced again.
  window_->SetSize(500, 600);
  ASSERT_TRUE(WaitFor([&] { return window_->width() == 500; }));
  View().Present(world());
  View().Present(world());
  SDL_PumpEvents();
  EXPECT_EQ(window_->width(), 500);
  EXPECT_EQ(window_->height(), 600);

  // A resolution asked for full screen draws at that size and does not resize the window.
  Screen::SetResolution(200, 300, true);
  View().Present(world());
  ASSERT_TRUE(View().Capture(shot));
  EXPECT_EQ(shot.width, 200);
  EXPECT_EQ(shot.height, 300);
}

TEST_F(WindowViewTest, AChangeOfTheScreensFullScreenWishSwitchesTheWindow) {
  Screen::SetResolution(270, 480, false);
  View().Present(world());
  EXPECT_FALSE(window_->fullScreen());
  Screen::SetResolution(270, 480, true);
  View().Present(world());
  EXPECT_TRUE(WaitFor([&] { return window_->fullScreen(); }));
  Screen::SetResolution(270, 480, false);
  View().Present(world());
  EXPECT_TRUE(WaitFor([&] { return !window_->fullScreen(); }));
}

}  // namespace
