#include "platform/window/sdl_backend.h"

#include <SDL.h>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/window/key_map.h"

namespace engine {
namespace {

constexpr float kUnknownDpi = 96;
constexpr int kUnknownRefreshRate = 60;

DisplayFacts DisplayOf(SDL_Window* window) {
  DisplayFacts facts;
  SDL_GL_GetDrawableSize(window, &facts.width, &facts.height);
  const int display = SDL_GetWindowDisplayIndex(window);
  float dpi = 0;
  if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || !std::isfinite(dpi) || dpi <= 0)
    dpi = kUnknownDpi;
  facts.dpi = dpi;
  SDL_DisplayMode mode{};
  facts.refreshRate = (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
                          ? mode.refresh_rate
                          : kUnknownRefreshRate;
  return facts;
}

// What one window's poll remembers between frames: which fingers hold which pointer ids, whether
// the left button is down, and the pause and focus last reported, so each is reported once.
class SdlEvents {
 public:
  explicit SdlEvents(std::uint32_t windowId) : windowId_(windowId) {}

  void Poll(std::vector<PlatformEvent>& out) {
    window_ = SDL_GetWindowFromID(windowId_);
    if (window_ == nullptr) {
      if (!toldGone_) Log::Warning("SdlBackend: the window is gone, so no more input comes from it");
      toldGone_ = true;
      return;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) Translate(e, out);
  }

 private:
  struct Finger {
    SDL_TouchID touch = 0;
    SDL_FingerID finger = 0;
  };

