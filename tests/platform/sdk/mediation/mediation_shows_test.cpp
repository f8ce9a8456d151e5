// Full-screen shows: focus, count-down, the close and skip buttons, rewards, impressions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/sdk/mediation/mediation_fixture.h"

namespace mediation_test {
namespace {

using mediation::Format;
using nlohmann::json;

// Adds the common first half of a show test: an ad loaded, its show asked for, and an empty heard
// list. The show itself begins in the next frame, so callers run a frame before they look at the
// screen.
class MediationShows : public MediationFixture {
 protected:
  // Loads the format's ad and starts its show; what the load said is not kept.
  void ShowLoaded(Format format) {
    if (format == Format::Interstitial) RequestInterstitial();
    if (format == Format::RewardedVideo) RequestRewarded();
    // The ad has to be ready before the show is asked for, and this wait covers the load time of
    // the base settings.
    RunSeconds(1.05);
    heard_.clear();
    if (format == Format::Interstitial) MediationSdk::ShowInterstitialAd(kInterstitial);
    if (format == Format::RewardedVideo) MediationSdk::ShowRewardedVideo(kRewarded);
  }
};

// Both endings go through the same five-second count-down and must give the same callbacks in the
// same order; they differ just in what ends the wait after it.
TEST_F(MediationShows, AnInterstitialTakesTheFocusForItsLengthAndClosesByButtonOrByItself) {
  for (const bool pressClose : {true, false}) {
    SCOPED_TRACE(pressClose ? "closed by the player" : "closed by itself");
    MediationSdk::ResetForTesting();
    json settings = BaseSettings();
    // When the count-down ends, the close button stays for up to 3 seconds before the ad closes by
    // itself. That makes 5 + 3 = 8 seconds for an ad nobody closes.
    settings["formats"]["interstitial"]["closeWaitSeconds"] = 3;
    Start(settings);
    SetTimeScale(0);  // shows run on real time
    ShowLoaded(Format::Interstitial);
    EXPECT_FALSE(MediationSdk::Display().fullscreen);  // the show starts in the next frame
    RunFrames(1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Focus false", "InterstitialShown inter-1", "ImpressionTracked inter-1 Alpha"}));
    auto card = MediationSdk::Display().fullscreen;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->format, Format::Interstitial);
    EXPECT_EQ(card->adUnitId, kInterstitial);
    EXPECT_EQ(card->networkName, "Alpha");
    // The frame that opens the show takes nothing off its length, so the full 5 seconds are still
    // left.
    EXPECT_NEAR(card->secondsLeft, 5.0, 1e-9);
    EXPECT_FALSE(card->canClose);
    // With no button on screen a close is refused and the show goes on.
    EXPECT_FALSE(MediationSdk::CloseAd());

    RunSeconds(4.9);
    EXPECT_NEAR(MediationSdk::Display().fullscreen->secondsLeft, 0.1, 0.02);
    EXPECT_FALSE(MediationSdk::Display().fullscreen->canClose);
    // Now 4.9 + 0.15 = 5.05 seconds have run. The time left is held at exactly 0 and doesn't turn
    // negative.
    RunSeconds(0.15);
    card = MediationSdk::Display().fullscreen;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->secondsLeft, 0);
    EXPECT_TRUE(card->canClose);
    EXPECT_FALSE(card->isSkip);
    EXPECT_EQ(heard_.size(), 3u);  // the button waits for the player

    if (pressClose) {
      EXPECT_TRUE(MediationSdk::CloseAd());
      // No frame has run since the first press, so the close must take effect at once for this one
      // to be refused.
      EXPECT_FALSE(MediationSdk::CloseAd());  // one close
      RunFrames(1);
    } else {
      // 5.05 + 2.9 = 7.95 seconds, just short of the 8 at which the ad closes by itself; the next
      // 0.15 go past it.
      RunSeconds(2.9);
      EXPECT_EQ(heard_.size(), 3u);
      RunSeconds(0.15);
    }
    // The focus is back before the game hears of the dismissal, so a dismissal handler already
    // runs with the focus regained.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Focus false", "InterstitialShown inter-1",
                                                 "ImpressionTracked inter-1 Alpha", "Focus true",
                                                 "InterstitialDismissed inter-1"}));
    EXPECT_FALSE(MediationSdk::Display().fullscreen);
    EXPECT_FALSE(MediationSdk::IsAdReady(kInterstitial));
  }
}

