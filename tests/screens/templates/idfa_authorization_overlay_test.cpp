// IDFAAuthorizationOverlay: its show count, the banner hidden while it is open and restored after,
// the remote texts, the pulsing glow, the two decisions and their reports to Facebook and
// AppsFlyer once the back-end client is initialized. This platform's authorization flow never
// asks for the overlay, so the tests raise the flow's events themselves.

#include "screens/templates/idfa_authorization_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/tov_ad_controller.h"
#include "gm/tov_gm_idfa_controller.h"
#include "navigation/overlay_params.h"
#include "platform/sdk/appsflyer/appsflyer_sdk.h"
#include "platform/sdk/facebook/facebook_sdk.h"
#include "platform/prefs/player_prefs.h"
#include "tests/screens/templates/screens_fixture.h"

namespace {

using facebook::FacebookSdk;
using TovanGM::IDFAAuthorizationStatus;
using TovanGM::TovGmIDFAController;
using TovanTemplates::IDFAAuthorizationOverlay;

// Opens the consent overlay through the authorization flow's event, answers it by clicking its
// buttons, and reads the effects from the stored show count, the banner, the texts, the glow and
// the events the two SDKs logged. Request opens it and waits out the animation, and
// ShowAndSayLater adds the click and the close. InitializeEverything must have run before a test
// can expect reports, and a banner needs GoOnline first. Waits of 0.09 to 0.11 s are set around
// the hiding routine's tick of a tenth of a second.
constexpr const char* kShowCountKey = "attOverlayTotalShowCountKey";

class IDFAAuthorizationOverlayTest : public screens_test::ScreensFixture {
 protected:
  IDFAAuthorizationOverlay& consent() { return Find<IDFAAuthorizationOverlay>("Overlays/IDFAAuthorizationOverlay"); }
  engine::Button& later() { return *consent()._laterButton.Get(); }
  engine::Button& allow() { return *consent()._allowButton.Get(); }
  engine::Image& glow() { return *consent()._glowImage.Get(); }

  // The flow asks for the custom screen; runs until the overlay has finished opening.
  void Request(bool atStart = false, bool isInitial = false) {
    TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(atStart, isInitial);
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // checks still run and may fail as a consequence.
    ASSERT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
    RunSeconds(0.35);
  }
  bool RunUntilClosed() {
    // False means that an overlay was still active after a second, so callers assert on the
    // result.
    return RunUntil([this] { return ActiveOverlay().empty(); }, 1);
  }
  // One full showing: it raises the stored count by one and leaves no overlay active, so calls can
  // follow each other directly.
  void ShowAndSayLater(bool atStart = false, bool isInitial = false) {
    Request(atStart, isInitial);
    ASSERT_TRUE(Click(later()));
    ASSERT_TRUE(RunUntilClosed());
  }

  // The banner on screen, through the real policy, wrapper and stand-in.
  void ShowBanner() {
    GoOnline();
    ads->StartBanner();
    ASSERT_TRUE(RunUntil([this] { return ads->IsBannerVisible(); }, 5));
  }

  // The SDK's received "ATTCustomOverlay" events, in order.
  static std::vector<facebook::AppEventRecord> FacebookDecisions() {
    std::vector<facebook::AppEventRecord> out;
    // The log can hold other events as well; filtering by name makes index 0 the first decision,
    // index 1 the second, and so on.
    for (const auto& e : FacebookSdk::LoggedEvents())
      if (e.eventName == "ATTCustomOverlay") out.push_back(e);
    return out;
  }
  static std::vector<appsflyer::InAppEventRecord> AppsFlyerDecisions() {
    std::vector<appsflyer::InAppEventRecord> out;
    for (const auto& e : appsflyer::AppsFlyerSdk::LoggedEvents())
      if (e.eventName == "ATTCustomOverlay") out.push_back(e);
    return out;
  }
  // The client initialized and both SDKs ready to take reports.
  void InitializeEverything() {
    InitializeOnline();
    // Facebook is activated some time after the client is initialized, so the helper waits up to
    // three seconds for it.
    ASSERT_TRUE(RunUntil([] { return TovanFacebook::TovFacebookController::IsActivated(); }, 3));
  }
};

TEST_F(IDFAAuthorizationOverlayTest, TheThirdShowingReportsCountThreeAndLeavesThreeStored) {
  InitializeEverything();
  // The flags differ from showing to showing, so a report that kept an earlier showing's flags
  // would not match below.
  ShowAndSayLater(true, true);
  ShowAndSayLater(false, true);
  ShowAndSayLater(false, false);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(kShowCountKey), 3);

