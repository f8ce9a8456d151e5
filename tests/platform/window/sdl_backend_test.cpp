// SdlBackend under a display: events pushed into SDL's real queue, as the window system would
// put them there, reach the game through one world frame: mouse and touch a UI button under
// them (window coordinates to Screen pixels, y flipped, scaled to the size the game draws at),
// keys the world's Input, focus, minimise and close the components and the application, and a
// new window size the Screen.

#include "platform/window/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/application.h"
#include "platform/device/backend_events_module.h"
#include "platform/device/platform_backend.h"
#include "platform/device/screen.h"
#include "platform/device/system_info.h"
#include "platform/ui/pointer_handlers.h"
#include "tests/support/display_environment.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::KeyCode;
using engine::PlatformEvent;
using engine::Screen;
using engine::Vector2;

// Every press it gets, with the pointer id.
class PressProbe : public engine::Component, public engine::IPointerDownHandler {
 public:
  std::vector<int> pointerIds;
  void OnPointerDown(const engine::PointerEventData& data) override { pointerIds.push_back(data.pointerId); }
};

class SignalProbe : public engine::Component {
 public:
  std::vector<std::string> calls;

 protected:
  void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
  void OnApplicationFocus(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }
};

class SdlBackendTest : public testing_support::UiFixture {
 protected:
  void SetUp() override {
    RUNNER_SKIP_WITHOUT_DISPLAY();
    std::string error;
    window_ = engine::SdlWindow::Open({.title = "sdl backend test", .width = 540, .height = 960, .hidden = true}, error);
    ASSERT_TRUE(window_) << error;
    sdl_ = engine::SdlBackend(*window_, backend().Backend());
    engine::InstallPlatformBackend(sdl_);
    input();  // the UI's input module, after the backend's
    // What the window system said about the new window is not part of any test.
    std::vector<PlatformEvent> ignored;
    sdl_.poll(ignored);
  }
  void TearDown() override { engine::ResetPlatformForTesting(); }

  // What the backend reports for the events pushed so far, without a frame.
  std::vector<PlatformEvent> Poll() {
    std::vector<PlatformEvent> out;
    sdl_.poll(out);
    return out;
  }

  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void PushMouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_->id();
    e.button.which = which;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_->id();
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    e.tfinger.windowID = window_->id();
    Push(e);
  }
  void PushKey(Uint32 type, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = window_->id();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    Push(e);
  }
  void PushWindowEvent(Uint8 event, std::uint32_t windowId = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId != 0 ? windowId : window_->id();
    e.window.event = event;
    Push(e);
  }
  void PushType(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    Push(e);
  }

  // Resizes the window and runs frames until the Screen's display has followed (the window
  // system answers in its own time), at most a few seconds.
  [[nodiscard]] bool ResizeWindow(int width, int height) {
    window_->SetSize(width, height);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      RunFrames(1);
      int w = 0, h = 0;
      SDL_GetWindowSize(window_->handle(), &w, &h);
      const engine::Resolution display = Screen::currentResolution();
      if (w == width && h == height && display.width == window_->width() && display.height == window_->height())
        return true;
    }
    return false;
  }

  // An image whose rectangle spans the given share of the canvas (0..1 from the lower left).
  engine::RectTransform& MakeShare(engine::Canvas& canvas, std::string name, Vector2 min, Vector2 max) {
    engine::RectTransform& rt = MakeRect(*canvas.rectTransform(), std::move(name), {0, 0}, {0, 0});
    rt.SetAnchorMin(min);
    rt.SetAnchorMax(max);
    rt.SetSizeDelta({0, 0});
    rt.SetAnchoredPosition({0, 0});
    rt.gameObject().AddComponent<engine::Image>();
    return rt;
  }

  std::unique_ptr<engine::SdlWindow> window_;
  engine::PlatformBackend sdl_;
};

void ExpectPointer(const PlatformEvent& e, PlatformEvent::Kind kind, Vector2 at, int pointerId) {
  EXPECT_EQ(e.kind, kind);
  EXPECT_NEAR(e.position.x, at.x, 1e-3);
  EXPECT_NEAR(e.position.y, at.y, 1e-3);
  EXPECT_EQ(e.pointerId, pointerId);
}

