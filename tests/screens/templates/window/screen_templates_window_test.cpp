// The update-required popup and the ads-not-ready overlay drawn in the phone-shaped window over a
// small running scene: the game dimmed behind a light card, the card's title and its button in
// the colour of its kind. The pictures are left in the build's window_pictures folder for a person
// to look at (docs/screenshots holds copies).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ads/tov_ad_controller.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_idfa_controller.h"
#include "platform/camera/camera.h"
#include "platform/core/transform.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "platform/window/font_set.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/png_file.h"
#include "platform/window/window_view.h"
#include "tests/screens/templates/screens_fixture.h"
#include "tests/support/display_environment.h"

namespace {

using engine::Rgba8;
using engine::Screenshot;

std::string PictureFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::current_path() / "window_pictures";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// The window is 540 x 960 and the UI is laid out for 1080 x 1920: half a unit per pixel. The cards
// are 900 x 760 units in the middle of the screen, their button 220 units below the middle.
constexpr int kWidth = 540, kHeight = 960;
constexpr int kCardLeft = 270 - 225, kCardRight = 270 + 225, kCardTop = 480 - 190, kCardBottom = 480 + 190;
constexpr int kButtonY = 480 + 110;
constexpr int kTitleY = 480 - 115;

bool IsCardWhite(Rgba8 p) { return p.r > 235 && p.g > 235 && p.b > 240; }
bool IsDark(Rgba8 p) { return p.r < 80 && p.g < 80 && p.b < 80; }
int Brightness(Rgba8 p) { return p.r + p.g + p.b; }

class ScreenTemplatesWindowTest : public screens_test::ScreensFixture {
 protected:
  void SetUp() override {
    RUNNER_SKIP_WITHOUT_DISPLAY();
    std::string error;
    window_ = engine::SdlWindow::Open({.title = "screen templates", .width = kWidth, .height = kHeight, .hidden = true},
                                      error);
    ASSERT_TRUE(window_) << error;
    fonts_ = engine::FontSet::Open(engine::FontSet::kDefaultRegularFont, engine::FontSet::kDefaultBoldFont, error);
    ASSERT_TRUE(fonts_) << error;
    renderer_ = engine::GlRenderer::Create(*fonts_, error);
    ASSERT_TRUE(renderer_) << error;
    backend().SetDisplay({.width = kWidth, .height = kHeight});
    view_ = std::make_unique<engine::WindowView>(*window_, *renderer_);
    BuildGame();
  }

  // Two lanes of track under a sky, the player's runner on the left, the level text on top: what
  // the dimming has to leave readable behind the card.
  void BuildGame() {
    auto& camera = world().CreateGameObject("Main camera");
    camera.SetTag(engine::Camera::kMainCameraTag);
    camera.AddComponent<engine::Camera>();
    camera.transform().SetPosition({0, 5, -7});
    camera.transform().SetEulerAngles({25, 0, 0});
    const auto box = [this](const char* name, engine::Vector3 at, engine::Vector3 size, engine::Color color) {
      auto& renderer = world().CreateGameObject(name).AddComponent<engine::MeshRenderer>();
      renderer.transform().SetPosition(at);
      renderer.SetSize(size);
      renderer.material().SetColor(color);
    };
    box("Player lane", {-2, -0.5f, 20}, {3, 1, 60}, {0.82f, 0.84f, 0.88f, 1});
    box("Opponent lane", {2, -0.5f, 20}, {3, 1, 60}, {0.82f, 0.84f, 0.88f, 1});
    box("Band", {-2, 0.01f, 8}, {3, 0.02f, 2}, {0.2f, 0.72f, 1, 1});
    box("Runner", {-2, 0.9f, 1}, {0.8f, 1.8f, 0.6f}, {0.95f, 0.3f, 0.62f, 1});
    box("Opponent", {2, 0.9f, 3}, {0.8f, 1.8f, 0.6f}, {0.3f, 0.5f, 0.95f, 1});

    auto& hud = world().CreateGameObject<engine::RectTransform>("Game UI");
    auto& canvas = hud.AddComponent<engine::Canvas>();
    canvas.SetReferenceResolution({1080, 1920});
    auto& levelObject = world().CreateGameObject<engine::RectTransform>("Level text");
    auto& rt = static_cast<engine::RectTransform&>(levelObject.transform());
    rt.SetParent(&hud.transform(), false);
    rt.SetAnchorMin({0.5f, 1});
    rt.SetAnchorMax({0.5f, 1});
    rt.SetSizeDelta({700, 110});
    rt.SetAnchoredPosition({0, -90});
    auto& level = levelObject.AddComponent<engine::Text>();
    level.SetText("LEVEL 1");
    level.SetFontSize(64);
    level.SetColor({1, 1, 1, 1});
    level.SetAlignment(engine::TextAnchor::MiddleCenter);
  }

  Screenshot Shoot(const std::string& file) {
    view_->Present(world());
    Screenshot shot;
    EXPECT_TRUE(view_->Capture(shot));
    std::string error;
    EXPECT_TRUE(engine::WritePng(shot, PictureFolder(file), error)) << error;
    return shot;
  }