  const auto decisions = FacebookDecisions();
  ASSERT_EQ(decisions.size(), 3u);
  // Facebook receives the ids and the count as numbers, but the flags as the words "True" and
  // "False".
  const facebook::Parameters expected{{"AbTestId", 3},   {"AbTestGroup", 2},      {"Result", "Later"},
                                      {"AtStart", "False"}, {"IsInitial", "False"}, {"Count", 3}};
  EXPECT_EQ(decisions[2].parameters, expected);
  // The count travels only as a parameter, not as the event's value to sum.
  EXPECT_FALSE(decisions[2].valueToSum.has_value());
  EXPECT_EQ(decisions[0].parameters.at("AtStart"), facebook::ParameterValue("True"));
  EXPECT_EQ(decisions[0].parameters.at("Count"), facebook::ParameterValue(1));
  // AppsFlyer takes every value as text, in the table's order.
  const auto flown = AppsFlyerDecisions();
  ASSERT_EQ(flown.size(), 3u);
  EXPECT_EQ(flown[2].eventValues, (appsflyer::EventValues{{"AbTestId", "3"},
                                                          {"AbTestGroup", "2"},
                                                          {"Result", "Later"},
                                                          {"AtStart", "False"},
                                                          {"IsInitial", "False"},
                                                          {"Count", "3"}}));
  // The log line calls the last entry ShowCount, while the event's own key is Count.
  const std::string details = "\nAbTestId: 3\nAbTestGroup: 2\nResult: Later\nAtStart: False\nIsInitial: False\nShowCount: 3";
  // Exactly one match, because the lines of the first two showings end in counts 1 and 2.
  EXPECT_EQ(log().CountContaining("[DEBUG] [IDFAAuthorizationOverlay] : Facebook - ATTCustomOverlay event Reported!" + details), 1u);
  EXPECT_EQ(log().CountContaining("[DEBUG] [IDFAAuthorizationOverlay] : AppsFlyer - ATTCustomOverlay event Reported!" + details), 1u);
}

TEST_F(IDFAAuthorizationOverlayTest, DecisionsBeforeTheClientIsInitializedAreReportedAfterItEachWithItsOwnCount) {
  // Two decisions are left pending here, Later with count 1 and Allow with count 2, and neither
  // may be reported or logged yet.
  ShowAndSayLater(true, true);
  Request();
  ASSERT_TRUE(Click(allow()));
  RunSeconds(2);
  EXPECT_TRUE(FacebookDecisions().empty());
  EXPECT_TRUE(AppsFlyerDecisions().empty());
  EXPECT_EQ(log().CountContaining("ATTCustomOverlay event Reported!"), 0u);

  InitializeEverything();
  const auto decisions = FacebookDecisions();
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[0].parameters.at("Result"), facebook::ParameterValue("Later"));
  // By now the stored count is 2, so a report that read it when sending would give 2 for both
  // decisions; each must carry the count of its own showing.
  EXPECT_EQ(decisions[0].parameters.at("Count"), facebook::ParameterValue(1));
  EXPECT_EQ(decisions[1].parameters.at("Result"), facebook::ParameterValue("Allow"));
  EXPECT_EQ(decisions[1].parameters.at("Count"), facebook::ParameterValue(2));
  const auto flown = AppsFlyerDecisions();
  ASSERT_EQ(flown.size(), 2u);
  EXPECT_EQ(flown[0].eventValues.back(), (std::pair<std::string, std::string>{"Count", "1"}));
  // The values are an ordered list of pairs: Result is the third entry and Count the last.
  EXPECT_EQ(flown[1].eventValues[2], (std::pair<std::string, std::string>{"Result", "Allow"}));
  EXPECT_EQ(flown[1].eventValues.back(), (std::pair<std::string, std::string>{"Count", "2"}));
}

