// The overlay manager and the dimming background.

#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

// The background changes its parent as layers open and close, so a lookup by path would stop
// finding it after the first move. The fixture resolves it once, right after the base constructor
// has built the scene, and the tests then read two things from it: whether it is active, and the
// name of the root it currently sits under.
class OverlayManagerTest : public NavigationFixture {
 protected:
  OverlayManagerTest() : background_(&Object("Background")) {}
  // Found once: it moves between the roots.
  engine::Transform& background() { return *background_; }
  bool Dimmed() { return background().gameObject().activeSelf(); }
  // A missing parent gives an empty string, so the comparison fails with a readable message
  // instead of dereferencing null.
  std::string DimmedUnder() { return background().parent() != nullptr ? background().parent()->name() : ""; }

 private:
  engine::Ref<engine::Transform> background_;
};

TEST_F(OverlayManagerTest, OneOverlayAtATime) {
  ASSERT_NE(overlays().Open("LoadingOverlay"), nullptr);
  // Refused both by type name and by parameters; each attempt logs the same error, hence the count
  // of 2 below.
  EXPECT_EQ(overlays().Open("NoInternetOverlay"), nullptr);
  EXPECT_EQ(overlays().Open(std::make_shared<OverlayParams>("NoInternetOverlay")), nullptr);
  EXPECT_EQ(log().Count(engine::LogType::Error,
                        "[OverlayManager] : Can NOT open NoInternetOverlay overlay because LoadingOverlay is ALREADY active!"),
            2u);
  EXPECT_TRUE(overlays().CompareActiveContentType("LoadingOverlay"));
  EXPECT_EQ(Take(), (std::vector<std::string>{"Overlay.Opening(LoadingOverlay)", "Overlay.ActiveViewChanged(LoadingOverlay)"}));
  // Opened waits for the opening animation, so it was absent from the list above and comes alone
  // here.
  RunSeconds(0.4);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Overlay.Opened(LoadingOverlay)"}));
  overlays().Close();
  RunSeconds(0.3);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Overlay.Closing(LoadingOverlay)", "Overlay.Closed(LoadingOverlay)"}));
  // The closed view stays reachable as the previous one, although nothing is active any more.
  EXPECT_EQ(overlays().PreviousOverlayView.Get(), &View<OverlayView>("Overlays/LoadingOverlay"));
  overlays().CloseButtonClicked();
  EXPECT_EQ(log().Count(engine::LogType::Error, "[OverlayManager] : ActivePopupView is NULL!"), 1u);
}

TEST_F(OverlayManagerTest, WithoutAnimationItOpensAndClosesInsideTheCall) {
  auto& retry = Object("Overlays/NoInternetOverlay/Retry").gameObject();
  overlays().Open(std::make_shared<OverlayParams>("NoInternetOverlay", false, true, false));
  // No frame has run since Open, so all three events, Opened included, must have come from inside
  // that call.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Overlay.Opening(NoInternetOverlay)", "Overlay.ActiveViewChanged(NoInternetOverlay)",
                                              "Overlay.Opened(NoInternetOverlay)"}));
  EXPECT_TRUE(retry.activeSelf());
  EXPECT_EQ(View<OverlayView>("Overlays/NoInternetOverlay").transform().localScale(), engine::Vector3::one());
  EXPECT_TRUE(Click(*retry.GetComponent<engine::Button>()));  // the close button closes it
  EXPECT_EQ(Take(), (std::vector<std::string>{"Overlay.Closing(NoInternetOverlay)", "Overlay.Closed(NoInternetOverlay)"}));
  EXPECT_FALSE(overlays().ActiveView);
}

