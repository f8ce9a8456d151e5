// The banner: it shows itself on load, counts one impression per creative seen, refreshes while
// visible with refresh on, and keeps its creative when a refresh fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/sdk/mediation/mediation_fixture.h"

namespace mediation_test {
namespace {

using mediation::BannerPosition;
using nlohmann::json;

class MediationBanner : public MediationFixture {
 protected:
  // Counts whole-text matches since the last heard_.clear(), so the text must carry the id and any
  // extras, such as "BannerLoaded banner-1 50".
  [[nodiscard]] int Count(const std::string& what) const {
    const std::vector<std::string> heard = Heard();
    return static_cast<int>(std::count(heard.begin(), heard.end(), what));
  }
};

TEST_F(MediationBanner, ALoadedBannerIsOnScreenAtItsPositionAndCountsOneImpression) {
  Start();
  // The maximum is smaller than the creative both ways, so 320 x 50 is cut to 300 x 40. That is
  // why the load event ends in 40 and not 50.
  MediationSdk::RequestBanner(kBanner, BannerPosition::TopLeft, {300, 40});
  // The load takes 1 s; the other 0.05 s leaves time for the impression, which follows a frame
  // after the banner appears.
  RunSeconds(1.05);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"BannerLoaded banner-1 40", "ImpressionTracked banner-1 Alpha"}));
  const mediation::BannerView banner = MediationSdk::Display().banner;
  EXPECT_TRUE(banner.visible);
  EXPECT_EQ(banner.adUnitId, kBanner);
  EXPECT_EQ(banner.networkName, "Alpha");
  EXPECT_EQ(banner.width, 300);  // the network's 320 x 50 within the maximum size
  EXPECT_EQ(banner.height, 40);
  EXPECT_EQ(banner.position, BannerPosition::TopLeft);
  EXPECT_EQ(LastImpression().adUnitFormat, "Banner");

  // Hiding and showing the same creative is not a new impression; banners take no focus.
  MediationSdk::SetAutorefresh(kBanner, false);
  MediationSdk::ShowBanner(kBanner, false);
  EXPECT_FALSE(MediationSdk::Display().banner.visible);
  MediationSdk::ShowBanner(kBanner, true);
  // An impression comes a frame after a banner appears, so five seconds would bring out a second
  // one if showing again counted.
  RunSeconds(5);
  EXPECT_EQ(impressions_.size(), 1u);
  EXPECT_EQ(Count("Focus false"), 0);
}

TEST_F(MediationBanner, ABannerHiddenAsItLoadsCountsItsImpressionWhenFirstShown) {
  Start();
  // The listener hides the banner from inside the load callback, after it put itself on screen but
  // before the next frame counts the impression.
  MediationSdk::BannerLoaded.Subscribe([](const std::string& id, float) { MediationSdk::ShowBanner(id, false); });
  RequestBanner();
  RunSeconds(10);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"BannerLoaded banner-1 50"}));
  EXPECT_FALSE(MediationSdk::Display().banner.visible);
  EXPECT_TRUE(MediationSdk::IsAdReady(kBanner));
  // The banner is ready but hidden, so there is nothing on screen to click. The same call succeeds
  // below once it is shown.
  EXPECT_FALSE(MediationSdk::ClickAd());
  MediationSdk::ShowBanner(kBanner, true);
  RunFrames(1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"BannerLoaded banner-1 50", "ImpressionTracked banner-1 Alpha"}));
  EXPECT_TRUE(MediationSdk::ClickAd());
  // The click is accepted at once, but its callback comes only when a frame runs.
  RunFrames(1);
  EXPECT_EQ(heard_.back().what, "BannerClicked banner-1");
}

TEST_F(MediationBanner, ARequestForALoadedBannerShowsItAgain) {
  Start();
  RequestBanner();
  RunSeconds(1.05);
  MediationSdk::ShowBanner(kBanner, false);
  heard_.clear();
  RequestBanner();
  // The request has returned but no frame has run, so the banner is still hidden: showing it again
  // happens along with the answer.
  EXPECT_FALSE(MediationSdk::Display().banner.visible);
  // The first frame brings the load event; the second is the one in which a new creative's
  // impression would follow.
  RunFrames(2);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"BannerLoaded banner-1 50"}));  // the same creative: no new impression
  EXPECT_TRUE(MediationSdk::Display().banner.visible);
}

