#pragma once
// Screen: the size of the surface the game draws on, the display under it, and the frame pacing
// the app loop follows. The app reports the display; game code reads the values and may ask
// for another resolution. Headless, it is a phone held upright: 1080 x 1920 pixels at 420 dpi,
// 60 Hz, full screen. Main thread only.

#include "platform/core/event.h"

namespace engine {

struct Resolution {
  int width = 0;
  int height = 0;
  int refreshRate = 0;  // Hz
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

class Screen {
 public:
  // Raised after width or height changed; screen canvases resize on it.
  static inline Event<> SizeChanged;

  // The drawing surface in pixels.
  [[nodiscard]] static int width();
  [[nodiscard]] static int height();
  [[nodiscard]] static float dpi();
  [[nodiscard]] static bool fullScreen();
  // The display's own mode, which SetResolution does not change.
  [[nodiscard]] static Resolution currentResolution();

  // Resizes the drawing surface. Sizes below 1 are refused with an error.
  static void SetResolution(int width, int height, bool fullScreen);
  // For the app: the display it runs on; the surface takes the display's size. Refused with an
  // error (nothing changes) when a size, the dpi or the refresh rate is not positive.
  static void SetDisplay(int width, int height, float dpi, int refreshRate = 60);

  // Frames per second the loop aims at when vertical sync is off; 0 or less means no target.
  [[nodiscard]] static int targetFrameRate();
  static void SetTargetFrameRate(int framesPerSecond);
  // Display refreshes per frame, 0 (off) to 4; other values are clamped with a warning.
  [[nodiscard]] static int vSyncCount();
  static void SetVSyncCount(int count);
  // Seconds per frame the app loop paces itself to: vertical sync when on, else the target
  // frame rate; 0 when neither limits it.
  [[nodiscard]] static double FrameSeconds();

  // Back to the headless phone, for tests; raises SizeChanged when the size changes.
  static void ResetToDefaults();
};

}  // namespace engine
