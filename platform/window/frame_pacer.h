#pragma once
// FramePacer: how long the app loop waits after a frame so that frames begin every
// Screen::FrameSeconds() (vertical sync count over the display's refresh rate when vertical sync
// is on, else the target frame rate, else as fast as they come). Frames begin on a schedule that
// advances one frame at a time, so waits do not add up to drift; a late frame is followed by
// shorter waits until the schedule is met again, but a loop that fell more than
// kMaxFramesBehind frames behind starts a new schedule instead of rushing through frames.
//
//   engine::FramePacer pacer;
//   engine::ApplySwapInterval(*window);
//   while (!engine::Application::isQuitRequested()) {
//     world.Step(); draw; window->Swap();
//     pacer.WaitForNextFrame();
//   }
//
// A swap that itself waits for the display ends the frame at the display's pace; the waits here
// are then about zero.

#include "platform/window/sdl_window.h"

namespace engine {

class FramePacer {
 public:
  static constexpr double kMaxFramesBehind = 3;
  // The last stretch of a wait is spent yielding instead of asleep: a sleep may overshoot by
  // about a millisecond, which would show as uneven frames.
  static constexpr double kSpinSeconds = 0.001;

  // The frame ended at `now` (seconds on any monotonic clock): the seconds to wait before the
  // next one begins, at Screen::FrameSeconds(), or at `frameSeconds` (0 or less: no limit).
  [[nodiscard]] double WaitAfterFrame(double now);
  [[nodiscard]] double WaitAfterFrame(double now, double frameSeconds);

  // WaitAfterFrame on the steady clock, and that wait: asleep for most of it, then yielding.
  void WaitForNextFrame();

  // Forgets the schedule: the next frame begins it anew.
  void Reset() { scheduled_ = false; }

 private:
  bool scheduled_ = false;
  double nextStart_ = 0;  // when the next frame is due to begin
};

// The window's swap interval from Screen::vSyncCount(): 0 (swap at once) when the target frame
// rate rules. False, with a warning, when the driver refuses it; the pacer's waits keep the pace.
bool ApplySwapInterval(SdlWindow& window);

}  // namespace engine