TEST_F(OverlayManagerTest, TheBackgroundDimsBehindTheTopMostLayer) {
  struct Step {
    const char* name;
    std::function<void()> act;
    bool dimmed;
    const char* under;
  };
  // The steps build on each other: each starts from the layers the one before left open, so they
  // can't be reordered or run alone.
  const Step steps[] = {
      {"nothing open", [] {}, false, "UI"},
      {"a popup opens: behind the popups",
       [this] {
         // Register only puts the popup on the wait list; frames have to run before it becomes
         // active.
         popups().Register("A");
         RunUntil([&] { return popups().CompareActiveContentType("A"); });
       },
       true, "Popups"},
      {"an overlay opens over it: behind the overlays", [this] { overlays().Open("LoadingOverlay"); },
       true, "Overlays"},
      {"a popup opening while the overlay is up leaves it there",
       [this] {
         // The first popup must go before B can open. The overlay stays up throughout, so it keeps
         // the background although the popup layer changes beneath it.
         popups().CloseNow();
         popups().Register("B");
         RunUntil([&] { return popups().CompareActiveContentType("B"); });
       },
       true, "Overlays"},
      {"the overlay closes: back behind the popups",
       [this] {
         overlays().Close();
         // Long enough for the overlay's closing animation to end.
         RunSeconds(0.3);
       },
       true, "Popups"},
      {"the popup closes: the background stays until all popups have closed",
       [this] {
         popups().CloseNow();
         EXPECT_TRUE(Dimmed());
       },
       true, "Popups"},
      {"all popups closed: hidden", [this] { RunSeconds(0.2); }, false, "Popups"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(Dimmed(), step.dimmed);
    // In the last step the background is hidden but still under Popups: hiding it does not move it
    // back to the UI root where it began.
    EXPECT_EQ(DimmedUnder(), step.under);
    if (step.dimmed) {
      EXPECT_EQ(background().GetSiblingIndex(), 0);  // drawn behind everything under its root
    }
  }
}

TEST_F(OverlayManagerTest, ChosenElementsRiseAboveTheDimming) {
  engine::Transform& badge = Object("Panels/Badge");
  engine::Transform& badge2 = Object("Panels/Badge2");
  // Taken before the lift, in world coordinates, because the local position may change with the
  // parent while the place on screen must not.
  const engine::Vector3 badgeAt = badge.position();
  popups().Register("UpdateRequiredPopup");
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("UpdateRequiredPopup"); }));
  EXPECT_EQ(badge.parent(), &background());  // lifted, where it was on screen
  EXPECT_NEAR(badge.position().x, badgeAt.x, 1e-3);
  EXPECT_EQ(badge2.parent()->name(), "Panels");  // the second one listing it is not visited
  popups().CloseNow();
  EXPECT_EQ(badge.parent()->name(), "Panels");
  // Each goes back as its parent's first child, in list order: the later one ends in front.
  EXPECT_EQ(badge2.GetSiblingIndex(), 0);
  // Badge goes back first and gets index 0; Badge2 then takes index 0 and pushes it to 1.
  EXPECT_EQ(badge.GetSiblingIndex(), 1);
  // Over an overlay only the overlay's elements rise.
  overlays().Open(std::make_shared<OverlayParams>("NoInternetOverlay", false, true, false));
  // The popup is closed by now, so this lift can only come from the overlay's own list.
  EXPECT_EQ(badge.parent(), &background());
  overlays().Close();
  EXPECT_EQ(badge.parent()->name(), "Panels");
}

TEST_F(OverlayManagerTest, ADestroyedDimmingManagerNoLongerReacts) {
  engine::Transform& badge = Object("Panels/Badge");
  world().Destroy(world().FindObjectOfType<BlackenManager>());
  // The lookup below expects the component gone only after a frame has run.
  RunFrames(1);
  ASSERT_EQ(world().FindObjectOfType<BlackenManager>(), nullptr);
  popups().Register("UpdateRequiredPopup");
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("UpdateRequiredPopup"); }));
  EXPECT_FALSE(Dimmed());
  EXPECT_EQ(badge.parent()->name(), "Panels");  // nothing lifts it any more
  // Popup and overlay are now both open, the case that would put the background behind the
  // overlays if anything still listened.
  overlays().Open(std::make_shared<OverlayParams>("NoInternetOverlay", false, true, false));
  EXPECT_FALSE(Dimmed());
  popups().CloseNow();
  overlays().Close();
  // Also runs past the closing events that follow a frame or more later, so a late reaction would
  // show too.
  RunSeconds(0.3);
  EXPECT_FALSE(Dimmed());
}

TEST_F(OverlayManagerTest, TheDimmingManagerMayOutliveTheManagersItHears) {
  BlackenManager* dimming = world().FindObjectOfType<BlackenManager>();
  ASSERT_NE(dimming, nullptr);
  // The events it listens to go first; its own end must not reach them.
  world().DestroyImmediate(&popups());
  // Both event sources are destroyed while the dimming manager is still subscribed to them.
  world().DestroyImmediate(&overlays());
  EXPECT_EQ(Nav::Popup(), nullptr);
  // Passing means that this teardown and the frame after it complete without touching the
  // destroyed managers.
  world().DestroyImmediate(dimming);
  RunFrames(1);
  EXPECT_EQ(world().FindObjectOfType<BlackenManager>(), nullptr);
}

}  // namespace
}  // namespace navigation_test