TEST_F(IDFAAuthorizationOverlayTest, LaterClosesAtOnceWithoutAskingForAuthorization) {
  Request(true, true);
  ASSERT_TRUE(Click(later()));
  // Both buttons are off right after the click, while the overlay is still closing, so that time
  // gives no room for a second decision.
  EXPECT_FALSE(later().interactable());
  EXPECT_FALSE(allow().interactable());
  EXPECT_TRUE(RunUntilClosed());
  EXPECT_FALSE(TovGmIDFAController::IDFAAuthorizationRequested());
  EXPECT_FALSE(consent().gameObject().activeSelf());
}

TEST_F(IDFAAuthorizationOverlayTest, AllowAsksForAuthorizationAndWaitsForTheAnswerBeforeClosing) {
  Request(true, false);
  ASSERT_TRUE(Click(allow()));
  EXPECT_FALSE(later().interactable());
  EXPECT_FALSE(allow().interactable());
  EXPECT_TRUE(TovGmIDFAController::IDFAAuthorizationRequested());
  // However long the answer takes, the overlay stays; no time-out closes it within these ten
  // seconds.
  RunSeconds(10);
  EXPECT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
  EXPECT_FALSE(Click(later())) << "decided: the buttons take no second answer";

  // The test raises the answer itself, and this event is what lets the overlay close.
  TovGmIDFAController::AuthorizationStatusChanged.Invoke(IDFAAuthorizationStatus::Authorized);
  EXPECT_TRUE(RunUntilClosed());
  // The next showing takes decisions again.
  Request();
  EXPECT_TRUE(later().interactable());
  EXPECT_TRUE(allow().interactable());
  // The second showing has no decision yet but is already counted, so the count rises on opening.
  EXPECT_EQ(engine::PlayerPrefs::GetInt(kShowCountKey), 2);
}

TEST_F(IDFAAuthorizationOverlayTest, AVisibleBannerIsHiddenWithinATenthOfASecondAndShownAgainOnClose) {
  ShowBanner();
  Request();  // 0.35 s
  EXPECT_FALSE(ads->IsBannerVisible());
  // The overlay remembers that the banner was visible, and this memory decides whether closing
  // shows it again.
  EXPECT_TRUE(consent().LastBannerVisibility());
  // Anything that shows it meanwhile is undone at the next tick of the routine.
  ads->ToggleBannerVisibility(true);
  EXPECT_TRUE(ads->IsBannerVisible());
  RunSeconds(0.1);
  EXPECT_FALSE(ads->IsBannerVisible());

  ASSERT_TRUE(Click(later()));
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_TRUE(ads->IsBannerVisible());
  EXPECT_FALSE(consent().IsHidingBanner());
  // Time for about ten more ticks; a routine still alive would have hidden the banner again.
  RunSeconds(1);
  EXPECT_TRUE(ads->IsBannerVisible()) << "the hiding routine ended with the overlay";
}

TEST_F(IDFAAuthorizationOverlayTest, TheFirstHideComesATenthOfASecondOfGameTimeAfterTheOpening) {
  ShowBanner();
  // Raised directly, because Request would run 0.35 s and pass the moment under test.
  TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(false, false);
  // 0.09 s is just short of the first tick and 0.09 + 0.02 = 0.11 s just past it.
  RunSeconds(0.09);
  EXPECT_TRUE(ads->IsBannerVisible());
  RunSeconds(0.02);
  EXPECT_FALSE(ads->IsBannerVisible());
}

TEST_F(IDFAAuthorizationOverlayTest, ABannerNeverVisibleIsNotShownOnClose) {
  GoOnline();
  ShowAndSayLater();
  RunSeconds(0.5);
  EXPECT_FALSE(ads->IsBannerVisible());
  // The log shows that nobody even asked for the banner; the visibility alone would also be false
  // if a request had found no banner to show.
  EXPECT_EQ(log().CountContaining("Toggle Banner: True"), 0u);
}

