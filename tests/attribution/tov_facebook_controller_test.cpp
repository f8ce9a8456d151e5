/*
 * Drives the Facebook reporter through whole runs of the app on a manual clock: start, SDK
 * initialization, activation, and restarts that keep only the stored preferences. Reports made
 * before activation are held and then sent in order, while a failed initialization drops them. The
 * first open and the first completed level also leave a mark in the preferences, so a later run
 * can send what an earlier one still owed, and just once. Where the user must be asked about
 * tracking, activation waits for the answer. Because a restart clears the SDK's record, Sent()
 * after it shows the new run alone.
 */
#include "attribution/tov_facebook_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/tov_ad_controller.h"
#include "platform/core/app_load.h"
#include "platform/core/log.h"
#include "tests/attribution/tov_facebook_fixture.h"

namespace attribution_test {
namespace {

using engine::LogType;
using engine::PlayerPrefs;
using facebook::Parameters;
using Status = TovanGM::IDFAAuthorizationStatus;
using Strings = std::vector<std::string>;
using TovanFacebook::TovFacebookControllerProbe;
using TovanGM::TovGmIDFAController;

// Starts nothing by itself, unlike the ads suite, because these tests set preferences,
// authorization or SDK state before the reporter starts.
class TovFacebookControllerTest : public TovFacebookFixture {};

TEST_F(TovFacebookControllerTest, StartsItselfWhenTheAppLoads) {
  const Strings names = engine::AppLoad::Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "TovanFacebook.TovFacebookController"), names.end());

  // The settings must be loaded before the load-time step runs, since initialization fails without
  // them.
  LoadSdk();
  engine::AppLoad::ResetForTesting();
  engine::AppLoad::Run();
  EXPECT_TRUE(engine::AppLoad::HasRun("TovanFacebook.TovFacebookController"));
  EXPECT_TRUE(TovFacebookController::IsFirstSession());
  EXPECT_TRUE(HasDebug("Initializing Facebook SDK"));
  RunSeconds(kInitSeconds + 0.1);
  EXPECT_EQ(Sent(), Strings{"FB_FirstOpen"});
}

