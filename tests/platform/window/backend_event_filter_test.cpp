// The backend events' filter, which the window's ads take the player's hand with: it sees keys and
// pointer events before Input does and what it takes goes no further; pause, focus and quit never
// pass through it; a filter that throws loses no input.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/device/backend_events_module.h"
#include "platform/device/platform_event.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::KeyCode;
using engine::PlatformEvent;

class FocusProbe final : public engine::Component {
 public:
  int focusChanges = 0;

 protected:
  void OnApplicationFocus(bool) override { ++focusChanges; }
};

class BackendEventFilterTest : public testing_support::WorldFixture {
 protected:
  engine::BackendEventsModule& events() { return world().Module<engine::BackendEventsModule>(); }
};

TEST_F(BackendEventFilterTest, TakenEventsReachNeitherInputNorTheUiAndAppEventsNeverPassThrough) {
  auto& probe = world().CreateGameObject("probe").AddComponent<FocusProbe>();
  std::vector<PlatformEvent::Kind> seen;
  events().SetEventFilter([&seen](const PlatformEvent& e) {
    seen.push_back(e.kind);
    return e.key == KeyCode::Escape || e.kind == PlatformEvent::Kind::PointerDown;
  });
  backend().Push(PlatformEvent::KeyDown(KeyCode::Escape));
  backend().Push(PlatformEvent::KeyDown(KeyCode::Space));
  backend().Push(PlatformEvent::PointerDown({10, 10}));
  backend().Push(PlatformEvent::PointerUp({10, 10}));
  backend().Push(PlatformEvent::Focus(false));
  RunFrames(1);
  EXPECT_EQ(seen, (std::vector<PlatformEvent::Kind>{PlatformEvent::Kind::KeyDown, PlatformEvent::Kind::KeyDown,
                                                     PlatformEvent::Kind::PointerDown, PlatformEvent::Kind::PointerUp}));
  const engine::Input& input = events().input();
  EXPECT_FALSE(input.GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Space));
  ASSERT_EQ(input.PendingPointerEvents(), 1u);
  EXPECT_EQ(probe.focusChanges, 1);

  // Removed, everything reaches Input again.
  events().SetEventFilter({});
  EXPECT_FALSE(events().HasEventFilter());
  backend().Push(PlatformEvent::KeyDown(KeyCode::P));
  RunFrames(1);
  EXPECT_TRUE(events().input().GetKeyDown(KeyCode::P));
}

TEST_F(BackendEventFilterTest, AFilterThatThrowsIsLoggedAndTheEventGoesOn) {
  events().SetEventFilter([](const PlatformEvent&) -> bool { throw std::runtime_error("filter broke"); });
  backend().Push(PlatformEvent::KeyDown(KeyCode::Escape));
  RunFrames(1);
  EXPECT_TRUE(events().input().GetKeyDown(KeyCode::Escape));
  EXPECT_EQ(log().CountContaining("filter broke"), 1u);
}

}  // namespace
