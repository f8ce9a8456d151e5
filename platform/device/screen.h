#pragma once
// Screen: the size of the surface the game draws on, the display under it, and the frame pacing
// the app loop follows. The display comes from the installed platform backend (see
// InstallPlatformBackend); game code reads the values and may ask for another resolution.
// Headless, it is a phone held upright: 1080 x 1920 pixels at 420 dpi, 60 Hz, full screen.
// Main thread only.
//
//   const float aspect = static_cast<float>(engine::Screen::width()) / engine::Screen::height();

#include "platform/core/event.h"

namespace engine {

struct Resolution {
  int width = 0;        // pixels
  int height = 0;       // pixels
  int refreshRate = 0;  // Hz
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// What a backend reports about its display. The defaults are the headless phone.
struct DisplayFacts {
  int width = 1080;      // pixels
  int height = 1920;     // pixels
  float dpi = 420;       // dots per inch
  int refreshRate = 60;  // Hz
  friend bool operator==(const DisplayFacts&, const DisplayFacts&) = default;
};

struct BackendInstall;

class Screen {
 public:
  // Raised after width or height changed; screen canvases resize on it.
  static inline Event<> SizeChanged;

  // The drawing surface in pixels.
  [[nodiscard]] static int width();
  [[nodiscard]] static int height();
  // Dots per inch of the display.
  [[nodiscard]] static float dpi();
  [[nodiscard]] static bool fullScreen();
  // The display's own mode (pixels, Hz), which SetResolution does not change.
  [[nodiscard]] static Resolution currentResolution();

  // Resizes the drawing surface to width x height pixels. Sizes below 1 are refused with an error.
  static void SetResolution(int width, int height, bool fullScreen);

  // Frames per second the loop aims at when vertical sync is off; 0 or less means no target.
  [[nodiscard]] static int targetFrameRate();
  static void SetTargetFrameRate(int framesPerSecond);
  // Display refreshes per frame, 0 (off) to 4; other values are clamped with a warning.
  [[nodiscard]] static int vSyncCount();
  static void SetVSyncCount(int count);
  // Seconds per frame the app loop paces itself to: vertical sync when on, else the target
  // frame rate; 0 when neither limits it.
  [[nodiscard]] static double FrameSeconds();

 private:
  // The display comes only through the backend's install, so there is one way to set it.
  friend struct BackendInstall;
  // The surface takes the display's size (SizeChanged when it differs). Refused with an error,
  // nothing changed, when a size, the dpi or the refresh rate is not positive.
  static void SetDisplay(const DisplayFacts& display);
  // The display changed under the running game (a window resized): the display's mode and dpi
  // change, and the surface with them unless the game asked a resolution of its own, which it
  // keeps (the window scales it). Refused as SetDisplay refuses.
  static void UpdateDisplay(const DisplayFacts& display);
  // The headless phone and the default pacing again; SizeChanged when the size changes.
  static void Reset();
};

}  // namespace engine
