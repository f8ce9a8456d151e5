// Rewarded videos: the wait for a video that is still loading, its time-out, the result of a
// close, failures to play, and the guard that ends a show the SDK never answers.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ads/tov_ad.h"
#include "tests/ads/ads_fixture.h"

namespace {

using mediation::MediationSdk;
using TovanAd::TovAd;

// Shared setup for the rewarded tests: a wrapper with only this format switched on, SDK settings
// changed field by field, and a view of the recorded events without those whose timing is not
// fixed.
class TovAdRewardedTest : public testing_support::AdsFixture {
 protected:
  // Only the rewarded video, online; the first request goes out in the next frames.
  TovAd& StartRewardedOnly(const nlohmann::json& settings) {
    // The settings and the connection are in place before the wrapper exists, and recording begins
    // before ToggleAds, so events raised by switching the format on are captured too. Tests that
    // don't want them clear the list themselves.
    LoadSdk(settings);
    GoOnline();
    TovAd& ad = MakeWrapper();
    Record(ad);
    ad.ToggleAds(false, false, true);
    return ad;
  }
  // Starts from the fixture's settings and sets or replaces only the given keys of the rewarded
  // format. With {"loadDelaySeconds", 3} the delay changes and everything else stays as
  // SdkSettings returns it.
  static nlohmann::json WithRewarded(const nlohmann::json& fields) {
    nlohmann::json settings = SdkSettings();
    for (const auto& [key, value] : fields.items()) settings["formats"]["rewardedVideo"][key] = value;
    return settings;
  }
  // The events but the watchable-state changes, which a cache request may raise at any point.
  std::vector<std::string> Outcome() const {
    // Searching backwards from position 0 can match only at the start of the text, so the test
    // below is for a prefix. The kept events stay in the order in which they were raised.
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("RewardedVideoWatchableStateChanged", 0) != 0) out.push_back(e);
    return out;
  }
};

// The load takes 3 seconds and the start comes about 1 second into it, so roughly 2 seconds of
// waiting remain. That is well within the five-second limit, and the wait ends by the fill and not
// by the time-out.
TEST_F(TovAdRewardedTest, AStartWhileLoadingWaitsThenShowsTheVideoWhenItFills) {
  TovAd& ad = StartRewardedOnly(WithRewarded({{"loadDelaySeconds", 3}}));
  // The load has to be under way before the start, since a start with nothing ready or loading
  // ends at once without a wait.
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoCaching(); }, 1));
  RunSeconds(1);
  // A negative value means that no close has been seen. It is checked before the grace is
  // measured, so a missing close can't pass as a time.
  double closedAt = -1;
  auto closed = MediationSdk::RewardedVideoClosed.Connect([&](const std::string&) { closedAt = Now(); });
  events.clear();

  ad.StartRewardedVideo("coins");
  // No frame runs between the call and this check, so the wait has to be announced within
  // StartRewardedVideo itself.
  EXPECT_EQ(events, std::vector<std::string>{"StartedToWaitForRewardedVideo"});
  EXPECT_TRUE(ad.IsWaitingForRewardedVideo());
  ASSERT_TRUE(RunUntil([&] { return HasEvent("AdRequestResult(RewardedVideo, Fill)"); }, 4));
  // The test lets no more time pass after it sees the fill, so the end of the wait must come along
  // with it. The display is checked separately below, with up to a second for the video to appear.
  EXPECT_EQ(events, (std::vector<std::string>{"StartedToWaitForRewardedVideo", "AdRequestResult(RewardedVideo, Fill)",
                                              "StoppedToWaitForRewardedVideo"}));
  EXPECT_FALSE(ad.IsWaitingForRewardedVideo());
  EXPECT_FALSE(MediationSdk::IsAdReady(kRewarded));  // the show took it
  EXPECT_FALSE(ad.IsRewardedVideoReady());

  ASSERT_TRUE(RunUntil([&] { return MediationSdk::Display().fullscreen.has_value(); }, 1));
  EXPECT_EQ(MediationSdk::Display().fullscreen->networkName, "Meadowlark");
  ASSERT_TRUE(RunUntil([&] { return !EventsStartingWith("RewardedVideoFinished").empty(); }, 15));
  // The full sequence of a good show. AdFinished comes before RewardedVideoFinished, and only the
  // latter carries the reason passed to the start.
  EXPECT_EQ(Outcome(),
            (std::vector<std::string>{"StartedToWaitForRewardedVideo", "AdRequestResult(RewardedVideo, Fill)",
                                      "StoppedToWaitForRewardedVideo", "AdStarted(RewardedVideo)",
                                      "AdFinished(RewardedVideo, Watched)", "RewardedVideoFinished(coins, Watched)"}));
  ASSERT_GE(closedAt, 0);
  EXPECT_NEAR(Now() - closedAt, 0.2, 0.02);  // the grace for a reward that trails the close
  EXPECT_EQ(session().RewardedCountInCurrentSession(), 1);
  EXPECT_EQ(log().CountContaining("[TovAd] [OnRewardedVideoClosed]: Rewarded Video Watch State Watched"), 1u);
  // A closed video is requested again.
  EXPECT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 6));
}

