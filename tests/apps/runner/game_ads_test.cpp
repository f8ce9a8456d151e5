// The game's ads as the runner makes them from the shipped data: the banner from the start, an
// interstitial after a level once the first session's cooldown has passed, the game losing focus
// while it is on screen; and no ads, with a line, when the settings are missing.

#include "apps/runner/game_ads.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "apps/runner/level_run.h"
#include "apps/runner/scoped_templates.h"
#include "foundation/internet_connection_controller.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "tests/apps/runner/settings_fixture.h"

namespace {

void ResetAds() {
  mediation::MediationSdk::ResetForTesting();
  TovanAd::TovAd::ResetForTesting();
  TovanAd::TovAdController::ResetForTesting();
}

class FocusWatcher final : public engine::Component {
 public:
  std::vector<bool> focus;
  void OnApplicationFocus(bool focused) override { focus.push_back(focused); }
};

class GameAdsTest : public RunnerSettingsFixture {
 protected:
  GameAdsTest() {
    ResetAds();
    TovanUtils::InternetConnectionController::SetHasConnection(true);
  }
  ~GameAdsTest() override { ResetAds(); }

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

  std::vector<std::string> lines_;
  runner::GameAds::Say say_ = [this](const std::string& line) { lines_.push_back(line); };
  engine::LogCapture log_;
};

TEST_F(GameAdsTest, AnInterstitialFollowsALevelOnceTheFirstSessionsCooldownHasPassed) {
  const runner::ScopedTemplates templates(runner::TemplateFolderOf(ShippedSettingsPath()));
  auto& watcher = world().CreateGameObject("Watcher").AddComponent<FocusWatcher>();
  runner::GameAds ads(world(), say_);
  ASSERT_TRUE(ads.Available()) << All();
  RunSeconds(10);  // the SDK starts, the banner and the interstitial load
  EXPECT_TRUE(mediation::MediationSdk::Display().banner.visible);
  EXPECT_TRUE(Said("ads: impression of Banner from ")) << All();

  // The first session holds interstitials back for 120 s.
  EXPECT_FALSE(ads.LevelEnded());
  EXPECT_TRUE(Said("ads: no interstitial after this level: the cooldown has 1")) << All();
  RunSeconds(115);
  ASSERT_TRUE(ads.LevelEnded()) << All();
  EXPECT_TRUE(Said("ads: an interstitial after this level"));
  RunSeconds(1);
  ASSERT_TRUE(runner::GameAds::Showing());
  EXPECT_TRUE(Said("ads: Interstitial on screen from ")) << All();
  EXPECT_EQ(watcher.focus, std::vector<bool>{false});
  RunSeconds(30);
  EXPECT_FALSE(runner::GameAds::Showing());
  EXPECT_TRUE(Said("ads: Interstitial ended: Watched")) << All();
  EXPECT_EQ(watcher.focus, (std::vector<bool>{false, true}));
  // Watched: the regular cooldown of 30 s holds the next one back.
  EXPECT_FALSE(ads.LevelEnded());
}

TEST_F(GameAdsTest, WithoutTheSettingsFileThereAreNoAdsAndTheGameGoesOn) {
  char pattern[] = "/tmp/game-ads-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  {
    const runner::ScopedTemplates templates(pattern);
    runner::GameAds ads(world(), say_);
    EXPECT_FALSE(ads.Available());
    EXPECT_TRUE(Said("ads: no ads in this run (" + std::string(pattern) + "/ads.json could not be used)")) << All();
    EXPECT_FALSE(ads.LevelEnded());
    RunSeconds(5);
    EXPECT_FALSE(mediation::MediationSdk::Display().banner.visible);
    EXPECT_EQ(TovanAd::TovAdController::Instance(), nullptr);
  }
  EXPECT_GT(log_.CountContaining("ads.json"), 0u);
  std::filesystem::remove_all(pattern);
}

}  // namespace
