// Bad input to the managers: each gets its log line, nothing crashes, the active content stays.

#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

using BadInputTest = NavigationFixture;

TEST_F(BadInputTest, EachManagerRefusesWhatItCannotOpen) {
  panels().Open("LoadingPanel");
  auto& popupView = View<ContentBase>("Popups/A");
  panels().AddDefinition("WrongClass", &popupView, "Default");
  overlays().AddDefinition("WrongClass", &View<ContentBase>("Panels/MainMenuPanel"), "Default");
  popups().AddDefinition("WrongClass", &View<ContentBase>("Overlays/LoadingOverlay"), "Default");
  Take();
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* line;
  };
  const Case cases[] = {
      {"panel: null parameters", [this] { panels().ChangePanel(PanelParamsPtr{}); }, "Content Params could NOT be found!"},
      {"panel: view of another class", [this] { panels().ChangePanel("WrongClass"); }, "[ContentManagerBase] : The view of WrongClass is not a panel view"},
      {"overlay: null parameters", [this] { EXPECT_EQ(overlays().Open(OverlayParamsPtr{}), nullptr); }, "Content Params could NOT be found!"},
      {"overlay: unknown type", [this] { EXPECT_EQ(overlays().Open("Nowhere"), nullptr); }, "Content Definition could NOT be found!"},
      {"overlay: view of another class", [this] { EXPECT_EQ(overlays().Open("WrongClass"), nullptr); },
       "[ContentManagerBase] : The view of WrongClass is not an overlay view"},
      {"popup: null parameters", [this] { popups().Register(PopupParamsPtr{}); }, "[PopupManager] : Content Params could NOT be found!"},
      {"popup: unknown type", [this] { popups().Register("Nowhere"); }, "Content Definition could NOT be found!"},
      {"popup: view of another class", [this] { popups().Register("WrongClass"); }, "[ContentManagerBase] : The view of WrongClass is not a popup view"},
      {"popup: closing what is not open", [this] { popups().CloseButtonClicked(); }, "[PopupManager] : ActivePopupView is NULL!"},
      {"overlay: closing what is not open", [this] { overlays().CloseButtonClicked(); }, "[OverlayManager] : ActivePopupView is NULL!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log().Clear();
    c.act();
    RunSeconds(0.2);
    EXPECT_GE(log().CountContaining(c.line), 1u) << testing::PrintToString(log().Messages());
    EXPECT_FALSE(overlays().ActiveView);
    EXPECT_FALSE(popups().ActiveView);
  }
  // The panel was closed by the first change (a change closes before it opens); nothing opened since.
  EXPECT_FALSE(panels().ActiveView);
  const auto seen = Take();
  for (const auto& e : seen) EXPECT_EQ(e.find("WrongClass"), std::string::npos) << e;
}

TEST_F(BadInputTest, ViewsReportingWithNothingActiveAreIgnored) {
  auto& view = View<PanelView>("Panels/LoadingPanel");
  panels().Open("LoadingPanel");
  panels().Close();
  log().Clear();
  view.OnClosed();  // a late second close report: the manager no longer listens for it
  EXPECT_TRUE(log().Messages(engine::LogType::Error).empty());
  view.OnOpened();  // it still listens for the opened report it never got, and finds nothing active
  EXPECT_EQ(log().Count(engine::LogType::Error, "[ContentManagerBase] : ActiveView is NULL!"), 1u);
  panels().ContentClosed(false);
  EXPECT_EQ(log().Count(engine::LogType::Error, "[ContentManagerBase] : ActiveView is NULL!"), 2u);
  EXPECT_FALSE(panels().ActiveView);
}

}  // namespace
}  // namespace navigation_test