TEST_F(MediationShows, WithPausesAppTheShowAlsoPausesTheApp) {
  json settings = BaseSettings();
  settings["pausesApp"] = true;
  Start(settings);
  ShowLoaded(Format::Interstitial);
  RunSeconds(5.2);
  // Pause sits inside the focus change: focus goes first and returns last, with the pause lifted
  // in between.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Focus false", "Pause true", "InterstitialShown inter-1",
                                               "ImpressionTracked inter-1 Alpha", "Pause false", "Focus true",
                                               "InterstitialDismissed inter-1"}));
}

TEST_F(MediationShows, ARewardedVideoRewardsOnlyWhenWatchedToItsEnd) {
  struct Case {
    const char* name;
    json network;        // over the base rewarded network
    double closeAt;      // seconds into the show to press the button; < 0: never
    // Looked at just when closeAt is 0 or more; for a video left alone the value has no effect.
    bool closeAccepted;  // the button was on screen then
    bool skip;           // it was a skip button
    bool rewarded;
  };
  // The presses at 1.5 and 2.5 seconds lie on either side of the base skip delay. A refused press
  // changes nothing: the video plays on and still pays its reward, while an accepted skip loses
  // it.
  const Case cases[] = {
      {"watched to the end", json::object(), -1, false, false, true},
      {"network grants no reward", {{"grantsReward", false}}, -1, false, false, false},
      {"skipped after the skip delay", json::object(), 2.5, true, true, false},
      {"too early to skip", json::object(), 1.5, false, false, true},
      {"not skippable", {{"skippableAfterSeconds", nullptr}}, 4.5, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediationSdk::ResetForTesting();
    json settings = BaseSettings();
    // update replaces the named keys and keeps the rest of the base network. A null is stored as a
    // null, so it reaches the parser and switches skipping off.
    settings["formats"]["rewardedVideo"]["networks"][0].update(c.network);
    Start(settings);
    ShowLoaded(Format::RewardedVideo);
    RunFrames(1);
    ASSERT_TRUE(HeardOnce("RewardedVideoShown reward-1"));
    if (c.closeAt >= 0) {
      RunSeconds(c.closeAt);
      const auto card = MediationSdk::Display().fullscreen;
      ASSERT_TRUE(card);
      EXPECT_EQ(card->canClose, c.closeAccepted);
      EXPECT_EQ(card->isSkip, c.skip);
      EXPECT_EQ(MediationSdk::CloseAd(), c.closeAccepted);
    }
    // Long enough by itself to outlast a video nobody touched, so every case has closed by now.
    RunSeconds(6);
    const std::vector<std::string> heard = Heard();
    const bool rewarded = HeardOnce("RewardedVideoReceivedReward reward-1 Coins 2");
    EXPECT_EQ(rewarded, c.rewarded);
    // An assert, because the lines below index from the end of the list and need these callbacks
    // to be there.
    ASSERT_TRUE(HeardOnce("RewardedVideoClosed reward-1"));
    EXPECT_EQ(heard.back(), "RewardedVideoClosed reward-1");
    EXPECT_EQ(heard[heard.size() - 2], "Focus true");
    if (rewarded) {
      // The order at the end is reward, focus, closed: a game that acts on the closed callback
      // already knows whether the reward came.
      EXPECT_EQ(heard[heard.size() - 3], "RewardedVideoReceivedReward reward-1 Coins 2");
    }
    EXPECT_FALSE(MediationSdk::Display().fullscreen);
  }
}

TEST_F(MediationShows, OnlyOneFullscreenAdIsOnScreenAtATime) {
  Start();
  // Requested before ShowLoaded so that its one wait loads both ads.
  RequestRewarded();
  ShowLoaded(Format::Interstitial);
  // Asked for in the same frame as the interstitial's show, before that is on screen. The first
  // show asked for wins.
  MediationSdk::ShowRewardedVideo(kRewarded);
  RunFrames(1);
  EXPECT_TRUE(HeardOnce("RewardedVideoFailedToPlay reward-1 Another ad is already on screen"));
  EXPECT_TRUE(MediationSdk::IsAdReady(kRewarded));  // refused shows leave the ad ready
  EXPECT_EQ(MediationSdk::Display().fullscreen->format, Format::Interstitial);
}

TEST_F(MediationShows, AShowThatNeverAnswersChangesNothingOnScreen) {
  json settings = BaseSettings();
  settings["formats"]["interstitial"]["networks"][0]["neverAnswersShows"] = true;
  Start(settings);
  ShowLoaded(Format::Interstitial);
  RunSeconds(3600);
  EXPECT_TRUE(heard_.empty());  // no callback, no focus change
  EXPECT_FALSE(MediationSdk::Display().fullscreen);
  // The ad is used up although it never appeared; the request below shows that a new one can still
  // be loaded for the unit.
  EXPECT_FALSE(MediationSdk::IsAdReady(kInterstitial));
  RequestInterstitial();
  RunSeconds(1.05);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"InterstitialLoaded inter-1"}));
}

