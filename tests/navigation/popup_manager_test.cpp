// The popup manager: the wait list (queue and stack), the gates that hold popups back, restores,
// closing, and async popups that load first.

#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

// Two ways to follow the order of popups: one reads it from the recorded events without consuming
// them, the other drives the manager, waiting for each popup to finish opening before closing it
// so that the next can come.
class PopupManagerTest : public NavigationFixture {
 protected:
  // The popups that began opening, in order.
  std::vector<std::string> Openings() const {
    // The prefix has 14 characters and the closing bracket is one more, so "Popup.Opening(A)", 16
    // long, gives substr(14, 1), which is "A".
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("Popup.Opening(", 0) == 0) out.push_back(e.substr(14, e.size() - 15));
    return out;
  }
  // Waits until a popup is open (its animation done), then closes it at once.
  std::string OpenedThenClosed() {
    // ActiveView is set as soon as opening begins; the scale reaching 1 marks the end of the
    // animation. If no popup gets there within 5 seconds the result is empty, which matches no
    // expected type.
    if (!RunUntil([&] { return popups().ActiveView && popups().ActivePopupView()->transform().localScale().x >= 1; }, 5))
      return "";
    // Copied first, because ActiveView no longer refers to this popup once it is closed.
    const std::string type = popups().ActiveView->ContentType;
    popups().CloseNow();
    return type;
  }
};

TEST_F(PopupManagerTest, QueueAndStackEntriesOfOneFrameOpenOneAfterAnother) {
  popups().Register("A", NavigationType::Queue);
  popups().Register("B", NavigationType::Queue);
  popups().Register("C", NavigationType::Stack);
  // Queue entries join at the back and stack entries at the front, so C, registered last, comes
  // first.
  EXPECT_EQ(popups().WaitingContentTypes(), (std::vector<std::string>{"C", "A", "B"}));
  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) order.push_back(OpenedThenClosed());
  EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "B"}));
  // Each opened one fixed-step interval of real time (or a frame or two more) after the last closed.
  const double closedC = TimeOf("Popup.Closed(C)"), openedA = TimeOf("Popup.Opening(A)");
  // The delay starts at the closing, not at the registration.
  EXPECT_GE(openedA - closedC, 0.02 - 1e-6);
  // With frames of 1/60 s the upper limit is about 0.07 s.
  EXPECT_LT(openedA - closedC, 0.02 + 3 * kFrame);
  RunSeconds(0.2);
  // Raised once for the whole run: a closing with others still waiting does not count as all
  // closed.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Popup.AllClosed"), 1);
  EXPECT_GT(TimeOf("Popup.AllClosed"), TimeOf("Popup.Closed(B)"));
}

TEST_F(PopupManagerTest, AStackPopupNeverInterruptsTheOpenOne) {
  popups().Register("A", NavigationType::Queue);
  popups().Register("B", NavigationType::Queue);
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("A"); }));
  // C goes ahead of B in the wait list, but A is already open and keeps its place.
  popups().Register("C", NavigationType::Stack);
  RunSeconds(1);
  EXPECT_TRUE(popups().CompareActiveContentType("A"));
  popups().CloseNow();
  std::vector<std::string> order;
  for (int i = 0; i < 2; ++i) order.push_back(OpenedThenClosed());
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B"}));
}

