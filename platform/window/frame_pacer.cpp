#include "platform/window/frame_pacer.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/core/log.h"
#include "platform/device/screen.h"

namespace engine {
namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double FramePacer::WaitAfterFrame(double now) { return WaitAfterFrame(now, Screen::FrameSeconds()); }

double FramePacer::WaitAfterFrame(double now, double frameSeconds) {
  if (!(frameSeconds > 0) || !std::isfinite(frameSeconds) || !std::isfinite(now)) {
    scheduled_ = false;  // no limit: when one comes back, its schedule starts then
    return 0;
  }
  if (!scheduled_) {
    // Nothing to keep to yet: the next frame begins now, and the schedule with it.
    scheduled_ = true;
    nextStart_ = now;
    return 0;
  }
  nextStart_ += frameSeconds;
  const double wait = nextStart_ - now;
  if (wait < -kMaxFramesBehind * frameSeconds) {
    // Far behind (a stall, a debugger): rushing through the missed frames would only show as a
    // burst, so a new schedule begins now.
    nextStart_ = now;
    return 0;
  }
  if (wait > frameSeconds) {
    // Ahead of a schedule the loop cannot have met (a clock set back, a caller that did not
    // wait): no wait of more than one frame.
    nextStart_ = now + frameSeconds;
    return frameSeconds;
  }
  return wait > 0 ? wait : 0;
}

void FramePacer::WaitForNextFrame() {
  const double now = SteadySeconds();
  const double wait = WaitAfterFrame(now);
  if (wait <= 0) return;
  const double until = now + wait;
  if (wait > kSpinSeconds) std::this_thread::sleep_for(std::chrono::duration<double>(wait - kSpinSeconds));
  while (SteadySeconds() < until) std::this_thread::yield();
}

bool ApplySwapInterval(SdlWindow& window) {
  const int interval = Screen::vSyncCount();
  if (window.SetSwapInterval(interval)) return true;
  Log::Warning("FramePacer: the display driver refused a swap interval of " + std::to_string(interval) +
               "; frames are paced by the clock alone");
  return false;
}

}  // namespace engine
