// The game's panels: the loading and in-game panels, and the game-over panel's claim and retry
// sequences: the count-down, the payment when the first coin lands, and the end of the sequence
// one second after the last coin with the end event, OnCompleted and the interstitial request.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/random.h"
#include "screens/kilo_formatter.h"
#include "screens/loading_panel.h"
#include "tests/screens/panels_fixture.h"

namespace {

using screens_test::PanelsFixture;

// Drives the game-over panel through its claim, rewarded-video and retry paths on a simulated
// clock, and checks what is paid, when, and which callbacks run. The fixture logs button events
// and the completion callback in one list, so a test can compare their order as well as their
// number. A payment test opens the panel with RecordCompletion, clicks a button, then calls
// WatchFlight, which steps frame by frame until the callback has set completedAt. The parameters
// object is shared with the panel, so tests read the score after multiplication or a random draw
// from the same object they passed in.
class GameOverPanelTest : public PanelsFixture {
 protected:
  // The events are static members and both lambdas capture this, so the fixture holds the
  // connections itself rather than dropping the handles.
  GameOverPanelTest() {
    next = GameOverPanel::NextLevelButtonClicked.Connect([this] { calls.push_back("NextLevelButtonClicked"); });
    retry = GameOverPanel::RetryButtonClicked.Connect([this] { calls.push_back("RetryButtonClicked"); });
  }

  // When the first and the last coin landed and when OnCompleted ran, in seconds of real time,
  // with the balance checked on every frame: unchanged before the first coin lands, paid from then.
  struct Flight {
    // -1 means not seen yet. The tests check for values above 0 before they subtract one time from
    // another.
    double firstLanded = -1, lastLanded = -1, completed = -1;
  };
  // Call it after the claim or retry click and before the coins start. It returns early once
  // completedAt is set, so it suits one flight per test; without RecordCompletion it runs the full
  // time and completed stays -1.
  Flight WatchFlight(int balanceBefore, int paid, double seconds = 5) {
    Flight f;
    const double end = Now() + seconds;
    bool wasFlying = false;
    while (Now() < end && f.completed < 0) {
      RunFrames(1);
      // Coins are inactive before the flight as well as after it, so an inactive coin counts as
      // landed only once coin 0 has been seen active.
      if (coin(0).activeSelf()) wasFlying = true;
      if (f.firstLanded < 0 && wasFlying && !coin(0).activeSelf()) f.firstLanded = Now();
      // Relies on coin 7 being active by the frame in which coin 0 is first seen active; a later
      // start would be taken for a landing.
      if (f.lastLanded < 0 && wasFlying && !coin(7).activeSelf()) f.lastLanded = Now();
      // The landing checks come first, so the frame in which coin 0 disappears must already show
      // the paid balance.
      EXPECT_EQ(Balance(), f.firstLanded < 0 ? balanceBefore : balanceBefore + paid) << "at " << Now();
      if (completedAt >= 0) f.completed = completedAt;
    }
    return f;
  }
  std::function<void()> RecordCompletion() {
    return [this] {
      calls.push_back("OnCompleted");
      completedAt = Now();
      // An empty result means that no interstitial had been asked for when the callback ran. Tests
      // that leave ads null get false here.
      interstitialAskedBeforeCompletion = ads != nullptr && !ads->LastStartInterstitialResult().empty();
    };
  }

