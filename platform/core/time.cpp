/*
 * Checks and stores a world's time settings, and measures real time from the clock reading taken
 * at construction. A refused value leaves the old setting in place.
 */
#include "platform/core/time.h"

#include <cmath>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/log.h"

namespace engine {

Time::Time(const Clock& clock) : clock_(&clock) {
  startSeconds_ = clock.MonotonicSeconds();
  lastFrameSeconds_ = startSeconds_;
}

double Time::RealtimeSinceStartup() const { return clock_->MonotonicSeconds() - startSeconds_; }

void Time::SetFixedDeltaTime(double seconds) {
  // Negated so that NaN fails too. The lower bound also keeps World::RunFixedSteps finite: a zero
  // step would never catch up with scaled time.
  if (!(seconds >= 0.0001) || !std::isfinite(seconds)) {
    Log::Warning("Time: fixed delta time " + std::to_string(seconds) + " is out of range; kept " +
                 std::to_string(fixedDeltaTime_));
    return;
  }
  fixedDeltaTime_ = seconds;
}

void Time::SetTimeScale(double scale) {
  if (!(scale >= 0) || !std::isfinite(scale)) {
    Log::Warning("Time: time scale " + std::to_string(scale) + " is out of range; kept " + std::to_string(timeScale_));
    return;
  }
  timeScale_ = scale;
}

void Time::SetMaximumDeltaTime(double seconds) {
  // Zero is refused here, unlike for the time scale.
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    Log::Warning("Time: maximum delta time " + std::to_string(seconds) + " is out of range");
    return;
  }
  maximumDeltaTime_ = seconds;
}

}  // namespace engine