// The load needs 8 seconds, so the wait gives up at 5 and the fill arrives about 3 seconds later.
// The time scale is set to 0 before anything starts, so the request queue, the load and the wait
// all have to run without game time.
TEST_F(TovAdRewardedTest, AWaitWithoutFillEndsAfterFiveSecondsOfRealTimeEvenWhenPaused) {
  SetTimeScale(0);  // the game's pause stops none of it
  TovAd& ad = StartRewardedOnly(WithRewarded({{"loadDelaySeconds", 8}}));
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoCaching(); }, 1));
  events.clear();
  ad.StartRewardedVideo("coins");
  const double started = Now();
  ASSERT_TRUE(RunUntil([&] { return !EventsStartingWith("AdFinished").empty(); }, 6));
  EXPECT_NEAR(Now() - started, 5.0, 0.05);
  // Compared without the Outcome filter, so the watchable-state change and its place between the
  // request result and AdFinished are checked as well.
  EXPECT_EQ(events, (std::vector<std::string>{"StartedToWaitForRewardedVideo", "AdRequestResult(RewardedVideo, NoFill)",
                                              "RewardedVideoWatchableStateChanged(True)",
                                              "AdFinished(RewardedVideo, NotAvailable)"}));
  EXPECT_EQ(log().CountContaining(
                "[TovAd] [OnVideoDismissOnFail]: Dismiss fail error: Rewarded Video Timeout with 5 seconds"),
            1u);
  // The late fill is kept for the next start, not shown now.
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 4));
  // Gives a show wrongly triggered by the late fill two frames to reach the display.
  RunFrames(2);
  EXPECT_FALSE(MediationSdk::Display().fullscreen.has_value());
  EXPECT_FALSE(HasEvent("StoppedToWaitForRewardedVideo"));
  EXPECT_EQ(EventsStartingWith("AdFinished").size(), 1u);
}

// With a fill rate of 0 the load fails after about 2 seconds, in the middle of the wait. The
// failure is raised as a NoFill but must not end the start; AdFinished still comes 5 seconds after
// it.
TEST_F(TovAdRewardedTest, ALoadFailureDuringTheWaitLeavesTheEndToTheTimeout) {
  TovAd& ad = StartRewardedOnly(WithRewarded({{"loadDelaySeconds", 2}, {"fillRate", 0}}));
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoCaching(); }, 1));
  events.clear();
  ad.StartRewardedVideo("coins");
  const double started = Now();
  ASSERT_TRUE(RunUntil([&] { return HasEvent("AdRequestResult(RewardedVideo, NoFill)"); }, 3));
  EXPECT_TRUE(EventsStartingWith("AdFinished").empty());
  ASSERT_TRUE(RunUntil([&] { return !EventsStartingWith("AdFinished").empty(); }, 4));
  EXPECT_NEAR(Now() - started, 5.0, 0.05);
  // The first NoFill belongs to the failed load, the second to the time-out, which raises its own
  // just before AdFinished.
  EXPECT_EQ(Outcome(), (std::vector<std::string>{
                           "StartedToWaitForRewardedVideo", "AdRequestResult(RewardedVideo, NoFill)",
                           "AdRequestResult(RewardedVideo, NoFill)", "AdFinished(RewardedVideo, NotAvailable)"}));
}

