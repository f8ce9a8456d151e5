#pragma once
// PanelsFixture: the ads fixture (back-end client on scripted HTTP, the mediation stand-in, the
// ads object of the boot scene, offline until a test goes online) with the player's values in a
// fresh statistics store and the panels' test UI scene: the three panel managers' definitions,
// the game-over panel with its multiplier and coins, the coin counter and a no-internet overlay.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "ads/tov_ad_controller.h"
#include "game/flow/game_controller.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "gm/tov_gm.h"
#include "navigation/nav.h"
#include "navigation/navigation_template_types.h"
#include "navigation/overlay_manager.h"
#include "navigation/panel_manager.h"
#include "platform/resources/template.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_input_module.h"
#include "screens/game_over_panel.h"
#include "screens/game_over_panel_params.h"
#include "screens/multiply_element.h"
#include "screens/rewarded_button.h"
#include "screens/screens_template_types.h"
#include "tests/ads/ads_fixture.h"

namespace screens_test {

// Process-wide state the panels touch, as at process start.
inline void ResetPanels() {
  TovanNavigation::Nav::ResetForTesting();
  GameOverPanel::ResetForTesting();
  GameController::InsufficientFundOccured.Clear();
  ZanStats::PlayerStats::ResetForTesting();
  PlayerData::ResetForTesting();
}

// A fresh statistics store and the remote settings store (as the boot scene makes them first),
// with the panels' types registered.
class ScreensBaseFixture : public testing_support::AdsFixture {
 protected:
  ScreensBaseFixture() {
    ResetPanels();
    (void)TovanGM::TovGm::RemoteSettings();
    ZanStats::PlayerStats::Initialize(PlayerData::Stats());
    engine::RegisterPlatformTemplateTypes(registry);
    TovanNavigation::RegisterNavigationTemplateTypes(registry);
    RegisterScreensTemplateTypes(registry);
  }
  ~ScreensBaseFixture() override { ResetPanels(); }

  // The stand-in's settings with the rewarded video's members replaced: short videos by default,
  // so that a watched one ends within two seconds.
  static nlohmann::json WithRewarded(const nlohmann::json& fields) {
    nlohmann::json settings = SdkSettings();
    settings["formats"]["rewardedVideo"]["showSeconds"] = 1;
    for (const auto& [key, value] : fields.items()) settings["formats"]["rewardedVideo"][key] = value;
    return settings;
  }

  // Online with the ads object, once a rewarded video is loaded.
  TovanAd::TovAdController& BootAdsOnline(const nlohmann::json& settings = WithRewarded({})) {
    LoadSdk(settings);
    GoOnline();
    TovanAd::TovAdController& controller = MakeAds();
    EXPECT_TRUE(RunUntil([&] { return controller.IsRewardedVideoReady(); }, 5));
    return controller;
  }

  engine::TemplateRegistry registry;
};

class PanelsFixture : public ScreensBaseFixture {
 protected:
  PanelsFixture() {
    ui = LoadScene();
    RunFrames(1);  // the managers start
  }
  void SetUp() override { ASSERT_NE(ui, nullptr); }

  engine::GameObject* LoadScene() {
    std::ifstream file(std::filesystem::path(__FILE__).parent_path() / "data" / "PanelsTestScene.json");
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    const auto scene = engine::Template::Parse(text.str(), "PanelsTestScene", "PanelsTestScene.json", error, registry);
    if (scene == nullptr) {
      ADD_FAILURE() << "the panels' test scene did not load: " << error;
      return nullptr;
    }
    return engine::Instantiate(*scene);
  }

  TovanNavigation::PanelManager& panels() { return *TovanNavigation::Nav::Panel(); }
  std::string ActiveOverlay() {
    const auto* view = TovanNavigation::Nav::Overlay()->ActiveView.Get();
    return view != nullptr ? view->ContentType : std::string();
  }

  // Changes to the game-over panel as the game flow does, and runs the frames of the change.
  GameOverPanel& OpenGameOver(bool success, int score, std::function<void()> onCompleted = {}) {
    params = std::make_shared<GameOverPanelParams>(success, score, std::move(onCompleted));
    panels().ChangePanel(params);
    RunFrames(3);
    return gameOver();
  }

  template <class T = engine::Transform>
  T& Find(const std::string& path) {
    engine::Transform* t = ui->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    if constexpr (std::is_same_v<T, engine::Transform>) {
      return *t;
    } else if constexpr (std::is_same_v<T, engine::GameObject>) {
      return t->gameObject();
    } else {
      T* c = t->GetComponent<T>();
      EXPECT_NE(c, nullptr) << path;
      return *c;
    }
  }

  static constexpr const char* kPanel = "Panels/GameOverPanel";
  static constexpr const char* kMultiplier = "Panels/GameOverPanel/Multiplier";
  GameOverPanel& gameOver() { return Find<GameOverPanel>(kPanel); }
  MultiplyElement& multiplier() { return Find<MultiplyElement>(kMultiplier); }
  engine::RectTransform& arrow() { return Find<engine::RectTransform>(std::string(kMultiplier) + "/Arrow"); }
  engine::Button& claimButton() { return Find<engine::Button>(std::string(kMultiplier) + "/Claim button"); }
  RewardedButton& rewardedButton() { return Find<RewardedButton>(std::string(kMultiplier) + "/Claim button"); }
  engine::Button& noThanksButton() { return Find<engine::Button>(std::string(kMultiplier) + "/No thanks button"); }
  engine::Button& retryButton() { return Find<engine::Button>(std::string(kPanel) + "/Defeat/Retry button"); }
  engine::Text& scoreText() { return Find<engine::Text>(std::string(kPanel) + "/Score/Amount"); }
  engine::GameObject& coin(int i) { return Find<engine::GameObject>(std::string(kPanel) + "/Coins/Coin " + std::to_string(i)); }
  // The arrow's angle, -180 to 180 degrees.
  float ArrowAngle() { return engine::Mathf::DeltaAngle(0, arrow().localEulerAngles().z); }
  static int Balance() { return PlayerData::Instance().CurrencyAmount(); }

  // Taps the middle of the button through the pointer routing; true when its listeners ran,
  // which fails when it is covered, not interactable or hidden.
  bool Click(engine::Button& button) {
    auto* rt = dynamic_cast<engine::RectTransform*>(&button.transform());
    if (rt == nullptr) return false;
    const auto corners = rt->GetWorldCorners();
    const engine::Vector2 middle{(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
    bool clicked = false;
    const engine::Subscription probe = button.AddListener([&clicked] { clicked = true; });
    auto& input = world().Module<engine::UiInputModule>();
    input.QueuePointerDown(middle, 0);
    input.QueuePointerUp(middle, 0);
    RunFrames(1);
    button.RemoveListener(probe);
    return clicked;
  }

  engine::GameObject* ui = nullptr;
  std::shared_ptr<GameOverPanelParams> params;
};

}  // namespace screens_test
