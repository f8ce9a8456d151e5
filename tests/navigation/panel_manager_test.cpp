// The panel manager: open, change with its deferred open, close, lookups, and the back button.

#include "platform/device/application.h"
#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

using PanelManagerTest = NavigationFixture;

// One manager goes through the whole table, so each step relies on the panel the previous one left
// active. A step is checked twice: by the exact events it raised, in order, and by the content
// type active afterwards. That catches both a silent change and an event without one.
TEST_F(PanelManagerTest, Scenarios) {
  struct Step {
    const char* name;
    std::function<void(PanelManager&)> act;
    double seconds;  // real time to run after the act
    std::vector<std::string> events;
    const char* active;  // "" when none
  };
  const Step steps[] = {
      {"open with none active", [](PanelManager& p) { p.Open("LoadingPanel"); }, 0,
       {"Panel.Opening(LoadingPanel)", "Panel.ActiveViewChanged(LoadingPanel)"}, "LoadingPanel"},
      {"open while one is active is refused", [](PanelManager& p) { EXPECT_EQ(p.Open("InGamePanel"), nullptr); }, 0.1, {},
       "LoadingPanel"},
      {"change to the active one does nothing", [](PanelManager& p) { p.ChangePanel("LoadingPanel"); }, 0.1, {},
       "LoadingPanel"},
      {"change closes at once and opens after the delay", [](PanelManager& p) { p.ChangePanel("InGamePanel"); }, 0.1,
       {"Panel.Closing(LoadingPanel)", "Panel.Closed(LoadingPanel)", "Panel.Opening(InGamePanel)",
        "Panel.ActiveViewChanged(InGamePanel)"},
       "InGamePanel"},
      {"close", [](PanelManager& p) { p.Close(); }, 0, {"Panel.Closing(InGamePanel)", "Panel.Closed(InGamePanel)"}, ""},
      {"change with none active opens inside the call", [](PanelManager& p) { p.ChangePanel("GameOverPanel"); }, 0,
       {"Panel.Opening(GameOverPanel)", "Panel.ActiveViewChanged(GameOverPanel)"}, "GameOverPanel"},
      {"change to an unknown type leaves nothing open", [](PanelManager& p) { p.ChangePanel("Nowhere"); }, 0.1,
       {"Panel.Closing(GameOverPanel)", "Panel.Closed(GameOverPanel)"}, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Drops what earlier steps recorded, so the comparison sees this step's events alone.
    Take();
    step.act(panels());
    // Steps with 0 seconds expect everything to happen inside the call. Those with 0.1 leave room
    // for the deferred open, or show that nothing arrives late.
    RunSeconds(step.seconds);
    EXPECT_EQ(Take(), step.events);
    EXPECT_EQ(panels().ActiveView ? panels().ActiveView->ContentType : "", step.active);
  }
  // Only the plain Open was refused with an error; changing to the panel already active logs none
  // of these.
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PanelManager] : LoadingPanel is ALREADY opened. Close it or use ChangePanel"),
            1u);
  // The last change closed GameOverPanel before its unknown target came to nothing, so that panel
  // is the previous one.
  EXPECT_EQ(panels().PreviousPanelView.Get(), &View<PanelView>("Panels/GameOverPanel"));
}

TEST_F(PanelManagerTest, TheDeferredOpenWaitsOneFixedStepOfRealTimeWhateverTheTimeScale) {
  panels().Open("LoadingPanel");
  SetTimeScale(0);
  Take();
  // Taken in real time, since game time stands still at scale 0.
  const double start = Now();
  panels().ChangePanel("InGamePanel");
  RunUntil([&] { return panels().ActiveView; });
  const double opened = TimeOf("Panel.Opening(InGamePanel)");
  // The small tolerance absorbs rounding in the summed frame times.
  EXPECT_GE(opened - start, 0.02 - 1e-6);
  // Frames of 1/60 s only land near the delay: after one, 0.0167 s is too early; after two, 0.033
  // s is enough. The limit of about 0.053 s leaves one frame to spare.
  EXPECT_LT(opened - start, 0.02 + 2 * kFrame);
  EXPECT_EQ(panels().PreviousPanelView.Get(), &View<PanelView>("Panels/LoadingPanel"));
  EXPECT_TRUE(View<PanelView>("Panels/InGamePanel").gameObject().activeSelf());
  EXPECT_FALSE(View<PanelView>("Panels/LoadingPanel").gameObject().activeSelf());
}

