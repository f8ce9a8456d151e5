// BackendEventsModule: what a backend pushes reaches the game at the next frame's input phase:
// pointer events a UI button, keys the world's Input, pause and focus the components, a quit
// the application.

#include "platform/device/backend_events_module.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/device/application.h"
#include "platform/device/test_backend.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::KeyCode;
using engine::PlatformEvent;

class BackendEventsTest : public testing_support::UiFixture {
 protected:
  const engine::Input& keys() { return world().Module<engine::BackendEventsModule>().input(); }

  // A button in the middle of a screen canvas, with the UI's input module to route to it.
  engine::Button& MakeButton() {
    input();
    engine::Canvas& canvas = MakeCanvas();
    return MakeImage(*canvas.rectTransform(), "button", {390, 900}, {300, 120}).gameObject().AddComponent<engine::Button>();
  }
};

// Writes every application signal it gets, and what Update sees of the Space key.
class SignalProbe : public engine::Component {
 public:
  std::vector<std::string> calls;

 protected:
  void Update() override {
    const auto& input = world().Module<engine::BackendEventsModule>().input();
    if (input.GetKeyDown(KeyCode::Space)) calls.push_back("update sees space down");
  }
  void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
  void OnApplicationFocus(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }
};

TEST_F(BackendEventsTest, PushedPointerEventsClickAButtonInTheNextFrame) {
  engine::Button& button = MakeButton();
  int clicks = 0;
  button.AddListener([&clicks] { ++clicks; });
  const engine::Vector2 middle = ScreenCenter(*static_cast<engine::RectTransform*>(&button.transform()));

  backend().Push(PlatformEvent::PointerDown(middle, 3));
  backend().Push(PlatformEvent::PointerUp(middle, 3));
  EXPECT_EQ(clicks, 0);  // nothing is delivered inside the push
  RunFrames(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(backend().pendingEvents(), 0u);

  // Order holds across frames: a press off the button that is released on it is no click.
  backend().Push(PlatformEvent::PointerDown({10, 10}));
  RunFrames(1);
  EXPECT_TRUE(input().IsPressed(0));
  backend().Push(PlatformEvent::PointerMove(middle));
  backend().Push(PlatformEvent::PointerUp(middle));
  RunFrames(1);
  EXPECT_FALSE(input().IsPressed(0));
  EXPECT_EQ(clicks, 1);
}

TEST_F(BackendEventsTest, ANonFinitePointerPositionIsRefusedLikeAQueuedOne) {
  input();  // the UI's input module exists
  backend().Push(PlatformEvent::PointerDown({std::numeric_limits<float>::quiet_NaN(), 5}, 2));
  RunFrames(1);
  EXPECT_FALSE(input().IsPressed(2));
  EXPECT_EQ(log().CountContaining("UiInputModule: pointer 2 press at the non-finite position"), 1u);
}

// A world whose UI input module is made before anything else: it makes the backend's module
// first, so a press is routed in the frame it was polled for, not one frame late.
TEST(BackendEventsOrder, TheUiModuleMadeFirstStillRoutesInTheSameFrame) {
  engine::TestBackend backend;
  backend.Install();
  engine::ManualClock clock;
  engine::World world(clock);
  auto& ui = world.Module<engine::UiInputModule>();
  backend.Push(PlatformEvent::PointerDown({540, 960}, 1));
  clock.Advance(1.0 / 60);
  world.Step();
  EXPECT_TRUE(ui.IsPressed(1));
}  // the backend goes while installed: it resets the platform

TEST_F(BackendEventsTest, KeysAreHeldPressedAndReleasedFrameByFrame) {
  struct Step {
    const char* what;
    std::vector<PlatformEvent> events;  // pushed before the frame
    bool held, down, up;                // Space, as read after the frame
  };
  const Step steps[] = {
      {"nothing yet", {}, false, false, false},
      {"pressed", {PlatformEvent::KeyDown(KeyCode::Space)}, true, true, false},
      {"still held, no new press", {}, true, false, false},
      {"a key repeat is no new press", {PlatformEvent::KeyDown(KeyCode::Space)}, true, false, false},
      {"released", {PlatformEvent::KeyUp(KeyCode::Space)}, false, false, true},
      {"a release of a key not held is nothing", {PlatformEvent::KeyUp(KeyCode::Space)}, false, false, false},
      {"tapped between two frames",
       {PlatformEvent::KeyDown(KeyCode::Space), PlatformEvent::KeyUp(KeyCode::Space)},
       false, true, true},
      {"another key leaves it alone", {PlatformEvent::KeyDown(KeyCode::Alpha2)}, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    for (const PlatformEvent& e : s.events) backend().Push(e);
    RunFrames(1);
    EXPECT_EQ(keys().GetKey(KeyCode::Space), s.held);
    EXPECT_EQ(keys().GetKeyDown(KeyCode::Space), s.down);
    EXPECT_EQ(keys().GetKeyUp(KeyCode::Space), s.up);
  }
  EXPECT_TRUE(keys().GetKey(KeyCode::Alpha2));
  EXPECT_FALSE(keys().GetKey(KeyCode::Alpha1));
}

TEST_F(BackendEventsTest, PauseFocusAndKeysReachComponentsInTheOrderTheyCame) {
  auto& probe = world().CreateGameObject("Probe").AddComponent<SignalProbe>();
  auto& asleep = world().CreateGameObject("Inactive").AddComponent<SignalProbe>();
  asleep.gameObject().SetActive(false);
  RunFrames(1);

  for (const PlatformEvent& e : {PlatformEvent::Focus(false), PlatformEvent::Pause(true), PlatformEvent::Pause(false),
                                 PlatformEvent::Focus(true), PlatformEvent::KeyDown(KeyCode::Space)})
    backend().Push(e);
  EXPECT_TRUE(probe.calls.empty());
  RunFrames(1);
  // Signals at the input phase, before the frame's Update reads the key.
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"blur", "pause", "resume", "focus", "update sees space down"}));
  EXPECT_TRUE(asleep.calls.empty());
  EXPECT_FALSE(engine::Application::isQuitRequested());
}