TEST_F(SdlBackendTest, TheDisplayIsTheWindowsAndTheRestIsTheBase) {
  EXPECT_EQ(sdl_.display, engine::WindowDisplayFacts(*window_));
  EXPECT_EQ(Screen::width(), window_->width());
  EXPECT_EQ(Screen::height(), window_->height());
  EXPECT_GT(Screen::dpi(), 0);
  EXPECT_GT(Screen::currentResolution().refreshRate, 0);
  // The base is the fixture's test backend: offline, and its opener records.
  EXPECT_EQ(engine::Application::internetReachability(), engine::NetworkReachability::NotReachable);
  backend().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(engine::Application::internetReachability(), engine::NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(SdlBackendTest, AClickLandsOnTheButtonDrawnUnderIt) {
  struct Case {
    const char* what;
    int windowWidth, windowHeight;
    int screenWidth, screenHeight;  // the size the game draws at
  };
  const Case cases[] = {
      {"the game draws at the window's size", 540, 960, 540, 960},
      {"the game draws at half the window's size", 540, 960, 270, 480},
      {"a landscape window, drawn at twice its size", 800, 450, 1600, 900},
      {"a square window, drawn stretched upright", 300, 300, 300, 600},
  };
  engine::Canvas& canvas = MakeCanvas();
  // The button near the bottom, and one in the same place near the top that a click without
  // the flip of y would hit.
  engine::RectTransform& bottom = MakeShare(canvas, "bottom", {0.25f, 0.05f}, {0.45f, 0.15f});
  engine::RectTransform& top = MakeShare(canvas, "top", {0.25f, 0.85f}, {0.45f, 0.95f});
  int bottomClicks = 0, topClicks = 0;
  bottom.gameObject().AddComponent<engine::Button>().AddListener([&bottomClicks] { ++bottomClicks; });
  top.gameObject().AddComponent<engine::Button>().AddListener([&topClicks] { ++topClicks; });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ResizeWindow(c.windowWidth, c.windowHeight));
    Screen::SetResolution(c.screenWidth, c.screenHeight, false);
    const float sx = static_cast<float>(c.screenWidth) / static_cast<float>(c.windowWidth);
    const float sy = static_cast<float>(c.screenHeight) / static_cast<float>(c.windowHeight);

    // The corners: the top-left window unit is near the Screen's top-left, and so on.
    PushMouseButton(SDL_MOUSEBUTTONDOWN, 0, 0);
    PushMouseButton(SDL_MOUSEBUTTONUP, c.windowWidth - 1, c.windowHeight - 1);
    const std::vector<PlatformEvent> corners = Poll();
    ASSERT_EQ(corners.size(), 2u);
    ExpectPointer(corners[0], PlatformEvent::Kind::PointerDown, {0.5f * sx, (c.windowHeight - 0.5f) * sy}, 0);
    ExpectPointer(corners[1], PlatformEvent::Kind::PointerUp, {(c.windowWidth - 0.5f) * sx, 0.5f * sy}, 0);

    // The middle of the bottom button, in window units from the top.
    const int x = static_cast<int>(0.35f * c.windowWidth), y = static_cast<int>(0.9f * c.windowHeight);
    PushMouseButton(SDL_MOUSEBUTTONDOWN, x, y);
    PushMouseButton(SDL_MOUSEBUTTONUP, x, y);
    const int before = bottomClicks;
    RunFrames(1);
    EXPECT_EQ(bottomClicks, before + 1);
    EXPECT_EQ(topClicks, 0);
  }
}