TEST_F(MediationShows, ClicksReachTheAdOnScreen) {
  Start();
  EXPECT_FALSE(MediationSdk::ClickAd());
  ShowLoaded(Format::RewardedVideo);
  RunFrames(1);
  EXPECT_TRUE(MediationSdk::ClickAd());
  // Two clicks within one frame stay two callbacks and aren't merged.
  EXPECT_TRUE(MediationSdk::ClickAd());
  RunFrames(1);
  const std::vector<std::string> heard = Heard();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "RewardedVideoClicked reward-1"), 2);
}

TEST_F(MediationShows, ImpressionsCarryRevenueWhenTheNetworkDisclosesIt) {
  struct Case {
    const char* name;
    json network;
    std::optional<double> revenue;
    bool hasJson;
    const char* networkName;
  };
  const Case cases[] = {
      {"with revenue", {{"revenuePerImpression", 0.012}}, 0.012, true, "Alpha"},
      {"without revenue", json::object(), std::nullopt, true, "Alpha"},
      {"without a JSON text", {{"impressionJson", false}}, std::nullopt, false, "Alpha"},
      {"no network name or group", {{"reportedName", ""}, {"adGroupType", ""}}, std::nullopt, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediationSdk::ResetForTesting();
    // The list belongs to the fixture, not the SDK, so the reset above doesn't stand in for
    // clearing it. With an impression left over, the size check below would see 2.
    impressions_.clear();
    json settings = BaseSettings();
    settings["formats"]["rewardedVideo"]["networks"][0].update(c.network);
    Start(settings);
    ShowLoaded(Format::RewardedVideo);
    RunFrames(1);
    ASSERT_EQ(impressions_.size(), 1u);
    const mediation::ImpressionData& data = LastImpression();
    EXPECT_EQ(data.adUnitId, kRewarded);
    EXPECT_EQ(data.adUnitName, "Test Rewarded");
    EXPECT_EQ(data.adUnitFormat, "Rewarded Video");
    EXPECT_EQ(data.networkName, c.networkName);
    EXPECT_EQ(data.publisherRevenue, c.revenue);
    // Precision follows from the revenue: "estimated" with a number, "undisclosed" without one.
    EXPECT_EQ(data.precision, c.revenue ? "estimated" : "undisclosed");
    ASSERT_EQ(data.jsonRepresentation.has_value(), c.hasJson);
    // Nothing is left to compare, and the optional must not be dereferenced while empty.
    if (!c.hasJson) continue;
    // The object is const, so operator[] can't add a missing key and needs each one to exist.
    // Unknown revenue is therefore written as an explicit null, not left out.
    const json parsed = json::parse(*data.jsonRepresentation);
    EXPECT_EQ(parsed["adunit_id"], kRewarded);
    EXPECT_EQ(parsed["adunit_format"], "Rewarded Video");
    EXPECT_EQ(parsed["network_name"], c.networkName);
    EXPECT_EQ(parsed["adgroup_type"], data.adGroupType);
    EXPECT_EQ(parsed["id"], data.impressionId);
    if (c.revenue)
      EXPECT_EQ(parsed["publisher_revenue"].get<double>(), *c.revenue);
    else
      EXPECT_TRUE(parsed["publisher_revenue"].is_null());
  }
}

TEST_F(MediationShows, SettingsLoadedDuringAShowGiveTheFocusBack) {
  Start();
  ShowLoaded(Format::Interstitial);
  RunFrames(1);
  ASSERT_TRUE(MediationSdk::Display().fullscreen);
  ASSERT_TRUE(MediationSdk::LoadSettingsText(BaseSettings().dump()));
  // Gone as soon as the load returns, before a frame has run.
  EXPECT_FALSE(MediationSdk::Display().fullscreen);
  RunFrames(1);
  RunSeconds(10);
  // The focus comes back but no dismissal is reported. The ten seconds run past the old show's
  // end, so a leftover count-down would have shown itself here.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Focus false", "InterstitialShown inter-1", "ImpressionTracked inter-1 Alpha",
                                               "Focus true"}));
  EXPECT_TRUE(MediationSdk::IsSdkInitialized());
}

}  // namespace
}  // namespace mediation_test