  // The card's middle band, its light body around the texts, the dimmed game beside it.
  void ExpectCardOverDimmedGame(const Screenshot& shot, const Screenshot& game) {
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    for (const auto& [x, y] : {std::pair{kCardLeft + 30, kCardTop + 70}, std::pair{kCardRight - 30, kCardBottom - 30},
                              std::pair{kCardLeft + 20, 480}})
      EXPECT_TRUE(IsCardWhite(shot.pixel(x, y))) << x << "," << y;
    // The title is dark ink on the card.
    int ink = 0;
    for (int x = kCardLeft + 40; x < kCardRight - 40; ++x) ink += IsDark(shot.pixel(x, kTitleY)) ? 1 : 0;
    EXPECT_GT(ink, 20) << "the title shows";
    // Outside the card the game is still there, dimmed.
    for (const auto& [x, y] : {std::pair{20, 150}, std::pair{270, 880}, std::pair{520, 40}}) {
      EXPECT_LT(Brightness(shot.pixel(x, y)), Brightness(game.pixel(x, y)) * 0.55) << x << "," << y;
      EXPECT_GT(Brightness(shot.pixel(x, y)), 0) << x << "," << y;
    }
  }

  std::unique_ptr<engine::SdlWindow> window_;
  std::unique_ptr<engine::FontSet> fonts_;
  std::unique_ptr<engine::GlRenderer> renderer_;
  std::unique_ptr<engine::WindowView> view_;
};

TEST_F(ScreenTemplatesWindowTest, TheUpdateRequiredPopupIsALightCardWithAGreenUpdateButton) {
  const Screenshot game = Shoot("game.png");
  TovanGM::TovGmControllerBase::UpdateRequired.Invoke();
  ASSERT_TRUE(RunUntil([this] { return ActivePopup() == "UpdateRequiredPopup"; }, 1));
  RunSeconds(0.5);  // past the opening animation
  const Screenshot shot = Shoot("update_required_popup.png");
  ExpectCardOverDimmedGame(shot, game);
  const Rgba8 button = shot.pixel(270 - 100, kButtonY);
  EXPECT_TRUE(button.g > 180 && button.g > button.r + 40 && button.g > button.b + 40)
      << int(button.r) << "," << int(button.g) << "," << int(button.b);
}

TEST_F(ScreenTemplatesWindowTest, TheAdsNotReadyOverlayIsALightCardWithAnOrangeOkButton) {
  const Screenshot game = Shoot("game.png");
  TovanAd::TovAdController::StartedToWaitForRewardedVideo.Invoke();
  TovanAd::TovAdController::AdFinished.Invoke(TovanAd::AdFormat::RewardedVideo, TovanAd::AdUserResult::NotAvailable);
  ASSERT_TRUE(RunUntil([this] { return ActiveOverlay() == "AdsNotReadyOverlay"; }, 1));
  RunSeconds(0.5);
  const Screenshot shot = Shoot("ads_not_ready_overlay.png");
  ExpectCardOverDimmedGame(shot, game);
  const Rgba8 button = shot.pixel(270 - 100, kButtonY);
  EXPECT_TRUE(button.r > 200 && button.r > button.g + 50 && button.g > button.b + 50)
      << int(button.r) << "," << int(button.g) << "," << int(button.b);
}

TEST_F(ScreenTemplatesWindowTest, TheLoadingAndNoInternetOverlaysShowTheirCardsOverTheDimmedGame) {
  const Screenshot game = Shoot("game.png");
  for (const char* type : {"LoadingOverlay", "NoInternetOverlay"}) {
    SCOPED_TRACE(type);
    ASSERT_NE(overlays().Open(type), nullptr);
    RunSeconds(0.5);
    const Screenshot shot = Shoot(std::string(type) == "LoadingOverlay" ? "loading_overlay.png" : "no_internet_overlay.png");
    EXPECT_TRUE(IsCardWhite(shot.pixel(270, 480 - 100)));
    EXPECT_LT(Brightness(shot.pixel(20, 150)), Brightness(game.pixel(20, 150)) * 0.55);
    overlays().Close();
    ASSERT_TRUE(RunUntil([this] { return ActiveOverlay().empty(); }, 1));
  }
}

TEST_F(ScreenTemplatesWindowTest, TheConsentOverlayDrawsItsHeaderMarkupAsColouredBoldText) {
  TovanGM::TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(false, true);
  ASSERT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
  RunSeconds(0.6);  // opened; the glow is at its faintest
  const Screenshot shot = Shoot("idfa_authorization_overlay.png");
  // "Allow now" in #02CE55 on the header's first line, about 330 units above the middle.
  int green = 0;
  for (int y = 480 - 200; y < 480 - 130; ++y)
    for (int x = 40; x < 500; ++x) {
      const Rgba8 p = shot.pixel(x, y);
      green += (p.r < 60 && p.g > 170 && p.b > 50 && p.b < 130) ? 1 : 0;
    }
  EXPECT_GT(green, 150) << "the markup is drawn, not printed";
  const Rgba8 allow = shot.pixel(270 - 100, 480 + 45);  // 90 units below the middle
  EXPECT_TRUE(allow.g > 180 && allow.g > allow.r + 40) << int(allow.r) << "," << int(allow.g) << "," << int(allow.b);
}

}  // namespace
