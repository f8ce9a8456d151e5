// What every manager does: opening through the definitions, the event order, closing and doing
// something afterwards, run-time definitions and lookups by view class.

#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

using ContentManagerTest = NavigationFixture;

TEST_F(ContentManagerTest, UnknownOrMissingParametersOpenNothing) {
  EXPECT_EQ(popups().Initialize(std::make_shared<PopupParams>("Nowhere")), nullptr);
  EXPECT_EQ(popups().Initialize(nullptr), nullptr);
  EXPECT_EQ(panels().Open("Nowhere"), nullptr);
  EXPECT_TRUE(Take().empty());  // not even Opening
  EXPECT_EQ(log().Count(engine::LogType::Error, "[ContentManagerBase] : Content Definition could NOT be found!"), 2u);
  EXPECT_EQ(log().Count(engine::LogType::Error, "[ContentManagerBase] : Content Params could NOT be found!"), 1u);
  EXPECT_FALSE(panels().ActiveView);
}

TEST_F(ContentManagerTest, OpeningAndActiveViewChangedComeInsideTheCallOpenedLaterBeforeTheCallback) {
  std::vector<std::string> order;
  auto params = std::make_shared<PopupParams>("A");
  params->OpenCallback = [&] {
    order.push_back("callback");
    EXPECT_EQ(events.back(), "Popup.Opened(A)");  // the manager's Opened came first
  };
  popups().Open("A");  // direct: past the wait list
  EXPECT_EQ(Take(), (std::vector<std::string>{"Popup.Opening(A)", "Popup.ActiveViewChanged(A)"}));
  EXPECT_TRUE(popups().CompareActiveContentType("A"));
  popups().CloseNow();
  Take();
  RunSeconds(0.1);
  Take();
  ASSERT_NE(popups().Initialize(params), nullptr);
  popups().ActivePopupView()->OpenPopup(params);
  EXPECT_TRUE(order.empty());
  RunSeconds(0.4);  // the opening animation
  EXPECT_EQ(order, (std::vector<std::string>{"callback"}));
  EXPECT_NE(std::find(events.begin(), events.end(), "Popup.Opened(A)"), events.end());
}

TEST_F(ContentManagerTest, ClosedListenersSeeNoActiveContent) {
  bool stillActive = true;
  panels().Closed.Subscribe([&](const std::string& type) { stillActive = panels().CompareActiveContentType(type); });
  panels().Open("LoadingPanel");
  panels().Close();
  EXPECT_FALSE(stillActive);
  EXPECT_FALSE(panels().ActiveView);
  EXPECT_EQ(panels().ActiveParams, nullptr);
}

TEST_F(ContentManagerTest, CloseAndDoRunsOncePastOneFixedStepOfRealTime) {
  int ran = 0;
  panels().CloseAndDo([&] { ++ran; });  // nothing active: at once
  EXPECT_EQ(ran, 1);

  panels().Open("LoadingPanel");
  SetTimeScale(0);  // the delay is real time
  panels().CloseAndDo([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  RunFrames(1, 0.019);
  EXPECT_EQ(ran, 1);
  RunFrames(1, 0.002);
  EXPECT_EQ(ran, 2);
  RunSeconds(1);
  EXPECT_EQ(ran, 2);
}

TEST_F(ContentManagerTest, ALaterCloseAndDoReplacesOneStillWaiting) {
  // The popup closes with an animation: the first action still waits when the second comes.
  std::vector<std::string> ran;
  popups().Open("A");
  RunSeconds(0.4);
  popups().CloseAndDo([&] { ran.push_back("a"); });
  popups().CloseAndDo([&] { ran.push_back("b"); });
  RunSeconds(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"b"}));

  // Panels close at once: the second runs at once and the first still after its delay.
  ran.clear();
  panels().Open("LoadingPanel");
  panels().CloseAndDo([&] { ran.push_back("a"); });
  panels().CloseAndDo([&] { ran.push_back("b"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
  RunSeconds(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"b", "a"}));
}

TEST_F(ContentManagerTest, DefinitionsAddedAtRunTime) {
  auto& extra = View<TestPanel>("Panels/MainMenuPanel");
  panels().AddDefinition("Extra", &extra, "Seasonal");
  EXPECT_EQ(log().Count(engine::LogType::Warning, "[ContentManagerBase] : Variation Seasonal does not exist. Adding new."), 1u);
  EXPECT_TRUE(panels().Variations.ContainsKey("Seasonal"));
  EXPECT_EQ(panels().Open("Extra"), nullptr);  // never selected: the selected variation is Default
  panels().AddDefinition("Extra", &extra, "Default");
  panels().AddDefinition("Extra", &View<TestPanel>("Panels/LoadingPanel"), "Default");
  EXPECT_EQ(log().Count(engine::LogType::Error, "[ContentManagerBase] : Extra alreadys EXISTS in definitions!"), 1u);
  EXPECT_EQ(panels().Open("Extra"), &extra);  // the first definition stays
}

TEST_F(ContentManagerTest, DefinitionsByViewClass) {
  EXPECT_EQ(overlays().GetDefinition<TestOverlay>(), &View<TestOverlay>("Overlays/LoadingOverlay"));
  EXPECT_EQ(panels().GetDefinition<TestPanel>(), &View<TestPanel>("Panels/LoadingPanel"));
  EXPECT_EQ(panels().GetDefinition<TestOverlay>(), nullptr);
  EXPECT_EQ(log().CountContaining("There is no definition for the view class navigation_test::TestOverlay"), 1u);
  // A view class maps to one content type: a second view of it stops the map there, so the
  // definitions after it (the popups' Async, after B) stay unmapped.
  EXPECT_EQ(log().CountContaining("is already mapped to LoadingPanel; the definitions after it are not mapped"), 1u);
  EXPECT_EQ(log().CountContaining("is already mapped to A; the definitions after it are not mapped"), 1u);
  EXPECT_EQ(popups().GetDefinition<TestAsyncPopup>(), nullptr);
  EXPECT_NE(popups().GetPopupView("Async"), nullptr);  // still defined, and opens by its type
}

}  // namespace
}  // namespace navigation_test