TEST_F(PopupManagerTest, GatesHoldPopupsBack) {
  struct Case {
    const char* name;
    const char* panel;  // active panel; "" none
    bool shouldOpen;
    std::vector<PopupParamsPtr> registered;
    std::vector<std::string> opened;   // within two seconds, none closing
    std::vector<std::string> waiting;  // left in the wait list
  };
  // The records are shared with the manager, so the checks at the end of the loop see what it
  // changed in them.
  auto p = [](const char* type, NavigationType nav = NavigationType::Queue, bool force = false) {
    return std::make_shared<PopupParams>(type, nav, force);
  };
  const Case cases[] = {
      {"black list holds Y over the game over panel", "GameOverPanel", true, {p("Y")}, {}, {"Y"}},
      {"an allowed popup opens there", "GameOverPanel", true, {p("Y"), p("X")}, {"X"}, {"Y"}},
      {"a panel without an entry allows everything", "InGamePanel", true, {p("Y")}, {"Y"}, {}},
      {"switched off, nothing opens and all become stack", "", false, {p("A"), p("B")}, {}, {"B", "A"}},
      {"switched off, a force-show popup at the front opens", "", false, {p("A"), p("B", NavigationType::Stack, true)},
       {"B"}, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is emptied before the active popup closes; the other way round, the closing could
    // bring up a popup left from the previous case.
    popups().EmptyQueue();
    if (popups().ActiveView) popups().CloseNow();
    panels().Close();
    if (*c.panel) panels().Open(c.panel);
    popups().ShouldOpenPopup = c.shouldOpen;
    // Lets the previous case's closing events arrive, so that Take drops them and Openings starts
    // from nothing.
    RunSeconds(0.2);
    Take();
    // Order matters when opening is switched off: A goes to the front, then B goes in front of it,
    // which leaves B, A.
    for (const PopupParamsPtr& r : c.registered) popups().Register(r);
    RunSeconds(2);
    EXPECT_EQ(Openings(), c.opened);
    EXPECT_EQ(popups().WaitingContentTypes(), c.waiting);
    // The switch rewrites the caller's own record: A and B were made as Queue and must now read
    // Stack. Force-show entries are left out of this check.
    if (!c.shouldOpen)
      for (const PopupParamsPtr& r : c.registered)
        if (!r->ForceShow) {
          EXPECT_EQ(r->NavigationType, NavigationType::Stack) << r->ContentType;
        }
  }
}

TEST_F(PopupManagerTest, NoDuplicateTypesAreDiscardedWhileOneWaitsOrIsOpen) {
  popups().ShouldOpenPopup = false;  // everything waits
  popups().Register("D");
  popups().Register("D");
  popups().Register("A");
  popups().Register("A");  // not listed: waits twice
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PopupManager] : Same content with type D exists in queue. Discarding..."), 1u);
  // While opening is switched off each entry goes to the front like a stack one, so D, registered
  // first, ends up last.
  EXPECT_EQ(popups().WaitingContentTypes(), (std::vector<std::string>{"A", "A", "D"}));
  // Four registrations but three events: the discarded D announces nothing.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Popup.Incoming"), 3);
  EXPECT_TRUE(popups().ExistsInQueue("D"));
  popups().EmptyQueue();
  popups().ShouldOpenPopup = true;
  popups().Register("D");
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("D"); }));
  // An open popup has left the wait list, so this is false, yet the duplicate check below still
  // refuses a second D.
  EXPECT_FALSE(popups().ExistsInQueue("D"));
  popups().Register("D");  // while it is open
  // The log keeps counting across the test: one refusal while D waited, one while it was open.
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PopupManager] : Same content with type D exists in queue. Discarding..."), 2u);
}

TEST_F(PopupManagerTest, RestoreReopensWithTheLastParametersAndTheArguments) {
  // There are no earlier parameters to reopen with, so nothing is registered.
  EXPECT_FALSE(popups().Restore("A"));
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PopupManager] : ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!"),
            1u);
  auto first = std::make_shared<PopupParams>("A", NavigationType::Queue);
  popups().Register(first);
  EXPECT_EQ(OpenedThenClosed(), "A");
  RunSeconds(0.2);
  // Wrapped in std::string on purpose: a bare literal would be stored in the std::any as a char
  // pointer, and the any_cast to std::string below would throw.
  EXPECT_TRUE(popups().Restore("A", std::string("page 2")));
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("A"); }));
  auto& view = View<TestPopup>("Popups/A");
  EXPECT_EQ(view.restores, 1);
  EXPECT_EQ(std::any_cast<std::string>(view.restoredWith), "page 2");
  // Compares pointers, so an equal copy would not pass.
  EXPECT_EQ(popups().ActiveParams, first);  // the same record as its last opening
  EXPECT_EQ(first->SortingOrder, 15);       // the canvas's order plus 5
}

