// The game's scenes as the runner makes them from the shipped data: the loading panel first, the
// first level once the tracking client is ready (offline here, from its stored settings), the
// banner from the start and an interstitial once the first session's cooldown has passed, with a
// line for each; without the ads' settings no ads, and the game still starts.

#include "apps/runner/game_scenes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "apps/runner/game_ads.h"
#include "apps/runner/game_session.h"
#include "apps/runner/headless_game.h"
#include "apps/runner/scoped_templates.h"
#include "foundation/internet_connection_controller.h"
#include "game/flow/game_content_types.h"
#include "game/flow/in_game_controller.h"
#include "navigation/nav.h"
#include "navigation/panel_manager.h"
#include "platform/core/app_load.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "tests/apps/runner/settings_fixture.h"

namespace {

// Keeps every focus change in the order it arrived, so a test can compare the whole sequence:
// {false} while an ad covers the game, {false, true} once it is gone. A repeated or missing change
// fails the comparison too.
class FocusWatcher final : public engine::Component {
 public:
  std::vector<bool> focus;
  void OnApplicationFocus(bool focused) override { focus.push_back(focused); }
};

class GameScenesTest : public RunnerSettingsFixture {
 protected:
  // The game counts as online here. The tracking client still ends up offline, because its own
  // address, set in Build, does not answer.
  GameScenesTest() {
    backend().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    TovanUtils::InternetConnectionController::SetHasConnection(true);
  }

