// InternetConnectionController: polling the reachability source once a second, the connection
// flag and its event, and actions waiting for a connection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "platform/device/application.h"
#include "tests/foundation/foundation_state.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::NetworkReachability;
using TovanUtils::InternetConnectionController;

// Status changes and waiting actions write to the same events list, so a test can check their
// order against each other as well as their number. The destructor body runs before the members
// and the base fixture go, so the reset happens while events and the world still exist.
class InternetConnectionTest : public testing_support::WorldFixture {
 protected:
  InternetConnectionTest() {
    // Must come before Subscribe: the reset also clears the event's handlers and would take this
    // one with them.
    testing_support::ResetFoundationState();
    InternetConnectionController::StatusChanged.Subscribe(
        [this](bool v) { events.push_back(v ? "changed true" : "changed false"); });
  }
  ~InternetConnectionTest() override {
    testing_support::ResetFoundationState();  // its handler points into this fixture
  }
  std::vector<std::string> events;
};

TEST_F(InternetConnectionTest, StartOfflineThenTheNextPollSeesTheNetwork) {
  backend().SetReachability(NetworkReachability::NotReachable);
  InternetConnectionController::Initialize();
  EXPECT_FALSE(InternetConnectionController::HasConnection());
  InternetConnectionController::DoAfterConnectionAvailable([this] { events.push_back("first action"); });
  InternetConnectionController::DoAfterConnectionAvailable([this] { events.push_back("second action"); });
  // Several polls pass here without a network. The flag stays false, so no event is raised and
  // both actions keep waiting.
  RunSeconds(3);
  EXPECT_TRUE(events.empty());

  backend().SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  RunSeconds(1.05);  // one poll interval
  EXPECT_TRUE(InternetConnectionController::HasConnection());
  // The status handler runs before the waiting actions, and those run in the order they were
  // added.
  EXPECT_EQ(events, (std::vector<std::string>{"changed true", "first action", "second action"}));

  // The one-shot actions are gone: a later reconnection runs none of them.
  events.clear();
  backend().SetReachability(NetworkReachability::NotReachable);
  RunSeconds(1.05);
  backend().SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  RunSeconds(1.05);
  EXPECT_EQ(events, (std::vector<std::string>{"changed false", "changed true"}));
}

TEST_F(InternetConnectionTest, StartOnlineRaisesAtOnceAndActionsRunAtOnce) {
  backend().SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  InternetConnectionController::Initialize();
  // No frame has run yet: Initialize reads the reachability itself and raises the event before it
  // returns.
  EXPECT_EQ(events, (std::vector<std::string>{"changed true"}));
  // With a connection present the action runs inside this call, without waiting for a poll.
  InternetConnectionController::DoAfterConnectionAvailable([this] { events.push_back("action"); });
  EXPECT_EQ(events, (std::vector<std::string>{"changed true", "action"}));
}

TEST_F(InternetConnectionTest, SwitchingBetweenNetworksRaisesNothing) {
  backend().SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  InternetConnectionController::Initialize();
  // Drops the "changed true" that starting online has just raised, so that only the switches below
  // could fill the list.
  events.clear();
  backend().SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  // Long enough for two polls. Carrier and local network both count as connected, so the flag
  // stays true and there is no change to report.
  RunSeconds(2.1);
  backend().SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  RunSeconds(2.1);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(InternetConnectionController::HasConnection());
}

TEST_F(InternetConnectionTest, PollingRunsOnRealTimeUnderAKeyOfItsOwn) {
  const auto reads = [this] { return backend().reachabilityReads(); };
  InternetConnectionController::Initialize();
  InternetConnectionController::Initialize();  // once only
  // The single read belongs to the first Initialize; the second neither reads nor starts another
  // poller.
  EXPECT_EQ(reads(), 1);
  EXPECT_TRUE(TovanCoroutine::CoroutineController::IsCoroutineRunning("InternetConnectionControllerCheckConnection"));
  SetTimeScale(0);  // a paused game does not stop it
  RunFrames(1);     // its first poll, one frame after the start
  EXPECT_EQ(reads(), 2);
  RunSeconds(5.0);
  // Two reads have been made so far, and five seconds at one poll a second add four or five,
  // depending on how the frames fall: 6 or 7 in all. A second poller would go beyond that.
  EXPECT_GE(reads(), 6);
  EXPECT_LE(reads(), 7);
}

TEST_F(InternetConnectionTest, WritingTheFlagRaisesOnlyOnChange) {
  // The flag is already false after the reset, so this write changes nothing and raises nothing.
  InternetConnectionController::SetHasConnection(false);
  EXPECT_TRUE(events.empty());
  InternetConnectionController::SetHasConnection(true);
  InternetConnectionController::SetHasConnection(true);
  InternetConnectionController::SetHasConnection(false);
  EXPECT_EQ(events, (std::vector<std::string>{"changed true", "changed false"}));
}

TEST_F(InternetConnectionTest, MissingActionIsRefused) {
  // A null action costs one warning and is not queued. Had it been queued, the switch to true
  // below would try to call it.
  InternetConnectionController::DoAfterConnectionAvailable(nullptr);
  EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 1u);
  InternetConnectionController::SetHasConnection(true);  // nothing pending to run
  EXPECT_EQ(events, (std::vector<std::string>{"changed true"}));
}

}  // namespace