TEST_F(SdlBackendTest, OnlyTheLeftButtonPointsAndTheMouseMovesOnlyWhileItIsHeld) {
  ASSERT_EQ(Screen::width(), 540);
  PushMotion(10, 10);                                       // a free move: nothing
  PushMouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, 0, SDL_BUTTON_RIGHT);  // not the left button
  PushMouseButton(SDL_MOUSEBUTTONDOWN, 10, 10);
  PushMotion(20, 10);
  PushMouseButton(SDL_MOUSEBUTTONUP, 10, 10, 0, SDL_BUTTON_RIGHT);
  PushMouseButton(SDL_MOUSEBUTTONUP, 20, 10);
  PushMotion(30, 10);                                       // free again
  PushMouseButton(SDL_MOUSEBUTTONDOWN, 10, 10);
  PushMouseButton(SDL_MOUSEBUTTONUP, 10, 10);
  const std::vector<PlatformEvent> events = Poll();
  ASSERT_EQ(events.size(), 5u);
  ExpectPointer(events[0], PlatformEvent::Kind::PointerDown, {10.5f, 949.5f}, 0);
  ExpectPointer(events[1], PlatformEvent::Kind::PointerMove, {20.5f, 949.5f}, 0);
  ExpectPointer(events[2], PlatformEvent::Kind::PointerUp, {20.5f, 949.5f}, 0);
  EXPECT_EQ(events[3].kind, PlatformEvent::Kind::PointerDown);
  EXPECT_EQ(events[4].kind, PlatformEvent::Kind::PointerUp);

  // Events of another window are not this window's.
  SDL_Event other{};
  other.type = SDL_MOUSEBUTTONDOWN;
  other.button.windowID = window_->id() + 1;
  other.button.button = SDL_BUTTON_LEFT;
  Push(other);
  EXPECT_TRUE(Poll().empty());
}

TEST_F(SdlBackendTest, ATouchIsOnePressAlthoughSdlAlsoMakesAMouseClickOfIt) {
  engine::Canvas& canvas = MakeCanvas();
  engine::RectTransform& rt = MakeShare(canvas, "button", {0.25f, 0.05f}, {0.45f, 0.15f});
  int clicks = 0;
  rt.gameObject().AddComponent<engine::Button>().AddListener([&clicks] { ++clicks; });
  auto& presses = rt.gameObject().AddComponent<PressProbe>();

  // As SDL reports a finger: the touch, then the mouse events it makes from it.
  PushFinger(SDL_FINGERDOWN, 4242, 0.35f, 0.9f);
  PushMouseButton(SDL_MOUSEBUTTONDOWN, 189, 864, SDL_TOUCH_MOUSEID);
  PushFinger(SDL_FINGERUP, 4242, 0.35f, 0.9f);
  PushMouseButton(SDL_MOUSEBUTTONUP, 189, 864, SDL_TOUCH_MOUSEID);
  RunFrames(1);
  EXPECT_EQ(presses.pointerIds, std::vector<int>{1});
  EXPECT_EQ(clicks, 1);
}

TEST_F(SdlBackendTest, FingersArePointersNumberedFromOneInTheOrderTheyTouch) {
  Screen::SetResolution(1000, 2000, false);  // touch positions are shares of the Screen
  PushFinger(SDL_FINGERDOWN, 900, 0.1f, 0.25f);  // pointer 1
  PushFinger(SDL_FINGERDOWN, 500, 0.5f, 0.5f);   // pointer 2
  PushFinger(SDL_FINGERMOTION, 900, 0.2f, 0.25f);
  PushFinger(SDL_FINGERUP, 900, 0.2f, 0.25f);
  PushFinger(SDL_FINGERDOWN, 77, 0.9f, 1.0f);    // takes the lowest number free: 1 again
  PushFinger(SDL_FINGERMOTION, 12345, 0.3f, 0.3f);  // a finger never seen down: nothing
  PushFinger(SDL_FINGERUP, 500, 0.5f, 0.5f);
  {
    SDL_Event fromMouse{};  // a touch SDL makes from the mouse is the mouse already
    fromMouse.type = SDL_FINGERDOWN;
    fromMouse.tfinger.touchId = SDL_MOUSE_TOUCHID;
    Push(fromMouse);
  }
  const std::vector<PlatformEvent> events = Poll();
  ASSERT_EQ(events.size(), 6u);
  using Kind = PlatformEvent::Kind;
  ExpectPointer(events[0], Kind::PointerDown, {100, 1500}, 1);
  ExpectPointer(events[1], Kind::PointerDown, {500, 1000}, 2);
  ExpectPointer(events[2], Kind::PointerMove, {200, 1500}, 1);
  ExpectPointer(events[3], Kind::PointerUp, {200, 1500}, 1);
  ExpectPointer(events[4], Kind::PointerDown, {900, 0}, 1);
  ExpectPointer(events[5], Kind::PointerUp, {500, 1000}, 2);
}

