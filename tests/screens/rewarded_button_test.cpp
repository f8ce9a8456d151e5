// The rewarded button: one result per request, the start time-out on real time (remotely
// tunable), the app's pause counting as a started video, the request's network result, the
// reusable rule after a watched video, and the events of other formats that it ignores.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gm/tov_gm_controller_base.h"
#include "tests/screens/panels_fixture.h"

namespace {

using TovanAd::AdFormat;
using TovanAd::AdNetworkResult;
using TovanAd::AdUserResult;
using TovanAd::TovAdController;

class RewardedButtonTest : public screens_test::ScreensBaseFixture {
 protected:
  RewardedButton& MakeButton(bool reusable = false) {
    engine::GameObject& object = world().CreateGameObject("Rewarded");
    engine::Button& button = object.AddComponent<engine::Button>();
    RewardedButton& rewarded = object.AddComponent<RewardedButton>();
    rewarded._rewardedButton = &button;
    rewarded._reason = "Multiplier";
    rewarded._isReusable = reusable;
    resulted = rewarded.AdResulted.Connect([this](bool watched) {
      results.push_back(watched);
      resultTimes.push_back(Now());
    });
    return rewarded;
  }
  static engine::Button& ButtonOf(RewardedButton& rewarded) { return *rewarded._rewardedButton.Get(); }

  std::vector<bool> results;
  std::vector<double> resultTimes;
  engine::ScopedSubscription resulted;
};

TEST_F(RewardedButtonTest, AVideoThatDoesNotStartWithinFiveSecondsOfRealTimeIsAborted) {
  BootAdsOnline(WithRewarded({{"neverAnswersShows", true}}));
  RewardedButton& rewarded = MakeButton();
  SetTimeScale(0);  // real time: a paused game does not stretch the wait
  rewarded.StartRewarded();
  const double requested = Now();
  EXPECT_FALSE(rewarded.IsInteractable());
  EXPECT_EQ(log().CountContaining("[DEBUG] [RewardedButton] : Start Rewarded"), 1u);
  EXPECT_EQ(log().CountContaining("[DEBUG] [RewardedButton] : ** Waiting for Ad to Start **"), 1u);

  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }, 6));
  EXPECT_NEAR(resultTimes[0] - requested, 5.0, 1.5 * kFrame);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(rewarded.IsInteractable());
  EXPECT_EQ(log().CountContaining("** Rewarded Ad Did not Started, Aborting **"), 1u);
  EXPECT_EQ(log().CountContaining("OnAdFinished:Aborted"), 1u);
  // The wrapper's own give-up (ten seconds after the show) comes to nobody.
  RunSeconds(6);
  EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(RewardedButtonTest, ThePauseOfTheAppWhileTheVideoIsAwaitedCountsAsStarted) {
  BootAdsOnline(WithRewarded({{"neverAnswersShows", true}}));
  RewardedButton& rewarded = MakeButton();
  rewarded.StartRewarded();
  RunSeconds(1);
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(false);
  EXPECT_FALSE(rewarded.IsAdStarted()) << "a resume is not a start";
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true);
  EXPECT_TRUE(rewarded.IsAdStarted());
  EXPECT_EQ(log().CountContaining("**** Application Paused : False"), 1u);
  EXPECT_EQ(log().CountContaining("**** Application Paused : True"), 1u);
  RunSeconds(5);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(log().CountContaining("Aborting"), 0u);
  EXPECT_FALSE(rewarded.IsInteractable());
  // The video ends the request as the ad policy reports it: here its show guard's error.
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }, 6));
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(log().CountContaining("OnAdFinished:Error"), 1u);
  EXPECT_TRUE(rewarded.IsInteractable());
}

TEST_F(RewardedButtonTest, AfterAWatchedVideoOnlyAReusableButtonIsOnAgain) {
  for (const bool reusable : {false, true}) {
    SCOPED_TRACE(reusable);
    results.clear();
    if (TovAdController::Instance() == nullptr) BootAdsOnline();
    ASSERT_TRUE(RunUntil([] { return TovAdController::Instance()->IsRewardedVideoReady(); }, 5));
    RewardedButton& rewarded = MakeButton(reusable);
    rewarded.StartRewarded();
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }, 5));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(log().CountContaining("** On Ad Started = TRUE **") >= 1u);
    EXPECT_EQ(rewarded.IsInteractable(), reusable);
    EXPECT_FALSE(rewarded.IsAdStarted());
    RunSeconds(6);  // the start check of the request finds it over
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(rewarded.IsInteractable(), reusable);
    engine::Destroy(&rewarded.gameObject());
    RunFrames(1);
  }
}