TEST_F(PopupManagerTest, ClosingAndTheCloseButton) {
  popups().Close("A");  // nothing active: closes nothing
  popups().CloseButtonClicked();
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PopupManager] : ActivePopupView is NULL!"), 1u);
  popups().Register("UpdateRequiredPopup");
  engine::GameObject& closeButton = Object("Popups/UpdateRequiredPopup/Close").gameObject();
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("UpdateRequiredPopup"); }));
  EXPECT_FALSE(closeButton.activeSelf());  // hidden while it opens
  // The button comes up only when opening has finished, which keeps the popup from being closed
  // through it halfway.
  ASSERT_TRUE(RunUntil([&] { return closeButton.activeSelf(); }, 1));
  EXPECT_TRUE(Object("Popups/UpdateRequiredPopup/CloseIcon").gameObject().activeSelf());
  // Naming a type other than the active one only warns; the open popup stays, as the refused Open
  // below confirms.
  popups().Close("A");
  EXPECT_EQ(log().Count(engine::LogType::Warning, "[PopupManager] : Popup is NOT active: A"), 1u);
  EXPECT_EQ(popups().Open("B"), nullptr);  // a direct open while one is active is refused
  EXPECT_EQ(log().Count(engine::LogType::Error, "[PopupManager] : Can NOT open B popup because UpdateRequiredPopup is ALREADY active!"),
            1u);
  Take();
  EXPECT_TRUE(Click(*closeButton.GetComponent<engine::Button>()));
  EXPECT_EQ(log().Count(engine::LogType::Warning, "[PopupManager] [Close]: Closing active view..."), 1u);
  // Hidden as soon as closing begins, so it can't be clicked a second time during the animation.
  EXPECT_FALSE(closeButton.activeSelf());
  RunSeconds(0.3);  // the closing animation
  EXPECT_FALSE(popups().ActiveView);
  EXPECT_FALSE(View<TestPopup>("Popups/UpdateRequiredPopup").gameObject().activeSelf());
  EXPECT_NE(TimeOf("Popup.Closed(UpdateRequiredPopup)"), -1);
}

TEST_F(PopupManagerTest, AnAsyncPopupThatLoadsTooLongIsClosedUnseen) {
  // Longer than the 3 s limit given below, so the limit always comes first.
  TestAsyncPopup::loadSeconds = 5;
  auto& view = View<TestAsyncPopup>("Popups/Async");
  popups().Register(std::make_shared<AsyncPopupParams>("Async", 3));
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("Async"); }));
  EXPECT_TRUE(overlays().CompareActiveContentType("LoadingOverlay"));
  const double start = Now();
  ASSERT_TRUE(RunUntil([&] { return !popups().ActiveView; }, 8));
  // Accepts 2.9 to 3.5 s, well short of the 5 s load, so a popup closed only after loading would
  // fail here.
  EXPECT_NEAR(Now() - start, 3.2, 0.3);  // the time limit, the 0.1 s timer step and the closing animation
  EXPECT_EQ(log().Count(engine::LogType::Info, "[AsyncPopupView] : Waiting timer has finished. Closing popup!"), 1u);
  // Loading did start; it was cut off, not skipped.
  EXPECT_EQ(view.loads, 1);
  EXPECT_FALSE(overlays().ActiveView);  // the loading overlay went with it
  EXPECT_EQ(TimeOf("Popup.Opened(Async)"), -1);  // never shown
}

TEST_F(PopupManagerTest, AnAsyncPopupShowsOnceLoadedAndItsOverlayHasClosed) {
  TestAsyncPopup::loadSeconds = 0.5;
  auto& view = View<TestAsyncPopup>("Popups/Async");
  // The view needs async parameters, so it ends up with a set of its own holding the defaults
  // checked at the end.
  popups().Register(std::make_shared<PopupParams>("Async"));  // plain: no time limit, the loading overlay
  ASSERT_TRUE(RunUntil([&] { return overlays().CompareActiveContentType("LoadingOverlay"); }));
  EXPECT_FALSE(view.shown());
  // TimeOf gives -1 until the event has been recorded, so any time from 0 up means it came.
  ASSERT_TRUE(RunUntil([&] { return TimeOf("Popup.Opened(Async)") >= 0; }, 3));
  EXPECT_TRUE(view.shown());
  // Strictly later: the popup does not appear in the same instant as its overlay goes.
  EXPECT_GT(TimeOf("Popup.Opened(Async)"), TimeOf("Overlay.Closed(LoadingOverlay)"));
  EXPECT_EQ(view.PopupParams->WaitTimeInSeconds, -1);
  EXPECT_EQ(view.PopupParams->LoadingOverlayContentType, "LoadingOverlay");
}