TEST_F(TovFacebookControllerTest, FirstOpenIsSentOnceAfterActivationAndNeverAfterARestart) {
  int activated = 0;
  // Connected before the start so that no activation can be missed, and after the fixture's reset.
  const auto subscription = TovFacebookController::Activated.Connect([&activated] { ++activated; });
  Start();
  EXPECT_TRUE(TovFacebookController::IsFirstSession());
  // The default of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(PlayerPrefs::GetInt("gmFbIsFirstTime", -1), 0);
  EXPECT_TRUE(FacebookSdk::LoggedEvents().empty());  // held until activation
  // The one held report is the first open, which the start itself queued.
  EXPECT_EQ(TovFacebookController::HeldReportCount(), 1u);

  RunSeconds(kInitSeconds + 0.1);
  EXPECT_TRUE(TovFacebookController::IsActivated());
  EXPECT_EQ(activated, 1);
  EXPECT_EQ(Sent(), Strings{"FB_FirstOpen"});
  EXPECT_EQ(TovFacebookController::HeldReportCount(), 0u);
  EXPECT_EQ(FacebookSdk::AdvertiserTrackingEnabled(), std::optional<bool>(true));  // no authorization here
  EXPECT_TRUE(HasDebug("Facebook initialize result: True"));
  EXPECT_TRUE(HasDebug("FB_FirstOpen logged", "Report"));
  EXPECT_TRUE(log().Has(LogType::Info, Line("Facebook activated")));

  // Two restarts show that the first of them does not bring the first open back for the next.
  for (int run = 0; run < 2; ++run) {
    Restart();
    RunSeconds(kInitSeconds + 0.1);
    EXPECT_FALSE(TovFacebookController::IsFirstSession());
    EXPECT_TRUE(TovFacebookController::IsActivated());
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(TovFacebookControllerTest, AFirstOpenNotYetTakenBySdkIsSentByTheNextRun) {
  Start();
  RunFrames(1);  // the app ends before the SDK is activated
  Restart();
  // The session no longer counts as the first, yet the event is still owed: being the first
  // session and having sent the first open are tracked apart.
  EXPECT_FALSE(TovFacebookController::IsFirstSession());
  RunSeconds(kInitSeconds + 0.1);
  EXPECT_EQ(Sent(), Strings{"FB_FirstOpen"});
  // A third run shows that the late sending was recorded too.
  Restart();
  RunSeconds(kInitSeconds + 0.1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TovFacebookControllerTest, FirstLevelCompletedIsSentOnceEvenAcrossRestarts) {
  StartActivated();
  TovFacebookController::ReportFirstLevelCompleted();
  TovFacebookController::ReportFirstLevelCompleted();
  EXPECT_EQ(Sent(), (Strings{"FB_FirstOpen", "FB_FirstLevelCompleted"}));
  EXPECT_EQ(PlayerPrefs::GetInt("facebookFirstLevelCompleted"), 1);

  Restart();
  RunSeconds(kInitSeconds + 0.1);
  TovFacebookController::ReportFirstLevelCompleted();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TovFacebookControllerTest, FirstLevelCompletedReadsAnyStoredValueButOneAsNotSent) {
  // Only a stored 1 means sent. If 5 were read as sent, the last event would still be
  // FB_FirstOpen.
  PlayerPrefs::SetInt("facebookFirstLevelCompleted", 5);
  StartActivated();
  TovFacebookController::ReportFirstLevelCompleted();
  EXPECT_EQ(Last().eventName, "FB_FirstLevelCompleted");
}

TEST_F(TovFacebookControllerTest, AFirstLevelCompletedHeldWhenTheRunEndsIsSentByTheNextRun) {
  Start();
  TovFacebookController::ReportFirstLevelCompleted();  // before activation
  Restart();
  // The event could now come from two sources, the report left by the first run and this call, and
  // must still appear once.
  TovFacebookController::ReportFirstLevelCompleted();  // the game may not call it again; if it does, still once
  RunSeconds(kInitSeconds + 0.1);
  EXPECT_EQ(Sent(), (Strings{"FB_FirstOpen", "FB_FirstLevelCompleted"}));
  Restart();
  RunSeconds(kInitSeconds + 0.1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TovFacebookControllerTest, ReportsBeforeActivationAreSentAtActivationInReportOrder) {
  Start();
  TovFacebookController::Report("ATTCustomOverlay", std::nullopt,
                                {{"AbTestId", 12}, {"AbTestGroup", 2}, {"Result", "Later"}, {"Count", 3}});
  TovanAd::TovAdController::InterstitialStartAttempted.Invoke();
  TovFacebookController::Report("Scored", 2.5f);
  // At 0.4 s the SDK is still initializing, with 0.5 s needed. The 0.2 s run further down takes
  // the clock to 0.6 s, past activation.
  RunSeconds(kInitSeconds - 0.1);
  EXPECT_TRUE(FacebookSdk::LoggedEvents().empty());
  // The first open plus the three reports above, one of them raised through an ad event.
  EXPECT_EQ(TovFacebookController::HeldReportCount(), 4u);

  RunSeconds(0.2);
  EXPECT_EQ(Sent(), (Strings{"FB_FirstOpen", "ATTCustomOverlay", "FB_InterstitialAttempt", "Scored"}));
  const auto& events = FacebookSdk::LoggedEvents();
  // Index 0 is the first open, so the reports of this test begin at 1. The parameters must keep
  // their order of meaning: numbers stay numbers and text stays text after being held.
  EXPECT_EQ(events[1].parameters,
            (Parameters{{"AbTestId", 12}, {"AbTestGroup", 2}, {"Result", "Later"}, {"Count", 3}}));
  EXPECT_FALSE(events[1].valueToSum.has_value());
  EXPECT_EQ(events[3].valueToSum, std::optional<float>(2.5f));
  EXPECT_TRUE(events[3].activated);  // activate-app went before them

  // Once activated, a report goes at once.
  TovFacebookController::Report("Now");
  EXPECT_EQ(Last().eventName, "Now");
}

TEST_F(TovFacebookControllerTest, WhereAuthorizationIsAskedNothingIsSentUntilTheUserAnswers) {
  struct Case {
    Status answer;
    bool tracking;
  };
  for (const Case c : {Case{Status::Authorized, true}, Case{Status::Denied, false}, Case{Status::Restricted, false}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // The fixture resets only once per test, so each round clears the process state itself.
    // Deleting the preferences makes the first open due again, which the expected list relies on.
    ResetFacebook();
    PlayerPrefs::DeleteAll();
    log().Clear();
    TovFacebookControllerProbe::AuthorizationNeeded(Status::NotDetermined);
    nlohmann::json settings = SdkSettings();
    settings["activationNeedsTrackingFlag"] = true;  // as the SDK is on such a platform
    Start(settings);
    // Ten times the initialization time, so what still holds the reports back is the missing
    // answer and not a slow SDK, as IsInitialized confirms.
    RunSeconds(5);
    TovFacebookController::Report("WhileAsking");
    EXPECT_TRUE(FacebookSdk::IsInitialized());
    EXPECT_FALSE(TovFacebookController::IsActivated());
    EXPECT_TRUE(FacebookSdk::LoggedEvents().empty());
    EXPECT_TRUE(HasDebug("Wait for authorization!"));

    // The probe's own status stays NotDetermined, so the tracking flag must come from the value
    // passed with the event.
    TovGmIDFAController::AuthorizationStatusChanged.Invoke(c.answer);
    EXPECT_EQ(Sent(), (Strings{"FB_FirstOpen", "WhileAsking"}));
    EXPECT_EQ(FacebookSdk::AdvertiserTrackingEnabled(), std::optional<bool>(c.tracking));
    EXPECT_TRUE(HasDebug(std::string("FacebookAdvertiserTrackingEnabled: ") + (c.tracking ? "True" : "False")));

    // The handler was one-shot.
    TovGmIDFAController::AuthorizationStatusChanged.Invoke(Status::Authorized);
    EXPECT_EQ(FacebookSdk::ActivateCount(), 1);
    EXPECT_EQ(FacebookSdk::AdvertiserTrackingEnabled(), std::optional<bool>(c.tracking));
  }
}

TEST_F(TovFacebookControllerTest, AnAnswerGivenBeforeTheSdkIsUpActivatesWithoutWaiting) {
  // The answer is known from the start, so no status event is raised. Denied switches tracking off
  // but does not stop activation or the first open.
  TovFacebookControllerProbe::AuthorizationNeeded(Status::Denied);
  Start();
  RunSeconds(kInitSeconds + 0.1);
  EXPECT_TRUE(TovFacebookController::IsActivated());
  EXPECT_EQ(FacebookSdk::AdvertiserTrackingEnabled(), std::optional<bool>(false));
  EXPECT_TRUE(HasDebug("AdvertiserTrackingEnabled: False"));
  EXPECT_EQ(Sent(), Strings{"FB_FirstOpen"});
}

TEST_F(TovFacebookControllerTest, AnSdkThatFailsToInitializeSendsNothingAndTheFirstOpenWaitsForALaterRun) {
  nlohmann::json failing = SdkSettings();
  failing["initializeSucceeds"] = false;
  Start(failing);
  TovFacebookController::Report("Held");
  RunSeconds(kInitSeconds + 0.1);
  TovFacebookController::Report("After");
  RunSeconds(1);
  EXPECT_FALSE(TovFacebookController::IsActivated());
  EXPECT_TRUE(FacebookSdk::LoggedEvents().empty());
  // Neither "Held" nor "After" stays queued: reports made after the failure are not collected
  // either.
  EXPECT_EQ(TovFacebookController::HeldReportCount(), 0u);  // dropped, not kept for good
  EXPECT_TRUE(log().Has(LogType::Error, Line("Failed to Initialize the Facebook SDK")));
  EXPECT_TRUE(HasDebug("Facebook initialize result: False"));
  // The two are the first open and "Held". "After" comes once the queue has been dropped, so it is
  // not counted.
  EXPECT_EQ(log().CountContaining("2 held events are dropped"), 1u);

  // Restart uses the default settings, with which the SDK succeeds. Only the first open returns,
  // because "Held" left no mark in the preferences.
  Restart();
  RunSeconds(kInitSeconds + 0.1);
  EXPECT_EQ(Sent(), Strings{"FB_FirstOpen"});
}

TEST_F(TovFacebookControllerTest, AnSdkInitializedBeforeTheReporterStartsIsActivatedAtOnce) {
  LoadSdk();
  // The test initializes the SDK itself, without callbacks, and lets it finish before the reporter
  // exists.
  FacebookSdk::Init(nullptr, nullptr);
  RunSeconds(kInitSeconds + 0.1);
  TovFacebookController::Initialize();
  // No time is run after Initialize, so activation and the first open must happen inside that
  // call.
  EXPECT_TRUE(TovFacebookController::IsActivated());
  EXPECT_EQ(Sent(), Strings{"FB_FirstOpen"});
  EXPECT_TRUE(HasDebug("Facebook SDK is already INITIALIZED!"));
}

TEST_F(TovFacebookControllerTest, TheSdkScreenPausesTheGameAndGivesBackTheTimeScaleItFound) {
  // The 0.0 case is a game already paused: putting back a fixed 1.0 would set it running. With 0.5
  // a slowed game must stay slowed.
  for (const double before : {1.0, 0.0, 0.5}) {
    SCOPED_TRACE(before);
    ResetFacebook();
    SetTimeScale(before);
    // Runs with the scale already set, so SDK initialization must also complete while game time
    // stands still at 0.0.
    StartActivated();
    FacebookSdk::CoverGame(true);
    // The scale is read after a frame has run, both when the screen covers the game and when it
    // leaves.
    RunFrames(1);
    EXPECT_EQ(world().time().TimeScale(), 0.0);
    FacebookSdk::CoverGame(false);
    RunFrames(1);
    EXPECT_EQ(world().time().TimeScale(), before);
  }
}

TEST_F(TovFacebookControllerTest, WithoutSdkSettingsTheAppRunsAndNothingIsReported) {
  // Called directly because Start() would load settings first.
  TovFacebookController::Initialize();  // the resources root has no facebook.json
  TovFacebookController::Report("Anything");
  RunSeconds(1);
  EXPECT_FALSE(TovFacebookController::IsActivated());
  EXPECT_TRUE(FacebookSdk::LoggedEvents().empty());
  // One line for the whole run, even though a report follows the failed start.
  EXPECT_EQ(log().CountContaining("FacebookSdk: no settings are loaded"), 1u);
  EXPECT_TRUE(log().Has(LogType::Error, Line("Failed to Initialize the Facebook SDK")));
}

}  // namespace
}  // namespace attribution_test