  void Translate(const SDL_Event& e, std::vector<PlatformEvent>& out) {
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& b = e.button;
        if (b.windowID != windowId_ || b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) return;
        const Vector2 at = FromWindow(static_cast<float>(b.x), static_cast<float>(b.y));
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          leftHeld_ = true;
          out.push_back(PlatformEvent::PointerDown(at, 0));
        } else {
          leftHeld_ = false;
          out.push_back(PlatformEvent::PointerUp(at, 0));
        }
        return;
      }
      case SDL_MOUSEMOTION: {
        // Only drags mean anything to the UI; moves of a free mouse would only fill the queue.
        const SDL_MouseMotionEvent& m = e.motion;
        if (m.windowID != windowId_ || m.which == SDL_TOUCH_MOUSEID || !leftHeld_) return;
        out.push_back(PlatformEvent::PointerMove(FromWindow(static_cast<float>(m.x), static_cast<float>(m.y)), 0));
        return;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: Touch(e.tfinger, out); return;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat != 0) return;
        const KeyCode key = KeyFromScancode(e.key.keysym.scancode);
        if (key == KeyCode::None) return;
        out.push_back(e.type == SDL_KEYDOWN ? PlatformEvent::KeyDown(key) : PlatformEvent::KeyUp(key));
        return;
      }
      case SDL_WINDOWEVENT:
        if (e.window.windowID == windowId_) Window(e.window, out);
        return;
      case SDL_QUIT:
      case SDL_APP_TERMINATING: out.push_back(PlatformEvent::Quit()); return;
      case SDL_APP_WILLENTERBACKGROUND: Hold(background_, true, out); return;
      case SDL_APP_DIDENTERFOREGROUND: Hold(background_, false, out); return;
      default: return;
    }
  }

  void Window(const SDL_WindowEvent& w, std::vector<PlatformEvent>& out) {
    switch (w.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetFocused(true, out);
        Hold(unfocused_, false, out);
        return;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        SetFocused(false, out);
        Hold(unfocused_, true, out);
        return;
      case SDL_WINDOWEVENT_MINIMIZED: Hold(minimised_, true, out); return;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN: Hold(minimised_, false, out); return;
      case SDL_WINDOWEVENT_CLOSE: out.push_back(PlatformEvent::Quit()); return;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
        // A minimised window may report no size at all: the surface keeps the last one.
        const DisplayFacts display = DisplayOf(window_);
        if (display.width > 0 && display.height > 0) UpdatePlatformDisplay(display);
        return;
      }
      default: return;
    }
  }

  void Touch(const SDL_TouchFingerEvent& t, std::vector<PlatformEvent>& out) {
    // Touches SDL makes from the mouse (when asked to) are already reported as the mouse.
    if (t.touchId == SDL_MOUSE_TOUCHID) return;
    if (t.windowID != 0 && t.windowID != windowId_) return;
    const Vector2 at{t.x * static_cast<float>(Screen::width()), (1.0f - t.y) * static_cast<float>(Screen::height())};
    std::optional<std::size_t> slot = SlotOf(t.touchId, t.fingerId);
    if (t.type == SDL_FINGERDOWN) {
      if (!slot) slot = FreeSlot(t.touchId, t.fingerId);
      out.push_back(PlatformEvent::PointerDown(at, 1 + static_cast<int>(*slot)));
      return;
    }
    if (!slot) return;  // a finger that went down before this window listened
    const int pointerId = 1 + static_cast<int>(*slot);
    if (t.type == SDL_FINGERMOTION) {
      out.push_back(PlatformEvent::PointerMove(at, pointerId));
    } else {
      fingers_[*slot].reset();
      out.push_back(PlatformEvent::PointerUp(at, pointerId));
    }
  }

  std::optional<std::size_t> SlotOf(SDL_TouchID touch, SDL_FingerID finger) const {
    for (std::size_t i = 0; i < fingers_.size(); ++i)
      if (fingers_[i] && fingers_[i]->touch == touch && fingers_[i]->finger == finger) return i;
    return std::nullopt;
  }

  // The lowest index no finger holds now, as a phone numbers its touches.
  std::size_t FreeSlot(SDL_TouchID touch, SDL_FingerID finger) {
    for (std::size_t i = 0; i < fingers_.size(); ++i) {
      if (!fingers_[i]) {
        fingers_[i] = Finger{touch, finger};
        return i;
      }
    }
    fingers_.push_back(Finger{touch, finger});
    return fingers_.size() - 1;
  }

  // Window coordinates (top-left origin, y down, in window units, which are not drawable pixels
  // on a scaled display) to Screen pixels; the middle of the window unit is taken.
  Vector2 FromWindow(float x, float y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w < 1 || h < 1) return {x, static_cast<float>(Screen::height()) - y};
    const float sx = static_cast<float>(Screen::width()) / static_cast<float>(w);
    const float sy = static_cast<float>(Screen::height()) / static_cast<float>(h);
    return {(x + 0.5f) * sx, (static_cast<float>(h) - y - 0.5f) * sy};
  }

  // A desktop player's game pauses while it is out of sight or out of mind: minimised, in the
  // background, or with the focus in another window. One pause for all of them: the app hears a
  // pause when the first holds and a resume when the last lets go.
  void Hold(bool& reason, bool on, std::vector<PlatformEvent>& out) {
    reason = on;
    const bool paused = minimised_ || background_ || unfocused_;
    if (paused == paused_) return;
    paused_ = paused;
    out.push_back(PlatformEvent::Pause(paused));
  }

  void SetFocused(bool focused, std::vector<PlatformEvent>& out) {
    if (focused_ && *focused_ == focused) return;
    focused_ = focused;
    out.push_back(PlatformEvent::Focus(focused));
  }

  std::uint32_t windowId_;
  SDL_Window* window_ = nullptr;  // found again at every poll
  bool toldGone_ = false;
  bool leftHeld_ = false;
  bool paused_ = false;
  bool minimised_ = false;
  bool background_ = false;
  bool unfocused_ = false;
  std::optional<bool> focused_;
  std::vector<std::optional<Finger>> fingers_;  // index: pointer id - 1
};

}  // namespace

void PushClick(SdlWindow& window, Vector2 screenPoint) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window.handle(), &w, &h);
  if (w < 1 || h < 1 || Screen::width() < 1 || Screen::height() < 1) return;
  const float sx = static_cast<float>(Screen::width()) / static_cast<float>(w);
  const float sy = static_cast<float>(Screen::height()) / static_cast<float>(h);
  // The window unit whose middle the poll maps onto the point.
  const int x = static_cast<int>(std::lround(screenPoint.x / sx - 0.5f));
  const int y = static_cast<int>(std::lround(static_cast<float>(h) - screenPoint.y / sy - 0.5f));
  for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = window.id();
    event.button.which = 0;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
  }
}

DisplayFacts WindowDisplayFacts(SdlWindow& window) { return DisplayOf(window.handle()); }

PlatformBackend SdlBackend(SdlWindow& window, PlatformBackend base) {
  PlatformBackend backend = std::move(base);
  backend.display = WindowDisplayFacts(window);
  auto events = std::make_shared<SdlEvents>(window.id());
  backend.poll = [events](std::vector<PlatformEvent>& out) { events->Poll(out); };
  return backend;
}

}  // namespace engine