TEST_F(PopupManagerTest, AnAsyncPopupClosedWhileItLoadsNeverShowsAndOpensCleanlyAgain) {
  struct Case {
    const char* name;
    bool now;          // CloseNow, else Close
    bool withOverlay;  // loads behind the loading overlay
  };
  const Case cases[] = {
      {"close", false, true},
      {"close now", true, true},
      {"close now without an overlay", true, false},
  };
  TestAsyncPopup::loadSeconds = 0.5;
  auto& view = View<TestAsyncPopup>("Popups/Async");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round needs an empty record, since TimeOf would otherwise find the Opened event of the
    // round before.
    Take();
    popups().Register(std::make_shared<AsyncPopupParams>("Async", -1, c.withOverlay));
    ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("Async"); }));
    EXPECT_EQ(overlays().CompareActiveContentType("LoadingOverlay"), c.withOverlay);
    if (c.now) {
      popups().CloseNow();
    } else {
      popups().Close();
    }
    // The load takes 0.5 s, so a routine that survived the closing would have shown the popup by
    // now.
    RunSeconds(2);  // well past the load
    EXPECT_FALSE(popups().ActiveView);
    EXPECT_FALSE(overlays().ActiveView);
    EXPECT_FALSE(view.shown());
    EXPECT_EQ(TimeOf("Popup.Opened(Async)"), -1);

    // Its routines were stopped: a new opening starts them again and shows.
    Take();
    // The same view is used again, so state left over from the aborted load would show up here.
    popups().Register(std::make_shared<AsyncPopupParams>("Async", -1, c.withOverlay));
    ASSERT_TRUE(RunUntil([&] { return TimeOf("Popup.Opened(Async)") >= 0; }, 3));
    EXPECT_TRUE(view.shown());
    // The log is not cleared between cases, so one such message in an earlier round fails the
    // later ones too.
    EXPECT_EQ(log().CountContaining("ALREADY exists"), 0u);
    // Leaves no popup active, as the next case expects to open its own.
    popups().CloseNow();
    RunSeconds(0.2);
    EXPECT_FALSE(popups().ActiveView);
  }
}

TEST_F(PopupManagerTest, AnAsyncPopupWhoseConditionsFailClosesWithoutLoading) {
  // The flag is static and shared by every view of the class, so it is put back at the end.
  TestAsyncPopup::conditionsMet = false;
  auto& view = View<TestAsyncPopup>("Popups/Async");
  popups().Register(std::make_shared<AsyncPopupParams>("Async", 3));
  RunSeconds(1);
  EXPECT_FALSE(popups().ActiveView);
  // The conditions are checked before the content routine starts; the popup still goes through a
  // regular closing and raises Closed.
  EXPECT_EQ(view.loads, 0);
  EXPECT_NE(TimeOf("Popup.Closed(Async)"), -1);
  TestAsyncPopup::conditionsMet = true;
}

}  // namespace
}  // namespace navigation_test

namespace navigation_test {
namespace {

TEST_F(PopupManagerTest, TheNextPopupFollowsOnRealTimeWhenTheGameIsPaused) {
  popups().Register("A", NavigationType::Queue);
  popups().Register("B", NavigationType::Queue);
  ASSERT_EQ(OpenedThenClosed(), "A");
  // Paused after A has closed but before the delay to B has passed, so a delay counted in game
  // time would never end.
  SetTimeScale(0);
  const double closed = Now();
  ASSERT_TRUE(RunUntil([&] { return popups().CompareActiveContentType("B"); }, 1));
  // The same limit as in the unpaused test, about 0.07 s.
  EXPECT_LT(Now() - closed, 0.02 + 3 * kFrame);
  // Its opening animation runs on game time: it stays small until the game goes on.
  RunSeconds(1);
  // A full second of real time has passed, enough to finish the animation had it not been tied to
  // game time.
  EXPECT_LT(popups().ActivePopupView()->transform().localScale().x, 0.31f);
  SetTimeScale(1);
  // Once the scale is back to 1, half a second of game time completes the animation from where it
  // stood.
  RunSeconds(0.5);
  EXPECT_FLOAT_EQ(popups().ActivePopupView()->transform().localScale().x, 1);
}

}  // namespace
}  // namespace navigation_test
