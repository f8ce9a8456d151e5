/*
 * Supplies real time and the wall clock from std::chrono, or from a clock installed for the
 * process; a null pointer stands for the steady clock, built on first use.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <cmath>

namespace engine {
namespace {

SteadyClock& Steady() {
  static SteadyClock clock;
  return clock;
}

Clock* g_process = nullptr;

}  // namespace

Clock& Clock::Process() { return g_process != nullptr ? *g_process : Steady(); }

void Clock::SetProcess(Clock* clock) { g_process = clock; }

double SteadyClock::MonotonicSeconds() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SteadyClock::UnixMicroseconds() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void ManualClock::Advance(double seconds) {
  // Written as a negation so that not-a-number is ignored too.
  if (!(seconds > 0)) return;
  if (seconds > 1e9) seconds = 1e9;  // keeps the nanosecond count far from overflow
  // A step of 0.1 adds exactly 100000000.
  nanos_ += static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

}  // namespace engine
