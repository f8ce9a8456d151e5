// CommonUiController: started by the app's load step, it registers the update popup when the
// back-end client demands an update and opens the consent overlay when the authorization flow
// asks for the custom screen, waiting for an active overlay to close first.

#include "screens/templates/common_ui_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_idfa_controller.h"
#include "navigation/overlay_params.h"
#include "platform/core/app_load.h"
#include "screens/templates/idfa_authorization_overlay.h"
#include "screens/templates/update_required_popup.h"
#include "platform/prefs/player_prefs.h"
#include "tests/screens/templates/screens_fixture.h"

namespace {

using TovanGM::TovGmControllerBase;
using TovanGM::TovGmIDFAController;
using TovanTemplates::CommonUiController;
using TovanTemplates::IDFAAuthorizationOverlay;

class CommonUiControllerTest : public screens_test::ScreensFixture {
 protected:
  IDFAAuthorizationOverlay& consent() { return Find<IDFAAuthorizationOverlay>("Overlays/IDFAAuthorizationOverlay"); }
  // Runs frames until no overlay is active (an animated close takes 0.2 s).
  bool RunUntilNoOverlay() {
    return RunUntil([this] { return ActiveOverlay().empty(); }, 2);
  }
};

TEST_F(CommonUiControllerTest, BothControllersStartWhenTheAppLoadsAndNotBefore) {
  for (const char* name : {"TovanTemplates.CommonUiController", "TovanTemplates.AdUiController"})
    EXPECT_TRUE(engine::AppLoad::HasRun(name)) << name;

  // A process whose load step has not run yet: nobody hears the client.
  CommonUiController::ResetForTesting();
  TovGmControllerBase::UpdateRequired.Invoke();
  RunFrames(2);
  EXPECT_EQ(ActivePopup(), "");

  engine::AppLoad::ResetForTesting();
  engine::AppLoad::Run();
  engine::AppLoad::Run();  // a second run starts nothing twice
  CommonUiController::Initialize();  // nor does a second call of the step itself
  EXPECT_EQ(TovGmControllerBase::UpdateRequired.Count(), 1u);
  TovGmControllerBase::UpdateRequired.Invoke();
  RunFrames(1);  // the wait list opens it at the end of the frame
  EXPECT_EQ(ActivePopup(), "UpdateRequiredPopup");
}

TEST_F(CommonUiControllerTest, TheUpdatePopupOpensUnderAnOpenOverlayAndItsButtonOpensTheStorePage) {
  ASSERT_NE(overlays().Open("NoInternetOverlay"), nullptr);
  TovGmControllerBase::UpdateRequired.Invoke();
  EXPECT_TRUE(popups().ExistsInQueue("UpdateRequiredPopup"));
  RunFrames(1);
  // The popup manager is independent of overlays: the popup is open, the overlay still on top.
  EXPECT_EQ(ActivePopup(), "UpdateRequiredPopup");
  EXPECT_EQ(ActiveOverlay(), "NoInternetOverlay");
  RunSeconds(0.4);  // both have finished opening
  auto& ok = *Find<TovanTemplates::UpdateRequiredPopup>("Popups/UpdateRequiredPopup")._okButton.Get();
  EXPECT_FALSE(Click(ok)) << "the overlay's card covers the popup";
  EXPECT_TRUE(backend().opened().empty());

  overlays().Close();
  ASSERT_TRUE(RunUntilNoOverlay());
  ASSERT_TRUE(Click(ok));
  EXPECT_EQ(backend().opened(), std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.tovan.runner"});
  EXPECT_EQ(ActivePopup(), "UpdateRequiredPopup");  // an update is required: the popup stays
}

TEST_F(CommonUiControllerTest, AConsentRequestWithNoOverlayOpensTheConsentOverlayAtOnceWithItsFlags) {
  TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(true, false);
  EXPECT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
  const auto& params = consent().ConsentParams();
  ASSERT_NE(params, nullptr);
  EXPECT_TRUE(params->OpenedAtStart);
  EXPECT_FALSE(params->IsInitial);
  EXPECT_FALSE(params->IgnoreCloseButton);
  EXPECT_TRUE(params->ShowBackgroundImage);
  EXPECT_TRUE(params->AnimationEnabled);
  EXPECT_TRUE(CommonUiController::OpenedAtStart());
  EXPECT_FALSE(CommonUiController::IsInitial());
}

TEST_F(CommonUiControllerTest, AConsentRequestWaitsForTheActiveOverlayAndOpensWithTheLatestFlags) {
  ASSERT_NE(overlays().Open("LoadingOverlay"), nullptr);
  TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(true, true);
  TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(false, true);  // a second while waiting
  RunSeconds(1);
  EXPECT_EQ(ActiveOverlay(), "LoadingOverlay");
  EXPECT_TRUE(CommonUiController::IsWaitingForOverlayToClose());

  overlays().Close();
  ASSERT_TRUE(RunUntil([this] { return ActiveOverlay() == "IDFAAuthorizationOverlay"; }, 1));
  EXPECT_FALSE(CommonUiController::IsWaitingForOverlayToClose());
  EXPECT_FALSE(consent().ConsentParams()->OpenedAtStart);
  EXPECT_TRUE(consent().ConsentParams()->IsInitial);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("attOverlayTotalShowCountKey"), 1) << "one overlay for both requests";
}

TEST_F(CommonUiControllerTest, AnOverlayOpenedByAnotherListenerOfTheSameCloseMakesTheRequestWaitAgain) {
  ASSERT_NE(overlays().Open("LoadingOverlay"), nullptr);
  // Subscribed before the request: it runs first and takes the free slot.
  bool opened = false;
  auto takesTheSlot = overlays().Closed.Connect([this, &opened](const std::string&) {
    if (!opened) opened = overlays().Open("AdsNotReadyOverlay") != nullptr;
  });
  TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Invoke(false, false);
  overlays().Close();
  ASSERT_TRUE(RunUntil([this] { return ActiveOverlay() != "LoadingOverlay"; }, 1));
  EXPECT_EQ(ActiveOverlay(), "AdsNotReadyOverlay");
  EXPECT_TRUE(CommonUiController::IsWaitingForOverlayToClose()) << "the request is not lost";
  EXPECT_EQ(log().CountContaining("is ALREADY active"), 0u);

  overlays().Close();
  EXPECT_TRUE(RunUntil([this] { return ActiveOverlay() == "IDFAAuthorizationOverlay"; }, 1));
}

}  // namespace