TEST_F(SdlBackendTest, KeysReachTheWorldsInputByTheirPlaceOnTheKeyboard) {
  struct Case {
    SDL_Scancode scancode;
    KeyCode key;  // None: the game does not use it
  };
  const Case cases[] = {
      {SDL_SCANCODE_1, KeyCode::Alpha1},     {SDL_SCANCODE_2, KeyCode::Alpha2},
      {SDL_SCANCODE_3, KeyCode::Alpha3},     {SDL_SCANCODE_LEFT, KeyCode::LeftArrow},
      {SDL_SCANCODE_RIGHT, KeyCode::RightArrow}, {SDL_SCANCODE_UP, KeyCode::UpArrow},
      {SDL_SCANCODE_DOWN, KeyCode::DownArrow}, {SDL_SCANCODE_SPACE, KeyCode::Space},
      {SDL_SCANCODE_ESCAPE, KeyCode::Escape}, {SDL_SCANCODE_AC_BACK, KeyCode::Escape},
      {SDL_SCANCODE_RETURN, KeyCode::Return}, {SDL_SCANCODE_KP_ENTER, KeyCode::Return},
      {SDL_SCANCODE_A, KeyCode::A},           {SDL_SCANCODE_D, KeyCode::D},
      {SDL_SCANCODE_S, KeyCode::S},           {SDL_SCANCODE_W, KeyCode::W},
      {SDL_SCANCODE_P, KeyCode::P},           {SDL_SCANCODE_C, KeyCode::C},
      {SDL_SCANCODE_K, KeyCode::K},           {SDL_SCANCODE_L, KeyCode::L},
      {SDL_SCANCODE_F5, KeyCode::F5},         {SDL_SCANCODE_F6, KeyCode::F6},
      {SDL_SCANCODE_F7, KeyCode::F7},         {SDL_SCANCODE_Q, KeyCode::None},
      {SDL_SCANCODE_KP_1, KeyCode::None},     {SDL_SCANCODE_F4, KeyCode::None},
      {SDL_SCANCODE_LSHIFT, KeyCode::None},
  };
  const engine::Input& keys = world().Module<engine::BackendEventsModule>().input();
  const auto anyHeld = [&keys] {
    for (std::size_t k = 0; k < engine::kKeyCodeCount; ++k)
      if (keys.GetKey(static_cast<KeyCode>(k))) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    PushKey(SDL_KEYDOWN, c.scancode);
    RunFrames(1);
    if (c.key == KeyCode::None) {
      EXPECT_FALSE(anyHeld());
      continue;
    }
    EXPECT_TRUE(keys.GetKeyDown(c.key));
    EXPECT_TRUE(keys.GetKey(c.key));
    PushKey(SDL_KEYUP, c.scancode);
    RunFrames(1);
    EXPECT_TRUE(keys.GetKeyUp(c.key));
    EXPECT_FALSE(anyHeld());
  }

  // The keyboard's own repeats of a held key are not presses.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, true);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, true);
  PushKey(SDL_KEYUP, SDL_SCANCODE_SPACE);
  const std::vector<PlatformEvent> events = Poll();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, PlatformEvent::Kind::KeyDown);
  EXPECT_EQ(events[1].kind, PlatformEvent::Kind::KeyUp);
}