  TovanAd::TovAdController* ads = nullptr;
  std::vector<std::string> calls;
  double completedAt = -1;
  bool interstitialAskedBeforeCompletion = false;
  engine::ScopedSubscription next, retry;
};

TEST_F(GameOverPanelTest, LoadingAndInGamePanelsShowAndCloseWithoutReportingOpened) {
  int opened = 0;
  std::vector<std::string> closed;
  auto onOpened = panels().Opened.Connect([&](const std::string&) { ++opened; });
  auto onClosed = panels().Closed.Connect([&](const std::string& type) { closed.push_back(type); });
  PlayerData::Instance().SetPlayerLevel(7);

  ASSERT_NE(panels().Open("LoadingPanel"), nullptr);
  EXPECT_TRUE(Find<engine::GameObject>("Panels/LoadingPanel").activeSelf());
  EXPECT_FALSE(Find<LoadingPanel>("Panels/LoadingPanel").IsSuccess);

  panels().ChangePanel("InGamePanel");
  RunFrames(3);
  EXPECT_FALSE(Find<engine::GameObject>("Panels/LoadingPanel").activeSelf());
  EXPECT_TRUE(Find<engine::GameObject>("Panels/InGamePanel").activeSelf());
  EXPECT_EQ(Find<engine::Text>("Panels/InGamePanel/Level text").text(), "LEVEL 7");

  panels().Close();
  EXPECT_FALSE(Find<engine::GameObject>("Panels/InGamePanel").activeSelf());
  EXPECT_EQ(opened, 0);
  // Each panel reports closed twice (its own Close reports too); the manager acts on the first.
  EXPECT_EQ(closed, (std::vector<std::string>{"LoadingPanel", "InGamePanel"}));
}

TEST_F(GameOverPanelTest, AWonLevelShowsTheVictoryLayoutAndTheMultiplierWithUsableButtons) {
  int opened = 0;
  auto onOpened = panels().Opened.Connect([&](const std::string&) { ++opened; });
  GameOverPanel& panel = OpenGameOver(true, 150);
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(panel.gameObject().activeSelf());
  EXPECT_TRUE(Find<engine::GameObject>(std::string(kPanel) + "/Victory").activeSelf());
  EXPECT_FALSE(Find<engine::GameObject>(std::string(kPanel) + "/Defeat").activeSelf());
  EXPECT_TRUE(multiplier().gameObject().activeSelf());
  EXPECT_EQ(scoreText().text(), "150");
  EXPECT_TRUE(claimButton().interactable());
  // The retry button sits under the hidden Defeat layout, so this checks its flag and not that a
  // tap would reach it.
  EXPECT_TRUE(retryButton().interactable());
  // Pointer equality: the panel keeps the very object it was given, not a copy.
  EXPECT_EQ(panel.GameOverParams(), params);
}

TEST_F(GameOverPanelTest, DecliningTheAdPaysTheScoreAtTheFirstCoinAndEndsASecondAfterTheLast) {
  // The ads object is made without going online, which is enough because declining needs no video.
  ads = &MakeAds();
  PlayerData::Instance().SetCurrencyAmount(40);
  OpenGameOver(true, 150, RecordCompletion());
  RunSeconds(1.05);  // no-thanks shows after a second
  ASSERT_TRUE(Click(noThanksButton()));
  EXPECT_FALSE(claimButton().interactable());
  EXPECT_FALSE(multiplier().gameObject().activeSelf());
  EXPECT_EQ(params->Score, 150);
  EXPECT_EQ(scoreText().text(), "150");

  const Flight flight = WatchFlight(40, 150);
  ASSERT_GT(flight.firstLanded, 0);
  ASSERT_GT(flight.lastLanded, flight.firstLanded);
  ASSERT_GT(flight.completed, 0);
  // Landings are noticed only between frames, so the one-second wait may be off by up to a frame
  // and a half.
  EXPECT_NEAR(flight.completed - flight.lastLanded, 1.0, 1.5 * kFrame);
  EXPECT_EQ(scoreText().text(), "0");
  EXPECT_EQ(calls, (std::vector<std::string>{"NextLevelButtonClicked", "OnCompleted"}));
  // Asked for right after OnCompleted; the first session's cooldown holds it back.
  EXPECT_FALSE(interstitialAskedBeforeCompletion);
  EXPECT_EQ(ads->LastStartInterstitialResult(), TovanAd::StartInterstitialResult::OnCooldown);
  // Three more seconds would expose a second payment or callback: the balance must stay at 40 +
  // 150 = 190.
  RunSeconds(3);
  EXPECT_EQ(Balance(), 190);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(GameOverPanelTest, TheCountDownRunsOnRealTimeWithACubicEaseOutWhileTheCoinsWaitForGameTime) {
  PlayerData::Instance().SetCurrencyAmount(0);
  OpenGameOver(true, 150);
  // Claims directly with a multiplier of 1, so no button or ad timing enters the measurement.
  gameOver().OnRegularClaimButtonClicked(1);
  SetTimeScale(0);
  RunSeconds(0.5);
  // 150 × (1 - 0.5)³ left after half of the second; a linear count would show 75.
  EXPECT_NEAR(gameOver().DisplayedScore(), 19, 1);
  RunSeconds(0.55);
  EXPECT_EQ(scoreText().text(), "0");
  RunSeconds(3);
  EXPECT_EQ(Balance(), 0) << "the coins fly on game time";
  SetTimeScale(1);
  RunSeconds(3);
  EXPECT_EQ(Balance(), 150);
}

TEST_F(GameOverPanelTest, AWatchedVideoWithTheArrowOnX3PaysThreeTimesTheScore) {
  ads = &BootAdsOnline();
  PlayerData::Instance().SetCurrencyAmount(10);
  OpenGameOver(true, 150, RecordCompletion());
  RunSeconds(0.3);
  ASSERT_TRUE(Click(claimButton()));
  arrow().SetLocalEulerAngles({0, 0, 0});  // where the arrow froze
  // The multiplier element hides once the video's reward is claimed, so this waits for the end of
  // the video. The area at 0 degrees gives 150 × 3 = 450.
  ASSERT_TRUE(RunUntil([&] { return !multiplier().gameObject().activeSelf(); }, 5));
  EXPECT_EQ(params->Score, 450);
  EXPECT_EQ(scoreText().text(), "450");
  const Flight flight = WatchFlight(10, 450);
  EXPECT_GT(flight.completed, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"NextLevelButtonClicked", "OnCompleted"}));
}