TEST_F(IDFAAuthorizationOverlayTest, ABannerThatLoadsWhileTheOverlayIsOpenIsHiddenAndShownAfterIt) {
  GoOnline();
  Request();
  // Nothing was visible at the opening, so the memory starts false and only the banner's arrival
  // turns it true.
  EXPECT_FALSE(consent().LastBannerVisibility());
  ads->StartBanner();  // it loads in a second and shows
  ASSERT_TRUE(RunUntil([this] { return consent().LastBannerVisibility(); }, 5));
  EXPECT_TRUE(consent().IsHidingBanner());
  // Slightly more than one tick, so the routine has had its turn whatever the phase it was in.
  RunSeconds(0.11);
  EXPECT_FALSE(ads->IsBannerVisible());
  // Shown again by someone else: the one routine hides it again; no second routine is started.
  ads->ToggleBannerVisibility(true);
  EXPECT_TRUE(ads->IsBannerVisible());
  RunSeconds(0.11);
  EXPECT_FALSE(ads->IsBannerVisible());
  EXPECT_EQ(log().CountContaining("ALREADY exists"), 0u) << "one routine for the fill and the visibility change";

  ASSERT_TRUE(Click(later()));
  ASSERT_TRUE(RunUntilClosed());
  // The banner was never on screen before the overlay opened, yet it is shown now, because its
  // arrival during the showing was remembered.
  EXPECT_TRUE(ads->IsBannerVisible());
}

TEST_F(IDFAAuthorizationOverlayTest, TheTextsAreTheRemoteValuesOfTheOpening) {
  Request();
  // No settings have been received yet, so these are the default texts.
  EXPECT_EQ(consent()._headerText->text(),
            "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!");
  EXPECT_EQ(consent()._descriptionText->text(), "97% of users want to see tailored ads.");
  ASSERT_TRUE(Click(later()));
  ASSERT_TRUE(RunUntilClosed());

  (void)TovanGM::TovGm::RemoteSettings();
  auto answer = Answer();
  // The settings travel as JSON text inside the answer, hence the dump to a string instead of a
  // nested object.
  answer["settings"] = nlohmann::json{{"idfaAuthorizationHeader", "<b>Allow</b> for fewer random ads"},
                                      {"idfaAuthorizationDesc", "Most players do."}}
                           .dump();
  InitializeOnline(answer);
  EXPECT_EQ(consent()._headerText->text(),
            "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!")
      << "a closed overlay keeps its texts until the next opening";
  Request();
  EXPECT_EQ(consent()._headerText->text(), "<b>Allow</b> for fewer random ads");
  EXPECT_EQ(consent()._descriptionText->text(), "Most players do.");
}

TEST_F(IDFAAuthorizationOverlayTest, TheGlowPulsesWhileOpenAndRestsFullyOpaqueAfterADecision) {
  // Read before the opening, since the pulse changes the alpha from then on.
  const engine::Color initial = glow().color();
  TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(false, false);
  RunSeconds(0.6);
  // The alpha falls to 0 in 0.6 s and is back at its first value after 1.2 s; the tolerance allows
  // for frames that do not land exactly on the turning points.
  EXPECT_NEAR(glow().color().a, 0, 0.03);
  RunSeconds(0.6);
  EXPECT_NEAR(glow().color().a, initial.a, 0.03);
  EXPECT_NEAR(glow().color().g, initial.g, 1e-4) << "only the alpha pulses";

  ASSERT_TRUE(Click(allow()));
  // Allow keeps the overlay open until an answer comes, so the pulse has to be stopped by the
  // decision itself and not by the close.
  EXPECT_FALSE(consent().GlowTween().IsAlive());
  // The alpha is set to 1 whatever it was at first, while the other channels keep their initial
  // values.
  EXPECT_EQ(glow().color(), (engine::Color{initial.r, initial.g, initial.b, 1}));
  RunSeconds(0.5);
  EXPECT_EQ(glow().color().a, 1);
}

TEST_F(IDFAAuthorizationOverlayTest, OpenedWithPlainOverlayParamsItReportsBothFlagsFalse) {
  InitializeEverything();
  // Opened by name through the overlay manager and not by the flow's event, so no consent
  // parameters come with it.
  ASSERT_NE(overlays().Open("IDFAAuthorizationOverlay"), nullptr);
  RunSeconds(0.35);
  EXPECT_EQ(consent().ConsentParams(), nullptr);
  ASSERT_TRUE(Click(later()));
  // Read without waiting for the close: with the client already initialized, the report goes out
  // with the decision.
  const auto decisions = FacebookDecisions();
  ASSERT_EQ(decisions.size(), 1u);
  // Missing parameters count as false for both flags, and the report still carries both keys.
  EXPECT_EQ(decisions[0].parameters.at("AtStart"), facebook::ParameterValue("False"));
  EXPECT_EQ(decisions[0].parameters.at("IsInitial"), facebook::ParameterValue("False"));
}

}  // namespace
