#pragma once
// Stopwatch: elapsed real time on the process clock (the manual clock in tests).

#include "platform/core/clock.h"

namespace TovanGM {

class Stopwatch {
 public:
  void Start() {
    if (_running) return;
    _startedAt = engine::Clock::Process().MonotonicSeconds();
    _running = true;
  }
  void Stop() {
    if (!_running) return;
    _elapsed += engine::Clock::Process().MonotonicSeconds() - _startedAt;
    _running = false;
  }
  // Stopped, at zero.
  void Reset() {
    _running = false;
    _elapsed = 0;
  }
  [[nodiscard]] bool IsRunning() const { return _running; }
  [[nodiscard]] double ElapsedSeconds() const {
    return _running ? _elapsed + (engine::Clock::Process().MonotonicSeconds() - _startedAt) : _elapsed;
  }

 private:
  bool _running = false;
  double _startedAt = 0;
  double _elapsed = 0;
};

}  // namespace TovanGM