// An arrow a hair past the last area's end pays the nearest area, x5, rather than nothing: the
// player watched the whole video.
TEST_F(GameOverPanelTest, AWatchedVideoWithTheArrowBeyondTheGaugePaysTheNearestArea) {
  BootAdsOnline();
  PlayerData::Instance().SetCurrencyAmount(0);
  OpenGameOver(true, 150);
  ASSERT_TRUE(Click(claimButton()));
  // Set after the click, because a swinging arrow would overwrite the angle. The last area ends at
  // -38, so this lies 0.01 degrees outside and pays 150 × 5 = 750.
  arrow().SetLocalEulerAngles({0, 0, -38.01f});
  ASSERT_TRUE(RunUntil([&] { return !multiplier().gameObject().activeSelf(); }, 5));
  EXPECT_EQ(params->Score, 750);
  EXPECT_TRUE(RunUntil([&] { return Balance() == 750; }, 4));
}

TEST_F(GameOverPanelTest, ALostLevelShowsTheDefeatLayoutAndRetryPaysTheScoreAsItIs) {
  PlayerData::Instance().SetCurrencyAmount(5);
  GameOverPanel& panel = OpenGameOver(false, 120, RecordCompletion());
  EXPECT_TRUE(panel.gameObject().activeSelf());
  EXPECT_FALSE(Find<engine::GameObject>(std::string(kPanel) + "/Victory").activeSelf());
  EXPECT_TRUE(Find<engine::GameObject>(std::string(kPanel) + "/Defeat").activeSelf());
  EXPECT_FALSE(multiplier().gameObject().activeSelf());

  ASSERT_TRUE(Click(retryButton()));
  EXPECT_FALSE(retryButton().interactable());
  EXPECT_FALSE(Click(retryButton())) << "one retry";
  SetTimeScale(0.5);  // the coins and the wait after them run on game time
  const Flight flight = WatchFlight(5, 120, 8);
  EXPECT_GT(flight.completed, 0);
  // At half speed one second of game time takes two real seconds, which is also why the watch gets
  // 8 seconds instead of 5.
  EXPECT_NEAR(flight.completed - flight.lastLanded, 2.0, 1.5 * kFrame);
  EXPECT_EQ(params->Score, 120);
  EXPECT_EQ(calls, (std::vector<std::string>{"RetryButtonClicked", "OnCompleted"}));
}

TEST_F(GameOverPanelTest, AScoreOfMinusOneIsDrawnFrom1000To1990AndShownWithADot) {
  const std::regex shown(R"(1\.\d\d0)");
  std::set<int> drawn;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    // Seeded before the panel opens, since opening it draws the score.
    engine::Random::InitState(seed);
    OpenGameOver(true, GameOverPanelParams::kRandomScore);
    const int score = params->Score;
    EXPECT_GE(score, 1000);
    EXPECT_LE(score, 1990);
    EXPECT_EQ(score % 10, 0);
    EXPECT_TRUE(std::regex_match(scoreText().text(), shown)) << scoreText().text();
    EXPECT_EQ(scoreText().text(), KiloFormatter::KiloFormat(score));
    drawn.insert(score);
    // Closed and given a frame so that the next seed opens the panel anew and draws again.
    panels().Close();
    RunFrames(1);
  }
  // One repeated value would satisfy all the range checks; six seeds must give at least two
  // different scores.
  EXPECT_GT(drawn.size(), 1u);
}

TEST_F(GameOverPanelTest, ParametersOfAnotherTypeLeaveThePanelHiddenAndUntouched) {
  // The content type names this panel but the object is the base type, so the manager selects the
  // panel while the panel finds no game-over parameters.
  panels().ChangePanel(std::make_shared<TovanNavigation::PanelParams>("GameOverPanel"));
  RunFrames(3);
  EXPECT_EQ(panels().ActivePanelView(), &gameOver()) << "the manager still holds it";
  EXPECT_FALSE(gameOver().gameObject().activeSelf());
  EXPECT_EQ(gameOver().GameOverParams(), nullptr);
  EXPECT_FALSE(multiplier().gameObject().activeSelf());
  EXPECT_EQ(scoreText().text(), "0");
  gameOver().OnRegularClaimButtonClicked(2);  // nothing to claim
  // Longer than the count-down and the coin flight need, so a late payment would show.
  RunSeconds(4);
  EXPECT_EQ(Balance(), 0);
}

TEST_F(GameOverPanelTest, PanelParametersCopyWithTheirGameOverFields) {
  int completed = 0;
  const auto original = std::make_shared<GameOverPanelParams>(true, 170, [&] { ++completed; });
  // The copy comes back as a base pointer; the cast succeeds only if the derived type was kept and
  // not sliced to PanelParams.
  const auto copy = std::dynamic_pointer_cast<GameOverPanelParams>(original->CreateShallowCopy());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy->ContentType, "GameOverPanel");
  EXPECT_TRUE(copy->IsSuccess);
  EXPECT_EQ(copy->Score, 170);
  // The callback counts through a reference, so calling it on the copy shows that the copy carries
  // the original's function.
  copy->OnCompleted();
  EXPECT_EQ(completed, 1);
}

}  // namespace