TEST_F(PanelManagerTest, AnOpenInTheGapOfAChangeWinsAndTheDeferredOpenIsRefused) {
  panels().Open("LoadingPanel");
  // This closes LoadingPanel inside the call and leaves nothing active until the delay has passed,
  // which is why the next Open is accepted.
  panels().ChangePanel("InGamePanel");
  panels().Open("GameOverPanel");  // in the gap
  RunSeconds(0.1);
  EXPECT_TRUE(panels().CompareActiveContentType("GameOverPanel"));
  // The error names the panel that is in the way, not InGamePanel, which was asked for.
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PanelManager] : GameOverPanel is ALREADY opened. Close it or use ChangePanel"),
            1u);
}

TEST_F(PanelManagerTest, LookingUpViews) {
  EXPECT_EQ(panels().GetPanelView("MainMenuPanel"), &View<PanelView>("Panels/MainMenuPanel"));
  // A is defined for the popups only; each manager looks up its own definitions.
  EXPECT_EQ(panels().GetPanelView("A"), nullptr);
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PanelManager] : Content type A is not defined as a panel!"), 1u);
  EXPECT_EQ(panels().ActivePanelView(), nullptr);
  auto copy = std::make_shared<PanelParams>("LoadingPanel");
  // An empty callback, set so that the copy below can be seen to carry it.
  copy->OpenCallback = [] {};
  panels().Open(copy);
  // GetParameters hands out a new record with the same contents, while Parameters returns the very
  // one given to Open. Changing the copy's fields therefore leaves the active record alone.
  const PanelParamsPtr shallow = panels().ActivePanelView()->GetParameters();
  EXPECT_NE(shallow, copy);
  EXPECT_EQ(shallow->ContentType, "LoadingPanel");
  EXPECT_TRUE(shallow->OpenCallback);
  EXPECT_EQ(panels().ActivePanelView()->Parameters(), copy);
}

TEST_F(PanelManagerTest, BackButtonOnTheMainMenuQuitsOnASecondPressWithinASecond) {
  struct Case {
    double gap;  // seconds between the two presses
    bool quits;
  };
  // The limit itself is excluded: 0.999 s still counts as a second press, exactly 1.0 s is a new
  // first press.
  for (const Case c : {Case{0.999, true}, Case{1.0, false}, Case{2.5, false}}) {
    SCOPED_TRACE(c.gap);
    ResetPlatform();  // no quit asked yet
    // Only the first case really changes panel; in the later ones the main menu is already active
    // and this does nothing.
    panels().ChangePanel("MainMenuPanel");
    RunSeconds(0.1);
    // Without this gap the first press here could pair with the last one of the previous case and
    // quit too early.
    clock().Advance(2);  // well past any earlier press
    Nav::HandleEscapeButton();
    EXPECT_FALSE(engine::Application::isQuitRequested());
    // Moved by hand because whole frames of 1/60 s could not hit 0.999 s.
    clock().Advance(c.gap);
    Nav::HandleEscapeButton();
    EXPECT_EQ(engine::Application::isQuitRequested(), c.quits);
  }
}

TEST_F(PanelManagerTest, BackButtonClosesAClosablePopupAndLeavesForTheMainMenu) {
  panels().Open("InGamePanel");
  popups().Register("UpdateRequiredPopup");
  // The popup counts as active before its close button appears, so the test waits for both before
  // pressing back.
  RunUntil([&] { return popups().CompareActiveContentType("UpdateRequiredPopup") &&
                        Object("Popups/UpdateRequiredPopup/Close").gameObject().activeSelf(); });
  Take();
  Nav::HandleEscapeButton();
  // Covers the popup's closing animation as well as the delay of the panel change; one press sets
  // off both.
  RunSeconds(0.5);
  const auto seen = Take();
  // Searched for rather than compared as a list, since panel events are recorded among the
  // popup's.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Popup.Closed(UpdateRequiredPopup)"), seen.end());
  EXPECT_TRUE(panels().CompareActiveContentType("MainMenuPanel"));
  Nav::HandleEscapeButton();  // on the main menu with no popup: only the time is noted
  EXPECT_TRUE(panels().CompareActiveContentType("MainMenuPanel"));
}

}  // namespace
}  // namespace navigation_test