  // Runs the app's load step before the scenes are built. Call it after making the test's
  // ScopedTemplates, because the build reads whichever data folder is in force at that moment. On
  // false, `error` holds the reason.
  bool Build(std::string& error) {
    engine::AppLoad::Run();
    const runner::GameSceneSettings settings{7, "secret", "http://127.0.0.1:1/tracker", ShippedLevelList()};
    return runner::BuildGameScenes(world(), settings, say_, error);
  }
  [[nodiscard]] bool Said(const std::string& part) const {
    for (const std::string& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  [[nodiscard]] std::string All() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }
  // Without a panel manager the answer is false, so a test that runs before or without the scenes
  // fails its expectation instead of dereferencing null.
  static bool PanelIs(const char* contentType) {
    TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel();
    return panels != nullptr && panels->CompareActiveContentType(contentType);
  }

  std::vector<std::string> lines_;
  // Captures the fixture, so whatever holds a copy must not outlive it. The GameAds made in a test
  // body is a local and goes first.
  std::function<void(const std::string&)> say_ = [this](const std::string& line) { lines_.push_back(line); };
  engine::LogCapture log_;
};

TEST_F(GameScenesTest, TheLoadingPanelComesFirstAndTheFirstLevelOnceTheClientIsReady) {
  const runner::ScopedTemplates templates(runner::TemplateFolderOf(ShippedSettingsPath()));
  std::string error;
  ASSERT_TRUE(Build(error)) << error;
  EXPECT_TRUE(PanelIs(GameContentTypes::LoadingPanel));
  EXPECT_EQ(InGameController::Instance()->CurrentLevel(), nullptr);
  int started = 0;
  // Connected before any frame has run, so the start can't be missed. `started` is declared first
  // because the listener holds a reference to it and has to be gone before it is.
  engine::ScopedSubscription listen = InGameController::GameStarted.Connect([&] { ++started; });
  // Offline: the handshake fails and the client starts from its stored settings; then the cover
  // fades in, the level is built and the in-game panel replaces the loading one.
  RunSeconds(3);
  ASSERT_EQ(started, 1) << testing::PrintToString(log_.Messages());
  ASSERT_NE(InGameController::Instance()->CurrentLevel(), nullptr);
  EXPECT_EQ(InGameController::Instance()->CurrentLevel()->gameObject().name(), "Level " + ShippedLevelList().front());
  EXPECT_TRUE(PanelIs(GameContentTypes::InGamePanel));
}

TEST_F(GameScenesTest, TheBannerShowsFromTheStartAndAnInterstitialOnceTheFirstSessionsCooldownHasPassed) {
  const runner::ScopedTemplates templates(runner::TemplateFolderOf(ShippedSettingsPath()));
  std::string error;
  ASSERT_TRUE(Build(error)) << error;
  // In the world before any ad can open, so it sees the focus go as well as come back.
  auto& watcher = world().CreateGameObject("Watcher").AddComponent<FocusWatcher>();
  runner::GameAds ads(say_);
  ASSERT_TRUE(ads.Available()) << All();
  RunSeconds(10);  // the SDK starts, the banner and the interstitial load
  EXPECT_TRUE(mediation::MediationSdk::Display().banner.visible) << testing::PrintToString(log_.Messages());
  EXPECT_TRUE(Said("ads: impression of Banner from ")) << All();

  // The first session holds interstitials back for 120 s.
  TovanAd::TovAdController* policy = TovanAd::TovAdController::Instance();
  ASSERT_NE(policy, nullptr);
  // Only 10 s of the 120 s have passed, so the request is turned down, and the refusal must not
  // put an ad on screen.
  EXPECT_EQ(policy->StartInterstitial(), TovanAd::StartInterstitialResult::OnCooldown);
  // 10 s + 115 s = 125 s, just past the 120 s of the first session.
  RunSeconds(115);
  ASSERT_EQ(policy->StartInterstitial(), TovanAd::StartInterstitialResult::AdStarted) << All();
  // AdStarted only says that the request was taken; the ad needs some frames before it is on
  // screen.
  RunSeconds(1);
  ASSERT_TRUE(runner::FullscreenAdShowing());
  EXPECT_TRUE(Said("ads: Interstitial on screen from ")) << All();
  // One loss of focus and no return yet: the ad is still up.
  EXPECT_EQ(watcher.focus, std::vector<bool>{false});
  // Nobody closes the ad here. Within these 30 s it ends by itself, is reported as watched, and
  // gives the focus back.
  RunSeconds(30);
  EXPECT_FALSE(runner::FullscreenAdShowing());
  EXPECT_TRUE(Said("ads: Interstitial ended: Watched")) << All();
  EXPECT_EQ(watcher.focus, (std::vector<bool>{false, true}));
}

TEST_F(GameScenesTest, WithoutTheAdsSettingsThereAreNoAdsAndTheGameStillStarts) {
  // The shipped data without ads.json.
  const std::filesystem::path folder = std::filesystem::path(dataDir()) / "data";
  // A copy in the test's own folder, so that removing a file from it leaves the shipped data as it
  // is for the other tests.
  std::filesystem::copy(runner::TemplateFolderOf(ShippedSettingsPath()), folder,
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove(folder / "ads.json");
  const runner::ScopedTemplates templates(folder.string());
  std::string error;
  ASSERT_TRUE(Build(error)) << error;
  // Checked before any frame runs: the line comes from building the scenes, not from a later
  // attempt to show an ad.
  EXPECT_TRUE(Said("ads: no ads in this run (" + folder.string() + "/ads.json could not be used)")) << All();
  int started = 0;
  engine::ScopedSubscription listen = InGameController::GameStarted.Connect([&] { ++started; });
  // Longer than the 3 s in which the first level starts with the ads in place, so a missing file
  // may not hold the game up.
  RunSeconds(5);
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(mediation::MediationSdk::Display().banner.visible);
  EXPECT_GT(log_.CountContaining("ads.json"), 0u);
}

TEST_F(GameScenesTest, AUiSceneWithoutTheGamesComponentsIsRefusedWithALineNamingIt) {
  const std::filesystem::path folder = std::filesystem::path(dataDir()) / "data";
  std::filesystem::copy(runner::TemplateFolderOf(ShippedSettingsPath()), folder,
                        std::filesystem::copy_options::recursive);
  // The file stays valid JSON with a root object, so the refusal is about the absent component and
  // not about reading the file. The temporary stream closes at the end of this statement, which
  // puts the text on disk before Build reads it.
  std::ofstream(folder / "Scenes" / "UI.json") << R"({"format": 1, "root": {"name": "Empty"}})";
  const runner::ScopedTemplates templates(folder.string());
  std::string error;
  EXPECT_FALSE(Build(error));
  EXPECT_NE(error.find("UI.json: the UI scene needs a GameController"), std::string::npos) << error;
}

}  // namespace