TEST_F(SdlBackendTest, FocusAndMinimiseReachTheComponentsOnceEach) {
  auto& probe = world().CreateGameObject("Probe").AddComponent<SignalProbe>();
  RunFrames(1);
  struct Step {
    const char* what;
    std::vector<std::pair<Uint32, Uint8>> events;  // SDL event type; the window event when SDL_WINDOWEVENT
    std::vector<std::string> calls;                // what the probe hears in the next frame
  };
  const Step steps[] = {
      // A desktop game stops while the player looks elsewhere: focus lost is a pause too.
      {"focus lost", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST}}, {"blur", "pause"}},
      {"lost again is no news", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST}}, {}},
      {"minimised while paused is no news", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED}}, {}},
      {"focused while minimised: no resume yet", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED}}, {"focus"}},
      {"restored: the last reason goes", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED}}, {"resume"}},
      {"shown or restored without a minimise is no resume",
       {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN}, {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED}},
       {}},
      {"minimised and shown again", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED}, {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN}},
       {"pause", "resume"}},
      {"the app goes to the background and comes back",
       {{SDL_APP_WILLENTERBACKGROUND, 0}, {SDL_APP_DIDENTERFOREGROUND, 0}},
       {"pause", "resume"}},
      {"unfocused, then back in the foreground: still paused",
       {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST}, {SDL_APP_WILLENTERBACKGROUND, 0}, {SDL_APP_DIDENTERFOREGROUND, 0}},
       {"blur", "pause"}},
      {"focused again", {{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED}}, {"focus", "resume"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    probe.calls.clear();
    for (const auto& [type, windowEvent] : s.events) {
      if (type == SDL_WINDOWEVENT)
        PushWindowEvent(windowEvent);
      else
        PushType(type);
    }
    RunFrames(1);
    EXPECT_EQ(probe.calls, s.calls);
  }
  // Another window's focus is not this one's.
  probe.calls.clear();
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, window_->id() + 1);
  RunFrames(1);
  EXPECT_TRUE(probe.calls.empty());
  EXPECT_FALSE(engine::Application::isQuitRequested());
}

TEST_F(SdlBackendTest, ClosingTheWindowOrQuittingAsksTheApplicationToQuit) {
  struct Case {
    const char* what;
    Uint32 type;
    Uint8 windowEvent;
    std::uint32_t windowIdOffset;  // 1: another window's event
    bool quits;
  };
  const Case cases[] = {
      {"the window's close button", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, 0, true},
      {"another window's close button", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, 1, false},
      {"SDL's quit (the last window closed, Ctrl+C)", SDL_QUIT, 0, 0, true},
      {"the system ends the app", SDL_APP_TERMINATING, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::ResetPlatformForTesting();  // no quit asked yet
    engine::InstallPlatformBackend(sdl_);
    if (c.type == SDL_WINDOWEVENT)
      PushWindowEvent(c.windowEvent, window_->id() + c.windowIdOffset);
    else
      PushType(c.type);
    RunFrames(1);
    EXPECT_EQ(engine::Application::isQuitRequested(), c.quits);
  }
}

TEST_F(SdlBackendTest, TheScreenFollowsTheWindowsSize) {
  int sizeChanges = 0;
  const engine::ScopedSubscription resized = Screen::SizeChanged.Connect([&sizeChanges] { ++sizeChanges; });
  const std::string idBefore = engine::SystemInfo::deviceUniqueIdentifier();
  ASSERT_TRUE(ResizeWindow(400, 700));
  EXPECT_EQ(Screen::width(), 400);
  EXPECT_EQ(Screen::height(), 700);
  EXPECT_EQ(sizeChanges, 1);
  // Only the display changed: the rest of the installed backend stays, the device id with it.
  EXPECT_EQ(engine::SystemInfo::deviceUniqueIdentifier(), idBefore);
  backend().SetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(engine::Application::internetReachability(), engine::NetworkReachability::ReachableViaCarrierDataNetwork);

  // Once the game draws at a size of its own, a new window size leaves it so.
  Screen::SetResolution(200, 350, false);
  ASSERT_TRUE(ResizeWindow(500, 600));
  EXPECT_EQ(Screen::currentResolution().width, 500);
  EXPECT_EQ(Screen::width(), 200);
  EXPECT_EQ(Screen::height(), 350);
}

TEST_F(SdlBackendTest, AfterTheWindowIsGoneThePollSaysSoOnceAndReportsNothing) {
  window_.reset();
  EXPECT_TRUE(Poll().empty());
  EXPECT_TRUE(Poll().empty());
  EXPECT_EQ(log().CountContaining("SdlBackend: the window is gone"), 1u);
}

}  // namespace