TEST_F(BackendEventsTest, AQuitAsksTheApplicationAndTheWorldOnce) {
  int told = 0;
  const engine::ScopedSubscription listening = engine::Application::QuitRequested.Connect([&told] { ++told; });
  backend().Push(PlatformEvent::Quit());
  backend().Push(PlatformEvent::Quit());
  RunFrames(1);
  EXPECT_TRUE(engine::Application::isQuitRequested());
  EXPECT_TRUE(world().QuitRequested());
  EXPECT_EQ(told, 1);
}

}  // namespace

TEST(InputMultiTouch, WithMultiTouchOffOnlyTheFirstFingerDownIsReportedUntilItComesUp) {
  engine::Input input;
  engine::Input::SetMultiTouchEnabled(false);
  const engine::Vector2 at{10, 10};
  for (const PlatformEvent& e : {PlatformEvent::PointerDown(at, 3), PlatformEvent::PointerDown(at, 4),
                                 PlatformEvent::PointerMove(at, 4), PlatformEvent::PointerMove(at, 3),
                                 PlatformEvent::PointerUp(at, 4), PlatformEvent::PointerUp(at, 3),
                                 PlatformEvent::PointerDown(at, 4), PlatformEvent::PointerUp(at, 4)})
    input.Apply(e);
  std::vector<std::pair<PlatformEvent::Kind, int>> seen;
  for (const PlatformEvent& e : input.TakePointerEvents()) seen.emplace_back(e.kind, e.pointerId);
  using K = PlatformEvent::Kind;
  const std::vector<std::pair<K, int>> expected{
      {K::PointerDown, 3}, {K::PointerMove, 3}, {K::PointerUp, 3}, {K::PointerDown, 4}, {K::PointerUp, 4}};
  EXPECT_EQ(seen, expected);

  // With it on again, every finger is reported.
  engine::Input::SetMultiTouchEnabled(true);
  input.Apply(PlatformEvent::PointerDown(at, 1));
  input.Apply(PlatformEvent::PointerDown(at, 2));
  EXPECT_EQ(input.TakePointerEvents().size(), 2u);
}
