// The ads in the desktop window under a display: an interstitial's card and a banner drawn over a
// small game-like scene (a track, two runners, the body-state buttons at the bottom), read back as
// pixels, and a real click through the window's backend reaching the ad and not the game. Each
// picture is also written as a PNG under the temporary folder (runner_ad_screenshots/) to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/camera/camera.h"
#include "platform/core/material.h"
#include "platform/core/transform.h"
#include "platform/device/platform_backend.h"
#include "platform/device/render_settings.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/text.h"
#include "platform/window/font_set.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/png_file.h"
#include "platform/window/sdl_backend.h"
#include "platform/window/window_view.h"
#include "tests/platform/window/ad_fixture.h"
#include "tests/support/display_environment.h"

namespace {

using ad_test::MediationSdk;
using engine::AdOverlay;
using engine::Color;
using engine::Rect;
using engine::Rgba8;
using engine::Screenshot;
using engine::Vector2;

constexpr int kWidth = 540, kHeight = 960;

Rgba8 ToRgba8(Color c) {
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {byte(c.r), byte(c.g), byte(c.b), 255};
}

int Distance(Rgba8 a, Rgba8 b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// Pixels in the rectangle (screen pixels, lower-left origin) brighter than `level` on every channel.
int BrightPixels(const Screenshot& shot, const Rect& r, int level = 200) {
  int count = 0;
  for (int y = static_cast<int>(r.yMin()); y < static_cast<int>(r.yMax()); ++y)
    for (int x = static_cast<int>(r.xMin()); x < static_cast<int>(r.xMax()); ++x) {
      const Rgba8 p = shot.pixel(x, shot.height - 1 - y);
      if (p.r > level && p.g > level && p.b > level) ++count;
    }
  return count;
}

class AdScreenshotTest : public ad_test::AdFixture {
 protected:
  void SetUp() override {
    RUNNER_SKIP_WITHOUT_DISPLAY();
    std::string error;
    window_ = engine::SdlWindow::Open({.title = "ad overlay test", .width = kWidth, .height = kHeight, .hidden = true}, error);
    ASSERT_TRUE(window_) << error;
    fonts_ = engine::FontSet::Open(engine::FontSet::kDefaultRegularFont, engine::FontSet::kDefaultBoldFont, error);
    ASSERT_TRUE(fonts_) << error;
    renderer_ = engine::GlRenderer::Create(*fonts_, error);
    ASSERT_TRUE(renderer_) << error;
    sdl_ = engine::SdlBackend(*window_, backend().Backend());
    engine::InstallPlatformBackend(sdl_);
    input();  // the UI's input module, after the backend's
    std::vector<engine::PlatformEvent> ignored;  // what the window system said about the new window
    sdl_.poll(ignored);
    view_ = std::make_unique<engine::WindowView>(*window_, *renderer_);
    BuildScene();
    StartSdk();
  }
  void TearDown() override {
    if (auto* module = world().FindModule<engine::WindowRenderModule>()) module->SetView(nullptr);
    engine::RenderSettings::SetSkybox(nullptr);
    engine::ResetPlatformForTesting();
  }

  // The track seen from behind the player's runner, the opponent beside it, and the game's UI:
  // the level text at the top and the three body-state buttons at the bottom (screen pixels).
  void BuildScene() {
    auto sky = std::make_shared<engine::Material>("Sky");
    sky->SetColor({1, 0.71f, 0.5f, 1});
    engine::RenderSettings::SetSkybox(sky);
    auto& camera = world().CreateGameObject("Camera");
    camera.SetTag(engine::Camera::kMainCameraTag);
    camera.AddComponent<engine::Camera>();
    camera.transform().SetPosition({0, 4, -5});
    camera.transform().SetRotation(engine::Quaternion::Euler(22, 0, 0));
    auto shape = [this](const char* name, engine::PrimitiveShape s, engine::Vector3 at, engine::Vector3 size, Color c) {
      auto& object = world().CreateGameObject(name);
      object.transform().SetPosition(at);
      auto& r = object.AddComponent<engine::MeshRenderer>();
      r.SetShape(s);
      r.SetSize(size);
      r.material().SetColor(c);
    };
    shape("Track", engine::PrimitiveShape::Box, {0, -0.25f, 25}, {6, 0.5f, 60}, {0.8f, 0.81f, 0.84f, 1});
    shape("Band", engine::PrimitiveShape::Box, {0, 0.01f, 14}, {6, 0.02f, 3}, {0.2f, 0.72f, 1, 1});
    shape("Wall left", engine::PrimitiveShape::Box, {-2.2f, 1.5f, 14}, {1.2f, 3, 3}, {0.62f, 0.33f, 0.27f, 1});
    shape("Wall right", engine::PrimitiveShape::Box, {2.2f, 1.5f, 14}, {1.2f, 3, 3}, {0.62f, 0.33f, 0.27f, 1});
    shape("Player", engine::PrimitiveShape::Capsule, {-0.9f, 1, 3}, {0.8f, 2, 0.8f}, {0.95f, 0.3f, 0.62f, 1});
    shape("Opponent", engine::PrimitiveShape::Capsule, {1.2f, 1, 3.5f}, {0.8f, 2, 0.8f}, {0.36f, 0.4f, 0.5f, 1});

    engine::Canvas& canvas = MakeCanvas();
    auto& level = MakeRect(canvas.transform(), "Level", {95, 870}, {350, 55}).gameObject().AddComponent<engine::Text>();
    level.SetText("LEVEL 1");
    level.SetFontSize(32);
    level.SetAlignment(engine::TextAnchor::MiddleCenter);
    const struct {
      const char* name;
      float x;
      Color color;
      const char* sprite;
    } buttons[] = {{"SKINNY", 25, {0.2f, 0.72f, 1, 1}, "ButtonSelected"},
                   {"FIT", 195, {0.3f, 0.85f, 0.35f, 1}, "Button"},
                   {"FAT", 365, {1, 0.55f, 0.12f, 1}, "Button"}};
    for (const auto& b : buttons) {
      engine::Image& image = MakeImage(canvas.transform(), b.name, {b.x, 50}, {150, 150});
      image.SetColor(b.color);
      image.SetSprite(b.sprite);
      image.gameObject().AddComponent<engine::Button>().AddListener([this] { ++gameClicks_; });
      auto& label = MakeRect(image.transform(), "Label", {0, 8}, {150, 40}).gameObject().AddComponent<engine::Text>();
      label.SetText(b.name);
      label.SetFontSize(24);
      label.SetAlignment(engine::TextAnchor::MiddleCenter);
      label.SetRaycastTarget(false);
    }
  }

  // The view set on the world's render module, as the game sets it, and a frame drawn.
  Screenshot Present() {
    world().Module<engine::WindowRenderModule>().SetView(view_.get());
    RunFrames(1);
    Screenshot shot;
    EXPECT_TRUE(view_->Capture(shot));
    EXPECT_EQ(shot.width, kWidth);
    EXPECT_EQ(shot.height, kHeight);
    return shot;
  }

  // Screen pixels, lower-left origin.
  static Rgba8 At(const Screenshot& shot, Vector2 p) {
    return shot.pixel(static_cast<int>(p.x), shot.height - 1 - static_cast<int>(p.y));
  }

  static void Save(const Screenshot& shot, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "runner_ad_screenshots";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string error;
    EXPECT_TRUE(engine::WritePng(shot, (folder / name).string(), error)) << error;
  }

  void Click(Vector2 screenPoint) {
    engine::PushClick(*window_, screenPoint);
    RunFrames(3);  // the routing, the SDK's answer, the ad's end
  }

  std::unique_ptr<engine::SdlWindow> window_;
  std::unique_ptr<engine::FontSet> fonts_;
  std::unique_ptr<engine::GlRenderer> renderer_;
  engine::PlatformBackend sdl_;
  std::unique_ptr<engine::WindowView> view_;
  int gameClicks_ = 0;
};

TEST_F(AdScreenshotTest, TheInterstitialIsACardOverTheWholeGameAndItsCloseButtonClosesIt) {
  ShowInterstitial();
  RunSeconds(1);
  // Counting down: no button yet where it comes.
  const Screenshot counting = Present();
  world().Module<engine::WindowRenderModule>().SetView(nullptr);
  Save(counting, "ad_interstitial_counting.png");
  EXPECT_LE(Distance(At(counting, {446, 910}), ToRgba8(AdOverlay::kCardColor)), 3);
  RunSeconds(4.1);
  const engine::AdOverlayLayout layout = AdOverlay::Layout(MediationSdk::Display(), kWidth, kHeight);
  ASSERT_TRUE(layout.closeButton && layout.badge && layout.panel);
  const Screenshot shot = Present();
  Save(shot, "ad_interstitial.png");

  const Rgba8 card = ToRgba8(AdOverlay::kCardColor);
  // The card hides the game: the sky, the runners and the buttons are under it.
  for (const Vector2 p : {Vector2{10, 480}, Vector2{100, 120}, Vector2{270, 150}, Vector2{530, 700}, Vector2{270, 20}})
    EXPECT_LE(Distance(At(shot, p), card), 3) << p.x << ", " << p.y;
  const Rect& button = *layout.closeButton;
  EXPECT_LE(Distance(At(shot, {button.x + 10, button.center().y}), ToRgba8(AdOverlay::kButtonColor)), 3);
  EXPECT_LE(Distance(At(shot, {button.xMax() - 10, button.center().y}), ToRgba8(AdOverlay::kButtonColor)), 3);
  const Rect& badge = *layout.badge;
  EXPECT_LE(Distance(At(shot, {badge.x + 18, badge.center().y}), ToRgba8(AdOverlay::kBadgeColor)), 3);
  const Rect& panel = *layout.panel;
  EXPECT_LE(Distance(At(shot, {panel.x + 10, panel.center().y}), ToRgba8(AdOverlay::kPanelColor)), 3);
  // The network's name is written on the panel above its middle, the label on the button.
  EXPECT_GT(BrightPixels(shot, {panel.x, panel.center().y, panel.width, 120}), 300);
  EXPECT_LT(BrightPixels(shot, {button.center().x - 40, button.y + 8, 80, button.height - 16}, 60) ,
            static_cast<int>(0.9f * 80 * (button.height - 16))) << "the button's label is dark ink on white";

  Click(button.center());
  EXPECT_FALSE(MediationSdk::Display().fullscreen.has_value());
  EXPECT_EQ(HeardCount("InterstitialDismissed"), 1);
  EXPECT_EQ(gameClicks_, 0);
  // The game is seen again.
  Screenshot after;
  ASSERT_TRUE(view_->Capture(after));
  EXPECT_GT(Distance(At(after, {10, 480}), card), 40);
}

TEST_F(AdScreenshotTest, TheBannerIsAStripAtTheBottomCentreThatTakesItsOwnClicks) {
  ShowBanner();
  const engine::AdOverlayLayout layout = AdOverlay::Layout(MediationSdk::Display(), kWidth, kHeight);
  ASSERT_TRUE(layout.banner.has_value());
  const Rect strip = *layout.banner;
  // A phone banner on a phone-shaped window: most of its width, centred, on the bottom edge.
  EXPECT_NEAR(strip.center().x, kWidth / 2.0f, 0.5f);
  EXPECT_EQ(strip.y, 0);
  EXPECT_GT(strip.width, 0.8f * kWidth);
  EXPECT_LT(strip.width, kWidth);
  const Screenshot shot = Present();
  Save(shot, "ad_banner.png");

  const Rgba8 navy = ToRgba8(AdOverlay::kBannerColor);
  EXPECT_LE(Distance(At(shot, {strip.x + 4, 10}), navy), 3);
  EXPECT_LE(Distance(At(shot, {strip.xMax() - 4, strip.center().y}), navy), 3);
  EXPECT_LE(Distance(At(shot, {strip.x + strip.height * 0.5f, strip.center().y}), ToRgba8(AdOverlay::kBadgeColor)), 3)
      << "the yellow Ad tag at the strip's left";
  EXPECT_GT(BrightPixels(shot, {strip.center().x - 80, strip.y + 10, 160, strip.height - 20}), 100)
      << "the network's name in the middle";
  // Beside and above the strip the game shows as before: the sky, and the buttons' upper part.
  EXPECT_GT(Distance(At(shot, {strip.x - 10, 10}), navy), 40);
  EXPECT_LE(Distance(At(shot, {270, 190}), ToRgba8({0.3f, 0.85f, 0.35f, 1})), 3) << "the Fit button above the strip";

  // A click where the strip covers the Fit button's lower edge is the banner's.
  Click({270, 60});
  EXPECT_EQ(HeardCount("BannerClicked"), 1);
  EXPECT_EQ(gameClicks_, 0);
  Click({270, 150});
  EXPECT_EQ(gameClicks_, 1);
  EXPECT_EQ(HeardCount("BannerClicked"), 1);
}

}  // namespace
