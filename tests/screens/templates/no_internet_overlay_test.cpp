// NoInternetOverlay: it closes itself when the connection returns, and only while it is open.

#include "screens/templates/no_internet_overlay.h"

#include <gtest/gtest.h>

#include "foundation/internet_connection_controller.h"
#include "tests/screens/templates/screens_fixture.h"

namespace {

using TovanUtils::InternetConnectionController;

// Opens overlays by type name, lets simulated time run, and changes the connection through the
// fixture, reading the outcome from the active overlay's content type. The fixture starts offline,
// so GoOnline is a real change that listeners hear.
class NoInternetOverlayTest : public screens_test::ScreensFixture {
 protected:
  // An empty type waits until no overlay is active, because ActiveOverlay returns an empty string
  // then.
  bool RunUntilActive(const std::string& type) {
    return RunUntil([&] { return ActiveOverlay() == type; }, 1);
  }
};

TEST_F(NoInternetOverlayTest, ItClosesItselfWhenTheConnectionReturnsAndNotBefore) {
  ASSERT_NE(overlays().Open("NoInternetOverlay"), nullptr);
  RunSeconds(0.5);
  InternetConnectionController::SetHasConnection(false);  // no change: nothing is raised
  RunSeconds(1);
  EXPECT_EQ(ActiveOverlay(), "NoInternetOverlay");

  GoOnline();
  EXPECT_TRUE(RunUntilActive(""));
  // No active overlay is not enough: the view's own object must be switched off too.
  EXPECT_FALSE(Find<engine::Transform>("Overlays/NoInternetOverlay").gameObject().activeSelf());
}

TEST_F(NoInternetOverlayTest, OnceClosedItNoLongerListensSoAConnectionCannotCloseAnotherOverlay) {
  ASSERT_NE(overlays().Open("NoInternetOverlay"), nullptr);
  RunSeconds(0.5);
  auto& view = Find<TovanNavigation::OverlayView>("Overlays/NoInternetOverlay");
  int closes = 0;
  auto counted = view.Closed.Connect([&closes](bool) { ++closes; });
  ASSERT_TRUE(Click(*view.CloseButton.Get()));  // the player closes it by hand
  ASSERT_TRUE(RunUntilActive(""));
  EXPECT_EQ(closes, 1);

  // A listener left behind by the first overlay would show here as LoadingOverlay going away or as
  // a second close being counted.
  ASSERT_NE(overlays().Open("LoadingOverlay"), nullptr);
  GoOnline();
  RunSeconds(1);
  EXPECT_EQ(ActiveOverlay(), "LoadingOverlay");
  EXPECT_EQ(closes, 1) << "a closed overlay does not close again";
}

}  // namespace
