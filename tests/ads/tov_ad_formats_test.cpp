// Banners and interstitials: showing and hiding across loads, the banner's back-off after
// failures, interstitial starts and re-requests, and how load errors are told apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/tov_ad.h"
#include "tests/ads/ads_fixture.h"

namespace {

using mediation::Format;
using mediation::MediationSdk;
using TovanAd::TovAd;

// Drives the TovAd wrapper directly, without the controller, so no cooldown or ad-free period
// stands between a test and the ad formats.
class TovAdFormatsTest : public testing_support::AdsFixture {
 protected:
  // The flags switch the formats on in the order banner, interstitial, rewarded. No frame has run
  // when this returns, so the SDK is not initialized yet and the test has to run time itself.
  TovAd& Start(const nlohmann::json& settings, bool banner, bool interstitial, bool rewarded) {
    LoadSdk(settings);
    GoOnline();
    TovAd& ad = MakeWrapper();
    Record(ad);
    ad.ToggleAds(banner, interstitial, rewarded);
    return ad;
  }
  // Overrides the given fields of one format and keeps the rest of the standard settings, so
  // With("banner", {{"fillRate", 0}}) makes banners fail and leaves the other formats alone.
  static nlohmann::json With(const char* format, const nlohmann::json& fields) {
    nlohmann::json settings = SdkSettings();
    for (const auto& [key, value] : fields.items()) settings["formats"][format][key] = value;
    return settings;
  }
  // Real times, from the first, at which the SDK received banner requests.
  std::vector<double> bannerRequestTimes;
  // Adds an entry for each request not yet noted, all with the current time. It has to be called
  // at every step of a wait, or the times are later than the requests.
  void NoteBannerRequests() {
    while (bannerRequestTimes.size() < RequestsOf(Format::Banner)) bannerRequestTimes.push_back(Now());
  }
};

TEST_F(TovAdFormatsTest, BannerFailuresBackOffTenToThirtySecondsAndALoadResetsTheCount) {
  TovAd& ad = Start(With("banner", {{"fillRate", 0}, {"loadDelaySeconds", 0.5}}), true, false, false);
  ASSERT_TRUE(RunUntil(
      [&] {
        NoteBannerRequests();
        return bannerRequestTimes.size() == 7;
      },
      200, 0.05));
  // Each failure comes half a second after its request; the next request follows the back-off,
  // then waits up to a second for the queue.
  const double backOff[] = {10, 15, 20, 25, 30, 30};
  // Seven requests give six gaps. The wait grows by 5 seconds with each failure in a row, 10, 15,
  // 20, 25, 30, and then stays at 30.
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("failure " + std::to_string(i + 1));
    // The half second until the failure is taken off, which leaves the back-off plus the wait for
    // the queue. For the third failure that is 20 to about 21 seconds.
    const double gap = bannerRequestTimes[i + 1] - bannerRequestTimes[i] - 0.5;
    EXPECT_GE(gap, backOff[i] - 0.05);
    EXPECT_LE(gap, backOff[i] + 1.1);
  }
  EXPECT_EQ(EventsStartingWith("AdRequestResult(Banner"),
            std::vector<std::string>(6, "AdRequestResult(Banner, NoFill)"));
  EXPECT_EQ(log().CountContaining("[TovAd] [OnBannerFailed]: Banner error: No ads found"), 6u);
  EXPECT_EQ(ad.BannerFailCount(), 6);

  // The seventh request fills; a later failure starts the back-off from ten seconds again.
  MediationSdk::BannerLoaded.Invoke(kBanner, 50);
  // The load was raised by hand while the seventh request was still unanswered. It takes the count
  // from 6 straight to 0, not down by one.
  EXPECT_EQ(ad.BannerFailCount(), 0);
  EXPECT_TRUE(ad.IsBannerReady());
  ASSERT_TRUE(RunUntil([&] { return ad.BannerFailCount() == 1; }, 1));  // the real answer to the seventh
  const double failed = Now();
  ASSERT_TRUE(RunUntil(
      [&] {
        NoteBannerRequests();
        return bannerRequestTimes.size() == 8;
      },
      12, 0.05));
  // Had the load not reset the count, the wait would be 30 seconds here and the eighth request
  // would miss the limit of 12.
  EXPECT_GE(bannerRequestTimes[7] - failed, 10 - 0.05);
  EXPECT_LE(bannerRequestTimes[7] - failed, 11.1);
}