// Covers two starts that never wait. With the format enabled the caller still gets an AdFinished;
// with it disabled there is no event to rely on, only a log line.
TEST_F(TovAdRewardedTest, AStartWithNothingReadyOrLoadingEndsAtOnceAndADisabledOneOnlyWarns) {
  TovAd& ad = StartRewardedOnly(WithRewarded({{"loadDelaySeconds", 0.5}, {"fillRate", 0}}));
  ASSERT_TRUE(RunUntil([&] { return HasEvent("AdRequestResult(RewardedVideo, NoFill)"); }, 3));
  // Both checks are preconditions: a running load would turn the start into a wait, and a ready
  // video would be shown.
  ASSERT_FALSE(ad.IsRewardedVideoCaching());  // the next request waits for the queue
  ASSERT_FALSE(ad.IsRewardedVideoReady());
  events.clear();
  ad.StartRewardedVideo("coins");
  // Checked without running a frame, so both events have to be raised inside the call.
  EXPECT_EQ(events, (std::vector<std::string>{"RewardedVideoWatchableStateChanged(False)",
                                              "AdFinished(RewardedVideo, NotAvailable)"}));
  EXPECT_EQ(log().CountContaining("[TovAd] [StartRewardedVideo]: Rewarded Video is NOT available yet!"), 1u);

  ad.RemoveAds(false, false, true);
  // Cleared after RemoveAds, so that only events caused by the start can be found below.
  events.clear();
  ad.StartRewardedVideo("coins");
  // Longer than the five-second wait, so a wait begun by mistake would have timed out and raised
  // its AdFinished by now.
  RunSeconds(6);
  EXPECT_TRUE(Outcome().empty());
  EXPECT_EQ(log().CountContaining("[TovAd] [StartRewardedVideo]: Rewarded Video is disabled"), 1u);
}

// The second start joins the running wait and does not open another one. Its reason replaces the
// first, so the result is reported for "skin" and never for "coins".
TEST_F(TovAdRewardedTest, ASecondStartDuringTheWaitShowsTheVideoOnceWithTheNewReason) {
  TovAd& ad = StartRewardedOnly(WithRewarded({{"loadDelaySeconds", 3}}));
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoCaching(); }, 1));
  events.clear();
  ad.StartRewardedVideo("coins");
  ad.StartRewardedVideo("skin");
  ASSERT_TRUE(RunUntil([&] { return !EventsStartingWith("RewardedVideoFinished").empty(); }, 20));
  // Outlasts the five-second limit, so a time-out left over from either start would show up as a
  // second AdFinished.
  RunSeconds(6);
  EXPECT_EQ(EventsStartingWith("StartedToWait").size(), 1u);
  EXPECT_EQ(EventsStartingWith("AdStarted").size(), 1u);
  EXPECT_EQ(EventsStartingWith("AdFinished"), std::vector<std::string>{"AdFinished(RewardedVideo, Watched)"});
  EXPECT_EQ(EventsStartingWith("RewardedVideoFinished"),
            std::vector<std::string>{"RewardedVideoFinished(skin, Watched)"});
}

