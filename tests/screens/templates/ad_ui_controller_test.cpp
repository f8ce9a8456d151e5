// AdUiController: the loading overlay while a rewarded video is awaited, the ads-not-ready
// overlay when none is available, and nothing left on screen once the wait is over.

#include "screens/templates/ad_ui_controller.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ads/tov_ad_controller.h"
#include "navigation/overlay_view.h"
#include "tests/screens/templates/screens_fixture.h"

namespace {

using TovanAd::AdFormat;
using TovanAd::AdUserResult;
using TovanAd::TovAdController;
using TovanTemplates::AdUiController;

class AdUiControllerTest : public screens_test::ScreensFixture {
 protected:
  static void StartWaiting() { TovAdController::StartedToWaitForRewardedVideo.Invoke(); }
  static void StopWaiting() { TovAdController::StoppedToWaitForRewardedVideo.Invoke(); }
  static void Finish(AdFormat format, AdUserResult result) { TovAdController::AdFinished.Invoke(format, result); }
  bool RunUntilActive(const std::string& type, double seconds = 1) {
    return RunUntil([&] { return ActiveOverlay() == type; }, seconds);
  }
};

TEST_F(AdUiControllerTest, TheLoadingOverlayShowsForTheWaitAndAFillClosesIt) {
  StartWaiting();
  EXPECT_EQ(ActiveOverlay(), "LoadingOverlay");  // nothing was active: at once
  EXPECT_TRUE(AdUiController::IsWaitingForRewardedVideo());
  RunSeconds(1);
  StopWaiting();
  EXPECT_TRUE(RunUntilActive(""));
  EXPECT_FALSE(AdUiController::IsWaitingForRewardedVideo());
  // The video's own end is not this controller's business any more.
  Finish(AdFormat::RewardedVideo, AdUserResult::NotAvailable);
  RunSeconds(1);
  EXPECT_EQ(ActiveOverlay(), "");
}

TEST_F(AdUiControllerTest, AnActiveOverlayClosesFirstAndTheLoadingOverlayReplacesIt) {
  ASSERT_NE(overlays().Open("NoInternetOverlay"), nullptr);
  RunSeconds(0.5);
  StartWaiting();
  EXPECT_EQ(ActiveOverlay(), "NoInternetOverlay");  // closing, 0.2 s
  EXPECT_TRUE(RunUntilActive("LoadingOverlay"));
  EXPECT_FALSE(Find<engine::Transform>("Overlays/NoInternetOverlay").gameObject().activeSelf());
}

struct FinishCase {
  AdFormat format;
  AdUserResult result;
  const char* overlayAfter;  // the active overlay once things settle
};
void PrintTo(const FinishCase& c, std::ostream* os) {
  *os << TovanAd::ToString(c.format) << ", " << TovanAd::ToString(c.result) << " -> \"" << c.overlayAfter << "\"";
}

class AdUiControllerFinishTest : public AdUiControllerTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(AdUiControllerFinishTest, TheEndOfAWaitSettlesTheOverlays) {
  const FinishCase& c = GetParam();
  StartWaiting();
  RunSeconds(0.5);
  Finish(c.format, c.result);
  RunSeconds(1);
  EXPECT_EQ(ActiveOverlay(), c.overlayAfter);
  // Only the rewarded video ends the wait; another format leaves it running.
  EXPECT_EQ(AdUiController::IsWaitingForRewardedVideo(), c.format != AdFormat::RewardedVideo);
}

INSTANTIATE_TEST_SUITE_P(
    Results, AdUiControllerFinishTest,
    ::testing::Values(FinishCase{AdFormat::RewardedVideo, AdUserResult::NotAvailable, "AdsNotReadyOverlay"},
                      FinishCase{AdFormat::RewardedVideo, AdUserResult::Watched, ""},
                      FinishCase{AdFormat::RewardedVideo, AdUserResult::Aborted, ""},
                      FinishCase{AdFormat::RewardedVideo, AdUserResult::Error, ""},
                      FinishCase{AdFormat::Interstitial, AdUserResult::NotAvailable, "LoadingOverlay"},
                      FinishCase{AdFormat::Banner, AdUserResult::Error, "LoadingOverlay"}),
    [](const ::testing::TestParamInfo<FinishCase>& info) {
      return TovanAd::ToString(info.param.format) + TovanAd::ToString(info.param.result);
    });

TEST_F(AdUiControllerTest, AWaitThatEndsBeforeTheLoadingOverlayCouldOpenLeavesNoLoadingOverlay) {
  ASSERT_NE(overlays().Open("NoInternetOverlay"), nullptr);
  RunSeconds(0.5);
  StartWaiting();   // the no-internet overlay starts closing; the loading overlay would follow
  RunFrames(2);
  StopWaiting();    // a fill came within the close
  RunSeconds(1);
  EXPECT_EQ(ActiveOverlay(), "");
  EXPECT_FALSE(Find<engine::Transform>("Overlays/LoadingOverlay").gameObject().activeSelf());
}

TEST_F(AdUiControllerTest, TheEndOfAWaitClosesOnlyTheLoadingOverlay) {
  StartWaiting();
  RunSeconds(0.5);
  // Someone else replaced the loading overlay meanwhile.
  overlays().CloseAndDo([this] { overlays().Open("NoInternetOverlay"); });
  ASSERT_TRUE(RunUntilActive("NoInternetOverlay"));
  StopWaiting();
  RunSeconds(1);
  EXPECT_EQ(ActiveOverlay(), "NoInternetOverlay");
}

TEST_F(AdUiControllerTest, ARewardedVideoThatNeverFillsEndsInTheAdsNotReadyOverlayWhichItsButtonCloses) {
  auto settings = SdkSettings();
  settings["formats"]["rewardedVideo"]["networks"][0]["fillRate"] = 0;
  settings["formats"]["rewardedVideo"]["loadDelaySeconds"] = 20;  // still loading when asked for
  LoadSdk(settings);
  GoOnline();
  TovAdController& controller = *TovAdController::Instance();
  ASSERT_TRUE(RunUntil([&] { return controller.IsRewardedVideoCaching(); }, 5));

  controller.StartRewarded("coins");
  EXPECT_EQ(ActiveOverlay(), "LoadingOverlay");
  // The policy waits five seconds of real time, then gives up.
  ASSERT_TRUE(RunUntilActive("AdsNotReadyOverlay", 7));
  RunSeconds(0.4);  // opened: its close button shows
  auto& overlay = Find<TovanNavigation::OverlayView>("Overlays/AdsNotReadyOverlay");
  ASSERT_NE(overlay.CloseButton.Get(), nullptr);
  ASSERT_TRUE(Click(*overlay.CloseButton.Get()));
  EXPECT_TRUE(RunUntilActive(""));
}

}  // namespace