TEST_F(TovAdFormatsTest, TheBannerFollowsTheLastToggleMadeWhileItLoads) {
  struct Case {
    bool show;
    bool visibleAfterLoad;
    std::vector<std::string> visibilityEvents;
  };
  const Case cases[] = {
      // Already on screen when it loads: marked visible, nothing more to say.
      {true, true, {}},
      {false, false, {"BannerVisibilityStateChanged(False)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show ? "shown during the load" : "hidden during the load");
    // Each case needs a clean start: the ads state, the recorded events and the connections to the
    // previous wrapper are all dropped before a new one is made.
    testing_support::ResetAds();
    events.clear();
    subscriptions.clear();
    TovAd& ad = Start(With("banner", {{"loadDelaySeconds", 2}}), true, false, false);
    ASSERT_TRUE(RunUntil([&] { return ad.IsBannerCaching(); }, 1));
    // The opposite is asked for first, so a wrapper that kept the first toggle instead of the last
    // would end up in the wrong state.
    ad.ToggleBannerVisibility(!c.show);
    ad.ToggleBannerVisibility(c.show);
    ASSERT_TRUE(RunUntil([&] { return ad.IsBannerReady(); }, 3));
    EXPECT_EQ(ad.IsBannerVisible, c.visibleAfterLoad);
    EXPECT_EQ(MediationSdk::Display().banner.visible, c.visibleAfterLoad);
    // The toggles made while loading raise nothing themselves. The one event of the hidden case
    // comes when the loaded banner is taken off the screen.
    EXPECT_EQ(EventsStartingWith("BannerVisibilityStateChanged"), c.visibilityEvents);
    engine::Destroy(&ad.gameObject());
    RunFrames(1);
  }
}

TEST_F(TovAdFormatsTest, AStartedBannerStaysOnScreenAcrossItsRefreshes) {
  TovAd& ad = Start(SdkSettings(), true, false, false);
  ASSERT_TRUE(RunUntil([&] { return ad.IsBannerReady(); }, 5));
  ASSERT_FALSE(ad.IsBannerVisible);  // nobody asked for it: hidden as it loaded
  EXPECT_EQ(log().CountContaining("[TovAd] [OnBannerLoaded]: Hide Banner"), 1u);
  // Drops the first load's events, so that the counts below cover the refreshes alone.
  events.clear();
  ad.StartBannerAd();
  EXPECT_EQ(events, std::vector<std::string>{"BannerVisibilityStateChanged(True)"});
  EXPECT_TRUE(MediationSdk::Display().banner.visible);
  EXPECT_EQ(MediationSdk::Display().banner.position, mediation::BannerPosition::BottomCenter);
  RunSeconds(65, 0.1);  // two refreshes
  EXPECT_EQ(EventsStartingWith("AdRequestResult(Banner"), std::vector<std::string>(2, "AdRequestResult(Banner, Fill)"));
  EXPECT_TRUE(ad.IsBannerVisible);
  EXPECT_TRUE(MediationSdk::Display().banner.visible);
  // The session counts the first load as well, hence three here against two results in `events`.
  EXPECT_EQ(session().BannerCountInCurrentSession(), 3);  // one per load

  ad.ToggleBannerVisibility(false);
  EXPECT_FALSE(MediationSdk::Display().banner.visible);
  // Two refreshes fitted into 65 seconds, so 35 would hold at least one more if a hidden banner
  // still refreshed.
  RunSeconds(35, 0.1);  // hidden: no refresh
  EXPECT_EQ(EventsStartingWith("AdRequestResult(Banner").size(), 2u);
}

TEST_F(TovAdFormatsTest, ABannerStartedBeforeTheSdkIsReadyShowsWhenItLoads) {
  TovAd& ad = Start(SdkSettings(), true, false, false);
  // Called before a frame has run, the start is put off until the SDK is initialized. It then
  // finds no banner, logs that, and the wish to show it holds until the load.
  ad.StartBannerAd();
  EXPECT_EQ(log().CountContaining("Banner is NOT available yet!"), 0u);  // waits for the initialization
  ASSERT_TRUE(RunUntil([&] { return ad.IsInitialized(); }, 1));
  EXPECT_EQ(log().CountContaining("[TovAd] [StartBannerAd]: Banner is NOT available yet!"), 1u);
  ASSERT_TRUE(RunUntil([&] { return ad.IsBannerReady(); }, 3));
  EXPECT_TRUE(ad.IsBannerVisible);
  EXPECT_TRUE(MediationSdk::Display().banner.visible);
}

TEST_F(TovAdFormatsTest, ADisabledBannerIsNeitherShownNorRequested) {
  TovAd& ad = Start(SdkSettings(), false, true, false);
  // The SDK is given time to initialize, so the calls below are refused because the banner is
  // disabled and not put off as an early start would be.
  RunSeconds(3);
  ad.ToggleBannerVisibility(true);
  ad.StartBannerAd();
  ad.CacheBanner();
  EXPECT_EQ(log().CountContaining("[TovAd] [ToggleBannerVisibility]: Banner is disabled"), 1u);
  EXPECT_EQ(log().CountContaining("[TovAd] [StartBannerAd]: Banners are DISABLED"), 1u);
  EXPECT_EQ(log().CountContaining("[TovAd] [CacheBanner]: Banners are DISABLED"), 1u);
  EXPECT_EQ(RequestsOf(Format::Banner), 0u);
  EXPECT_TRUE(EventsStartingWith("BannerVisibilityStateChanged").empty());
}

TEST_F(TovAdFormatsTest, AnInterstitialStartsOnlyWhenReadyAndIsRequestedAgainAfterItsDismissal) {
  TovAd& ad = Start(With("interstitial", {{"loadDelaySeconds", 2}}), false, true, false);
  ASSERT_TRUE(RunUntil([&] { return ad.IsInterstitialCaching(); }, 1));
  events.clear();
  // An attempt with no ad loaded still raises InterstitialStartAttempted. A disabled format, at
  // the end of this test, raises nothing.
  EXPECT_FALSE(ad.StartInterstitialAd());
  EXPECT_EQ(events, std::vector<std::string>{"InterstitialStartAttempted"});
  EXPECT_EQ(log().CountContaining("[TovAd] [StartInterstitialAd]: Interstitial is NOT available yet!"), 1u);

  ASSERT_TRUE(RunUntil([&] { return ad.IsInterstitialReady(); }, 3));
  events.clear();
  EXPECT_TRUE(ad.StartInterstitialAd());
  EXPECT_TRUE(ad.IsInterstitialReady());  // used a fixed step later, as the show goes out
  // A little longer than one fixed step, after which the ad counts as used and is no longer ready.
  RunSeconds(0.03);
  EXPECT_FALSE(ad.IsInterstitialReady());
  ASSERT_TRUE(RunUntil([&] { return HasEvent("AdFinished(Interstitial, Watched)"); }, 8));
  EXPECT_EQ(events, (std::vector<std::string>{"InterstitialStartAttempted", "AdStarted(Interstitial)",
                                              "AdFinished(Interstitial, Watched)"}));
  EXPECT_EQ(session().InterstitialCountInCurrentSession(), 1);
  EXPECT_TRUE(RunUntil([&] { return ad.IsInterstitialReady(); }, 4));
  // One request at the start and one after the dismissal; a refused start must not add another.
  EXPECT_EQ(RequestsOf(Format::Interstitial), 2u);

  // Here true marks a format to be taken away, the reverse of ToggleAds with its flags in the same
  // order.
  ad.RemoveAds(false, true, false);
  events.clear();
  EXPECT_FALSE(ad.StartInterstitialAd());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(log().CountContaining("[TovAd] [StartInterstitialAd]: Interstitials are DISABLED"), 1u);
}

TEST_F(TovAdFormatsTest, AFailedOrExpiredInterstitialIsRequestedAgainThroughTheQueue) {
  TovAd& ad = Start(With("interstitial", {{"fillRate", 0}, {"errors", {"Network timeout"}}}), false, true, false);
  // By the third request the first two have failed and the third has no answer yet, which is why
  // exactly two results are expected.
  ASSERT_TRUE(RunUntil([] { return RequestsOf(Format::Interstitial) == 3; }, 10));
  EXPECT_EQ(EventsStartingWith("AdRequestResult"), std::vector<std::string>(2, "AdRequestResult(Interstitial, Fail)"));
  EXPECT_FALSE(ad.IsInterstitialReady());

  engine::Destroy(&ad.gameObject());
  RunFrames(1);
  testing_support::ResetAds();
  TovAd& fresh = Start(With("interstitial", {{"expirySeconds", 4}}), false, true, false);
  ASSERT_TRUE(RunUntil([&] { return fresh.IsInterstitialReady(); }, 3));
  // The ad was never started, so it can only stop being ready by expiring after its 4 seconds. The
  // limit of 5 leaves room for that.
  ASSERT_TRUE(RunUntil([&] { return !fresh.IsInterstitialReady(); }, 5));
  EXPECT_EQ(log().CountContaining("[TovAd] [OnInterstitialExpired]: Interstitial Expired"), 1u);
  EXPECT_TRUE(RunUntil([&] { return fresh.IsInterstitialReady(); }, 3));
}

// Each parameter pairs an error text from the SDK with the result that TovAd must report for it.
class TovAdLoadErrorTest : public TovAdFormatsTest,
                           public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(TovAdLoadErrorTest, OnlyTheExactWordsNoAdsFoundMeanNoFill) {
  const auto& [error, result] = GetParam();
  nlohmann::json settings = SdkSettings();
  for (const char* format : {"banner", "interstitial", "rewardedVideo"}) {
    settings["formats"][format]["fillRate"] = 0;
    // The list holds this one text, so every failure of each format carries it.
    settings["formats"][format]["errors"] = {error};
  }
  TovAd& ad = Start(settings, true, true, true);
  (void)ad;
  // At least three, because a format that has failed may be requested again before the last one
  // answers.
  ASSERT_TRUE(RunUntil([&] { return EventsStartingWith("AdRequestResult").size() >= 3; }, 6));
  for (const char* format : {"Banner", "Interstitial", "RewardedVideo"})
    EXPECT_TRUE(HasEvent(std::string("AdRequestResult(") + format + ", " + result + ")")) << format;
}

// The words may stand inside a longer text, as in the second row, but their case must match: all
// lower or all upper case is reported as an ordinary failure.
INSTANTIATE_TEST_SUITE_P(Texts, TovAdLoadErrorTest,
                         ::testing::Values(std::pair{"No ads found", "NoFill"},
                                           std::pair{"Waterfall ended: No ads found for this unit", "NoFill"},
                                           std::pair{"no ads found", "Fail"}, std::pair{"NO ADS FOUND", "Fail"},
                                           std::pair{"Network timeout", "Fail"}));

}  // namespace