// One way in which a video can close, with the result expected for it. The reward setting goes to
// the SDK, while the skip and the trailing reward are acted out by the test as time passes.
struct CloseCase {
  const char* name;
  bool grantsReward;
  double skipAt;            // seconds after the start at which the player skips; negative: never
  double rewardAfterClose;  // a reward callback this long after the close; negative: none
  const char* result;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class TovAdRewardedCloseTest : public TovAdRewardedTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(TovAdRewardedCloseTest, TheResultIsWatchedOnlyWithARewardByTheGraceAfterTheClose) {
  const CloseCase& c = GetParam();
  nlohmann::json fields = {{"grantsReward", c.grantsReward}};
  // Skipping is allowed from second 2, before the skip at 2.5. Cases that don't skip leave the
  // setting as the fixture has it.
  if (c.skipAt >= 0) fields["skippableAfterSeconds"] = 2;
  TovAd& ad = StartRewardedOnly(WithRewarded(fields));
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 4));
  double closedAt = -1;
  auto closed = MediationSdk::RewardedVideoClosed.Connect([&](const std::string&) { closedAt = Now(); });
  events.clear();
  ad.StartRewardedVideo("coins");
  const double started = Now();
  // The condition passed to RunUntil also plays the user and the network. These flags make each
  // act happen once; a skip that CloseAd refuses is tried again at the next step.
  bool skipped = false;
  bool rewarded = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (c.skipAt >= 0 && !skipped && Now() - started >= c.skipAt) skipped = MediationSdk::CloseAd();
        if (c.rewardAfterClose >= 0 && closedAt >= 0 && !rewarded && Now() - closedAt >= c.rewardAfterClose) {
          MediationSdk::RewardedVideoReceivedReward.Invoke(kRewarded, "Reward", 1);
          rewarded = true;
        }
        return !EventsStartingWith("RewardedVideoFinished").empty();
      },
      20));
  if (c.skipAt >= 0) {
    // Shows that the video was ended by the skip and not by reaching its own end, which could give
    // the same result.
    EXPECT_TRUE(skipped);
  }
  EXPECT_EQ(Outcome(), (std::vector<std::string>{"AdStarted(RewardedVideo)",
                                                 std::string("AdFinished(RewardedVideo, ") + c.result + ")",
                                                 std::string("RewardedVideoFinished(coins, ") + c.result + ")"}));
}

// The last argument names each test after its case. GoogleTest needs these names to be unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Closes, TovAdRewardedCloseTest,
                         ::testing::Values(CloseCase{"RewardBeforeTheClose", true, -1, -1, "Watched"},
                                           CloseCase{"NoReward", false, -1, -1, "Aborted"},
                                           CloseCase{"SkippedBeforeTheEnd", true, 2.5, -1, "Aborted"},
                                           CloseCase{"RewardWithinTheGrace", false, -1, 0.1, "Watched"},
                                           CloseCase{"RewardAfterTheGrace", false, -1, 0.3, "Aborted"}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// Loads both full-screen formats and puts the interstitial on screen first, which makes the SDK
// refuse the rewarded video. A refused show ends with AdFinished alone; RewardedVideoFinished is
// not raised for it.
TEST_F(TovAdRewardedTest, AVideoThatFailsToPlayEndsAsAnErrorAndIsRequestedAgain) {
  LoadSdk();
  GoOnline();
  TovAd& ad = MakeWrapper();
  Record(ad);
  ad.ToggleAds(false, true, true);
  ASSERT_TRUE(RunUntil([&] { return ad.IsInterstitialReady() && ad.IsRewardedVideoReady(); }, 5));
  ASSERT_TRUE(ad.StartInterstitialAd());
  ASSERT_TRUE(RunUntil([] { return MediationSdk::Display().fullscreen.has_value(); }, 1));
  // Removes what the loads and the interstitial's start have recorded, so the events below come
  // from the refused show.
  events.clear();
  ad.StartRewardedVideo("coins");  // another ad is on screen
  ASSERT_TRUE(RunUntil([&] { return !EventsStartingWith("AdFinished").empty(); }, 1));
  EXPECT_EQ(EventsStartingWith("AdFinished"), std::vector<std::string>{"AdFinished(RewardedVideo, Error)"});
  EXPECT_EQ(log().CountContaining("[TovAd] [OnRewardedVideoFailedToPlay]: Rewarded Video Failed to play. Error: "
                                  "Another ad is already on screen"),
            1u);
  EXPECT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 3));
  EXPECT_TRUE(EventsStartingWith("RewardedVideoFinished").empty());
}