TEST_F(RewardedButtonTest, EventsOfOtherFormatsAreIgnored) {
  BootAdsOnline(WithRewarded({{"neverAnswersShows", true}}));
  RewardedButton& rewarded = MakeButton();
  rewarded.StartRewarded();
  for (const AdFormat format : {AdFormat::Banner, AdFormat::Interstitial}) {
    TovAdController::AdRequestResult.Invoke(format, AdNetworkResult::NoFill);
    TovAdController::AdStarted.Invoke(format);
    TovAdController::AdFinished.Invoke(format, AdUserResult::Watched);
    TovAdController::AdFinished.Invoke(format, AdUserResult::Aborted);
  }
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(rewarded.IsAdStarted());
  EXPECT_FALSE(rewarded.IsInteractable());
  // The interstitial's start did not count: the time-out still aborts.
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }, 6));
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(log().CountContaining("Aborting"), 1u);
}

TEST_F(RewardedButtonTest, ANoFillWhileNoVideoIsReadyReportsNotWatchedAndLeavesTheButtonOn) {
  LoadSdk(WithRewarded({{"loadDelaySeconds", 2}, {"fillRate", 0}}));
  GoOnline();
  TovAdController& ads = MakeAds();
  ASSERT_TRUE(RunUntil([&] { return ads.IsRewardedVideoCaching(); }, 2));
  RewardedButton& rewarded = MakeButton();
  rewarded.StartRewarded();
  EXPECT_TRUE(rewarded.IsInteractable()) << "nothing to wait for yet";
  EXPECT_EQ(log().CountContaining("Waiting for Ad to Start"), 0u);
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }, 3));
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(log().CountContaining("[DEBUG] [RewardedButton] : OnAdRequestResult: NoFill"), 1u);
  EXPECT_TRUE(rewarded.IsInteractable());
  EXPECT_FALSE(rewarded.IsWaitingForResult());
  // The policy's own end of the wait (NotAvailable) is no second result.
  RunSeconds(6);
  EXPECT_EQ(results.size(), 1u);
}

// The start check belongs to its request: once the request has its result, the check finds
// nothing to abort, so the listener hears one result and the button stays as the result left it.
TEST_F(RewardedButtonTest, AVideoThatEndsBeforeTheTimeOutGivesOneResult) {
  BootAdsOnline(WithRewarded({{"neverAnswersShows", true}}));
  RewardedButton& rewarded = MakeButton();
  rewarded.StartRewarded();
  RunSeconds(1);
  TovAdController::AdFinished.Invoke(AdFormat::RewardedVideo, AdUserResult::Error);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(rewarded.IsInteractable());
  RunSeconds(4.5);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(log().CountContaining("Aborting"), 0u);
}

struct TimeoutCase {
  const char* name;
  const char* remote;  // the setting as the server sends it
  double seconds;      // the wait in force
  bool warned;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

class RewardedButtonTimeoutTest : public RewardedButtonTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(RewardedButtonTimeoutTest, TheStartTimeOutIsTheRemoteValueWhenAWaitCanHaveIt) {
  const TimeoutCase& c = GetParam();
  auto answer = Answer();
  answer["settings"] = std::string(R"({"rewardedStartTimeout":")") + c.remote + "\"}";
  InitializeOnline(answer);
  BootAdsOnline(WithRewarded({{"neverAnswersShows", true}}));
  RewardedButton& rewarded = MakeButton();
  EXPECT_NEAR(rewarded.RewardedStartTimeout(), c.seconds, 1e-6);
  EXPECT_EQ(log().CountContaining("rewardedStartTimeout is") > 0, c.warned);
  rewarded.StartRewarded();
  const double requested = Now();
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }, c.seconds + 1));
  EXPECT_NEAR(resultTimes[0] - requested, c.seconds, 1.5 * kFrame);
  EXPECT_EQ(results, std::vector<bool>{false});
}

INSTANTIATE_TEST_SUITE_P(Remote, RewardedButtonTimeoutTest,
                         ::testing::Values(TimeoutCase{"Delivered", "7.5", 7.5, false},
                                           TimeoutCase{"NegativeTakesTheDefault", "-3", 5, true}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

TEST_F(RewardedButtonTest, WithoutAnAdControllerTheRequestEndsAtOnceNotWatched) {
  RewardedButton& rewarded = MakeButton();
  rewarded.StartRewarded();
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(rewarded.IsInteractable());
  EXPECT_EQ(log().CountContaining("There is no ad controller to show a rewarded video"), 1u);
  RunSeconds(6);
  EXPECT_EQ(results.size(), 1u);
}

}  // namespace