TEST_F(MediationBanner, AVisibleBannerWithRefreshOnLoadsANewCreativeEveryInterval) {
  Start();
  RequestBanner();
  RunSeconds(1.05);
  heard_.clear();
  // The creative came about 1 s after the request, so the refresh is due at about 31 s and its
  // load ends at about 32 s. This run stops at 30.95 s, and the next one goes on to 32.15 s.
  RunSeconds(29.9);
  EXPECT_TRUE(heard_.empty());
  RunSeconds(1.2);  // the refresh interval, then the network's 1 s load
  RunFrames(1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"BannerLoaded banner-1 50", "ImpressionTracked banner-1 Alpha"}));

  // Hidden, or with refresh off, it stays as it is.
  heard_.clear();
  MediationSdk::ShowBanner(kBanner, false);
  // 120 s is four refresh intervals, so a timer that ran on while the banner is hidden would have
  // been heard.
  RunSeconds(120);
  MediationSdk::ShowBanner(kBanner, true);
  MediationSdk::SetAutorefresh(kBanner, false);
  RunSeconds(120);
  EXPECT_TRUE(heard_.empty());
  // Turned on again, the interval counts from then.
  MediationSdk::SetAutorefresh(kBanner, true);
  // 30 s of interval and 1 s of load make 31 s: silence is expected at 30.9 s and the new creative
  // by 31.1 s.
  RunSeconds(30.9);
  EXPECT_TRUE(heard_.empty());
  RunSeconds(0.2);
  EXPECT_EQ(Count("BannerLoaded banner-1 50"), 1);
}

TEST_F(MediationBanner, AFailedRefreshKeepsTheCreativeOnScreenAndRefreshesAgain) {
  json settings = BaseSettings();
  settings["formats"]["banner"]["networks"] =
      json::parse(R"([{"name": "Alpha", "loadDelaySeconds": 1, "fillRate": 0.5, "errors": ["Network timeout"]}])");
  Start(settings);
  // At a fill rate of 0.5 the first request may fail, so it is repeated until a banner is ready.
  // The limit of 20 ends the loop if none ever fills, and the assertion after it reports that.
  for (int i = 0; i < 20 && !MediationSdk::IsAdReady(kBanner); ++i) {
    RequestBanner();
    RunSeconds(1.05);
  }
  ASSERT_TRUE(MediationSdk::IsAdReady(kBanner));
  heard_.clear();
  int refreshes = 0;
  // Each pass covers one 30 s interval and the 1 s load after it, so it sees one refresh answered.
  // Refreshes that fill are passed over until the first one fails.
  while (Count("BannerFailed banner-1 Network timeout") == 0 && refreshes < 20) {
    RunSeconds(31.05);
    ++refreshes;
  }
  ASSERT_EQ(Count("BannerFailed banner-1 Network timeout"), 1) << "no refresh failed in " << refreshes;
  const mediation::BannerView banner = MediationSdk::Display().banner;
  EXPECT_TRUE(banner.visible);
  EXPECT_EQ(banner.networkName, "Alpha");
  EXPECT_TRUE(MediationSdk::IsAdReady(kBanner));
  // The next interval tries again.
  heard_.clear();
  RunSeconds(31.05);
  // The new attempt may fill or fail, so the two counts are added: a sum of 1 means that exactly
  // one refresh was answered.
  EXPECT_EQ(Count("BannerLoaded banner-1 50") + Count("BannerFailed banner-1 Network timeout"), 1);
}

TEST_F(MediationBanner, CallsForAnotherIdSayWhyTheyAreIgnored) {
  Start();
  MediationSdk::ShowBanner("nope", true);
  // This id is known but belongs to an interstitial, so the message differs from the one for an
  // unknown id.
  MediationSdk::SetAutorefresh(kInterstitial, true);
  MediationSdk::ShowBanner(kBanner, true);  // nothing loaded yet
  EXPECT_TRUE(log().Has(engine::LogType::Error, "MediationSdk: ShowBanner(true) for 'nope' ignored: the ad unit id is not known"));
  EXPECT_TRUE(log().Has(engine::LogType::Error,
                        "MediationSdk: SetAutorefresh for 'inter-1' ignored: it is not a banner ad unit"));
  // The id is right and there is merely nothing to show yet, so this is logged as a warning where
  // the wrong ids are errors.
  EXPECT_TRUE(log().Has(engine::LogType::Warning, "MediationSdk: ShowBanner for 'banner-1' ignored: no banner is loaded"));
  EXPECT_FALSE(MediationSdk::Display().banner.visible);
}

}  // namespace
}  // namespace mediation_test
