/*
 * Checks which events the bridge hands to the AppsFlyer SDK when ads, explicit reports and
 * tracking authorization prompts occur. Tests raise the static events of the ad and authorization
 * controllers, and the bridge's handlers turn them into named events with string values, which are
 * read back from the SDK's record. Ad events and explicit reports reach that record at once,
 * whereas authorization events raised before the back-end client is initialized are held and sent
 * once it is.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "ads/tov_ad_controller.h"
#include "attribution/tov_gm_appsflyer_controller.h"
#include "gm/tov_gm_idfa_controller.h"
#include "platform/core/log.h"
#include "tests/attribution/tov_gm_appsflyer_fixture.h"

namespace attribution_test {
namespace {

using appsflyer::EventValues;
using engine::LogType;
using TovanAd::AdFormat;
using TovanAd::AdNetworkResult;
using TovanAd::AdUserResult;
using TovanAd::TovAdController;
using TovanGM::IDFAAuthorizationStatus;
using TovanGM::TovGmIDFAController;
using TovanGMAppsFlyer::TovGMAppsFlyerControllerProbe;

class TovGMAppsFlyerEventsTest : public TovGMAppsFlyerFixture {
 protected:
  // The app started on a later session (no "FirstSession"), the SDK's record emptied.
  void StartLaterSession() {
    // The first run uses up the "FirstSession" report, which is remembered on the device, so the
    // second run begins with an empty record. A failing assertion in here ends this helper but not
    // the calling test.
    StartApp();
    Restart();
    ASSERT_TRUE(Events().empty());
  }
  // Needs at least one logged event, since `back()` on an empty list is undefined; callers check
  // the event list first.
  static EventValues LastValues() { return AppsFlyerSdk::LoggedEvents().back().eventValues; }
};

TEST_F(TovGMAppsFlyerEventsTest, AdEventsBecomeTheirAppEvents) {
  StartLaterSession();
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::vector<std::string> events;
    EventValues values;
  };
  // An empty event list means that the bridge must stay silent: a shown banner, an unfilled banner
  // request, a filled interstitial request and a rewarded video without a reason. Banners are
  // counted when filled, full-screen ads when shown.
  const Case cases[] = {
      {"interstitial attempt",
       [] { TovAdController::InterstitialStartAttempted.Invoke(); },
       {"InterstitialAttempt"},
       {}},
      {"interstitial shown",
       [] { TovAdController::AdStarted.Invoke(AdFormat::Interstitial); },
       {"InterstitialShow"},
       {}},
      {"rewarded shown", [] { TovAdController::AdStarted.Invoke(AdFormat::RewardedVideo); }, {"RewardedShow"}, {}},
      {"banner shown", [] { TovAdController::AdStarted.Invoke(AdFormat::Banner); }, {}, {}},
      {"banner filled",
       [] { TovAdController::AdRequestResult.Invoke(AdFormat::Banner, AdNetworkResult::Fill); },
       {"BannerWatched"},
       {}},
      {"banner not filled",
       [] { TovAdController::AdRequestResult.Invoke(AdFormat::Banner, AdNetworkResult::NoFill); },
       {},
       {}},
      {"interstitial filled",
       [] { TovAdController::AdRequestResult.Invoke(AdFormat::Interstitial, AdNetworkResult::Fill); },
       {},
       {}},
      {"rewarded watched",
       [] { TovAdController::RewardedVideoFinished.Invoke("DoubleCoins", AdUserResult::Watched); },
       {"RewardedVideoDetails"},
       {{"Reason", "DoubleCoins"}, {"Result", "Watched"}}},
      {"rewarded aborted",
       [] { TovAdController::RewardedVideoFinished.Invoke("Skin", AdUserResult::Aborted); },
       {"RewardedVideoDetails"},
       {{"Reason", "Skin"}, {"Result", "Aborted"}}},
      {"rewarded not available",
       [] { TovAdController::RewardedVideoFinished.Invoke("Skin", AdUserResult::NotAvailable); },
       {"RewardedVideoDetails"},
       {{"Reason", "Skin"}, {"Result", "NotAvailable"}}},
      {"rewarded error",
       [] { TovAdController::RewardedVideoFinished.Invoke("Skin", AdUserResult::Error); },
       {"RewardedVideoDetails"},
       {{"Reason", "Skin"}, {"Result", "Error"}}},
      {"rewarded without a reason",
       [] { TovAdController::RewardedVideoFinished.Invoke("", AdUserResult::Watched); },
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the SDK's record isolates the cases without restarting the app. The bridge keeps
    // its subscriptions, so the next raised event still reaches it, but the SDK needs its settings
    // loaded again.
    AppsFlyerSdk::ResetForTesting();
    ASSERT_TRUE(AppsFlyerSdk::LoadSettingsText(SdkSettings().dump(), "appsflyer.json"));
    c.raise();
    EXPECT_EQ(Events(), c.events);
    if (!c.events.empty()) {
      EXPECT_EQ(LastValues(), c.values);
    }
  }
  // The log is not cleared between cases, so this counts over the whole table; the single warning
  // comes from the case without a reason.
  EXPECT_EQ(log().Count(LogType::Warning, Line("Video source is EMPTY!")), 1u);
  EXPECT_TRUE(HasDebug("Video Source: DoubleCoins"));
  EXPECT_TRUE(HasDebug("Reported InterstitialAttempt"));
  EXPECT_TRUE(HasDebug("Reported InterstitialShow"));
  EXPECT_TRUE(HasDebug("Reported RewardedShow"));
}

TEST_F(TovGMAppsFlyerEventsTest, ReportSendsAtOnceWithTheValuesInOrderAlsoWithoutABridge) {
  ASSERT_TRUE(AppsFlyerSdk::LoadSettingsText(SdkSettings().dump(), "appsflyer.json"));
  // The call is static and works with neither a bridge nor a client in the world. No frame runs
  // before the check, so the event must have reached the SDK within the call.
  TovGMAppsFlyerController::Report("ATTCustomOverlay", {{"AbTestId", "3"}, {"Result", "Allow"}, {"Count", "3"}});
  ASSERT_EQ(Events(), std::vector<std::string>{"ATTCustomOverlay"});
  EXPECT_EQ(LastValues(), (EventValues{{"AbTestId", "3"}, {"Result", "Allow"}, {"Count", "3"}}));
}

TEST_F(TovGMAppsFlyerEventsTest, OnAPlatformThatNeedsNoAuthorizationNoConsentEventIsEverSent) {
  StartLaterSession();
  // The authorization hooks are left at their defaults here, which the probe would otherwise
  // replace. Both events are raised, yet the count stays 0 although the prompt passes 1, so the
  // bridge does not even note the prompt's values.
  TovGmIDFAController::AuthorizationStatusChanged.Invoke(IDFAAuthorizationStatus::Authorized);
  TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Invoke(true, true, 1);
  RunSeconds(1);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(TovGMAppsFlyerController::AuthorizationCount(), 0);
}

TEST_F(TovGMAppsFlyerEventsTest, AuthorizationAnswersWaitForTheClientAndCarryThePromptsValues) {
  // A platform that asks: the answer comes before the client is up.
  TovGMAppsFlyerControllerProbe::AuthorizationNeeded(IDFAAuthorizationStatus::NotDetermined);
  // The "error" answer keeps conversion data, and with it the attribution post, out of this test.
  ASSERT_TRUE(AppsFlyerSdk::LoadSettingsText(SdkSettings("error").dump(), "appsflyer.json"));
  AddBridge();
  RunFrames(1);
  TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Invoke(true, true, 2);
  TovGmIDFAController::AuthorizationStatusChanged.Invoke(IDFAAuthorizationStatus::Denied);
  RunSeconds(1);
  EXPECT_TRUE(Events().empty());  // held: the client is not initialized
  // The status is logged as soon as it arrives, in the prefix position of the log line, even
  // though its event is still held back.
  EXPECT_TRUE(HasDebug("Report Authorization status: ", "Denied"));

  GoOnline();
  AddClient();
  RunFrames(2);
  AnswerInitialize();  // A/B test 3, group 2
  // The held events leave shortly after the handshake is answered, not during the answer itself,
  // so a little time has to pass.
  RunSeconds(0.1);
  const EventValues initiated = {{"AbTestId", "3"},   {"AbTestGroup", "2"},  {"Result", "Initiated"},
                                 {"AtStart", "True"}, {"IsInitial", "True"}, {"Count", "2"}};
  const EventValues denied = {{"AbTestId", "3"},   {"AbTestGroup", "2"},  {"Result", "Denied"},
                              {"AtStart", "True"}, {"IsInitial", "True"}, {"Count", "2"}};
  // A reference to the SDK's live list: events logged further down appear in it without fetching
  // it again.
  const auto& events = AppsFlyerSdk::LoggedEvents();
  // Held events keep the order in which they were raised and go out ahead of the first session
  // report.
  ASSERT_EQ(Events(), (std::vector<std::string>{"ATTNativeOverlay", "ATTNativeOverlay", "FirstSession"}));
  EXPECT_EQ(events[0].eventValues, initiated);
  EXPECT_EQ(events[1].eventValues, denied);
  EXPECT_TRUE(
      HasDebug("ATTNativeOverlay event Reported!\nAbTestId: 3\nAbTestGroup: 2\nResult: Denied\nAtStart: "
               "True\nIsInitial: True\nCount: 2"));

  // The handler stays subscribed: a later answer is reported at once, with the latest prompt's values.
  TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Invoke(false, false, 3);
  TovGmIDFAController::AuthorizationStatusChanged.Invoke(IDFAAuthorizationStatus::Authorized);
  // Three events from before plus two new ones: index 3 is the new prompt's "Initiated" and index
  // 4 the answer. No frame runs in between, because with the client up nothing is held any more.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[4].eventValues, (EventValues{{"AbTestId", "3"},
                                                {"AbTestGroup", "2"},
                                                {"Result", "Authorized"},
                                                {"AtStart", "False"},
                                                {"IsInitial", "False"},
                                                {"Count", "3"}}));
}

TEST_F(TovGMAppsFlyerEventsTest, AnAnswerAlreadyGivenAtStartSubscribesNothing) {
  // The platform asks its users, but this one has answered before the start. The later prompt and
  // the changed answer are then both ignored, leaving the first session report as the only event.
  TovGMAppsFlyerControllerProbe::AuthorizationNeeded(IDFAAuthorizationStatus::Authorized);
  StartApp();
  TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Invoke(true, true, 1);
  TovGmIDFAController::AuthorizationStatusChanged.Invoke(IDFAAuthorizationStatus::Denied);
  RunSeconds(0.1);
  EXPECT_EQ(Events(), std::vector<std::string>{"FirstSession"});
}

}  // namespace
}  // namespace attribution_test
