#pragma once
// SdlBackend: the platform seam of the desktop window. The device facts, reachability, URL opener
// and advertising id are the base backend's; the display is the window's (its drawable size, the
// dpi of the screen it is on, 96 when unknown, and that screen's refresh rate, 60 when unknown);
// poll drains SDL's event queue:
//   left mouse button    press, release, and moves while it is held: pointer 0
//   touch                a finger takes the lowest index free when it touches (from 0) and is
//                        pointer 1 + that index until it lifts; the mouse events SDL makes from
//                        touches are dropped, so a touch counts once
//   keys                 see KeyFromScancode; key repeats are dropped
//   the window           focus gained or lost, close (quit); a new size or screen goes to the
//                        Screen. The app is paused while the window is minimised or has lost
//                        the focus (as a desktop game stops when the player turns away) and
//                        resumed when neither holds any more
//   the app              SDL's quit and terminate (quit), entering the background (paused) and
//                        coming back (resumed)
// Pointer positions are in Screen pixels (lower-left origin, y up), scaled from the window's
// size to Screen::width() x height(), so a click lands on what is drawn under it even when the
// game draws at a smaller size than the window.
//
//   auto window = engine::SdlWindow::Open({}, error);
//   engine::InstallPlatformBackend(engine::SdlBackend(*window));

#include "platform/device/headless_backend.h"
#include "platform/device/platform_backend.h"
#include "platform/window/sdl_window.h"

namespace engine {

// The window is found again by its id at every poll: once it is gone the poll says so in the log
// once and reports nothing.
[[nodiscard]] PlatformBackend SdlBackend(SdlWindow& window, PlatformBackend base = HeadlessBackend());

// A left-button press and release at a Screen point (pixels, lower-left origin), put on SDL's event
// queue in the window's coordinates (the inverse of the poll's mapping), as the mouse would; the
// next poll reads it. The autoplay bot and the window's tests click through it.
void PushClick(SdlWindow& window, Vector2 screenPoint);

// What the window's display is now, with the fallbacks above.
[[nodiscard]] DisplayFacts WindowDisplayFacts(SdlWindow& window);

}  // namespace engine