// The video loads normally, but the SDK stays silent once asked to show it. Without the wrapper's
// own limit the caller would wait forever for an end.
TEST_F(TovAdRewardedTest, AShowTheSdkNeverAnswersEndsAsAnErrorOnceAndALateCloseIsIgnored) {
  TovAd& ad = StartRewardedOnly(WithRewarded({{"neverAnswersShows", true}}));
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 4));
  events.clear();
  ad.StartRewardedVideo("coins");
  const double started = Now();
  ASSERT_TRUE(
      RunUntil([&] { return !EventsStartingWith("AdFinished").empty(); }, TovAd::kRewardedShowStartTimeout + 1));
  EXPECT_NEAR(Now() - started, TovAd::kRewardedShowStartTimeout, 0.05);
  EXPECT_EQ(Outcome(), std::vector<std::string>{"AdFinished(RewardedVideo, Error)"});
  // The SDK's answers arrive after the show has been given up. They may add neither an AdStarted
  // nor a second result.
  MediationSdk::RewardedVideoShown.Invoke(kRewarded);
  MediationSdk::RewardedVideoClosed.Invoke(kRewarded);
  // Longer than the 0.2-second grace after a close, so a result wrongly taken from the late close
  // would have been raised by now.
  RunSeconds(1);
  EXPECT_EQ(Outcome(), std::vector<std::string>{"AdFinished(RewardedVideo, Error)"});
  EXPECT_EQ(log().CountContaining("OnRewardedVideoClosed came after the show had timed out; ignored"), 1u);
  // The wrapper asked for a new video when it gave up on the show.
  EXPECT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 3));
}

// Two limits follow one another: one for the video to appear and a second one, counted from its
// appearance, for it to close. The shown event is raised by hand because the SDK is set not to
// answer.
TEST_F(TovAdRewardedTest, AShownVideoThatNeverClosesEndsAsAnErrorAfterTheShowLimit) {
  TovAd& ad = StartRewardedOnly(WithRewarded({{"neverAnswersShows", true}}));
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 4));
  events.clear();
  ad.StartRewardedVideo("coins");
  MediationSdk::RewardedVideoShown.Invoke(kRewarded);  // shown, then nothing more
  const double shown = Now();
  // Runs past the first limit to check that the shown event has called it off. Only AdStarted may
  // be there at this point.
  RunSeconds(TovAd::kRewardedShowStartTimeout + 1, 0.25);
  EXPECT_EQ(Outcome(), std::vector<std::string>{"AdStarted(RewardedVideo)"});
  ASSERT_TRUE(
      RunUntil([&] { return !EventsStartingWith("AdFinished").empty(); }, TovAd::kRewardedShowEndTimeout, 0.25));
  // Measured from the moment the video was shown, not from the start. The tolerance is wider than
  // in the start time-out test because these runs pass 0.25 as their last argument.
  EXPECT_NEAR(Now() - shown, TovAd::kRewardedShowEndTimeout, 0.3);
  EXPECT_EQ(Outcome(), (std::vector<std::string>{"AdStarted(RewardedVideo)", "AdFinished(RewardedVideo, Error)"}));
}

// The video is ready and then left alone until it expires after 3 seconds. The wrapper has to
// notice this without any start and fetch a replacement.
TEST_F(TovAdRewardedTest, AnExpiredVideoIsUsedUpAndRequestedAgain) {
  TovAd& ad = StartRewardedOnly(WithRewarded({{"expirySeconds", 3}}));
  ASSERT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 4));
  ASSERT_TRUE(RunUntil([&] { return !ad.IsRewardedVideoReady(); }, 4));
  EXPECT_EQ(log().CountContaining("[TovAd] [OnRewardedVideoExpired]: Rewarded Video Expired"), 1u);
  EXPECT_TRUE(RunUntil([&] { return ad.IsRewardedVideoReady(); }, 3));
  // One request for the expired video and one for its replacement; a third would mean that the
  // expiry was handled twice.
  EXPECT_EQ(RequestsOf(mediation::Format::RewardedVideo), 2u);
}

}  // namespace
