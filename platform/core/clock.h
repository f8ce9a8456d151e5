#pragma once
// Clocks: where the engine reads the passing of real time and the wall-clock date.
// Apps run on the steady clock; tests use a manual clock and step it, so nothing ever sleeps.

#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds of real time on a monotonic scale (the origin is arbitrary).
  [[nodiscard]] virtual double MonotonicSeconds() const = 0;
  // Wall-clock UTC time in microseconds since 1970-01-01 00:00:00.
  [[nodiscard]] virtual std::int64_t UnixMicroseconds() const = 0;

  // The process-wide clock: what worlds are built on by default and what DateTime::UtcNow reads.
  // Starts as the steady clock.
  [[nodiscard]] static Clock& Process();
  // Installs a clock for the process (nullptr restores the steady clock). The clock must outlive
  // its use.
  static void SetProcess(Clock* clock);
};

class SteadyClock final : public Clock {
 public:
  [[nodiscard]] double MonotonicSeconds() const override;
  [[nodiscard]] std::int64_t UnixMicroseconds() const override;
};

// Advances only when told to. Real time and the wall clock move together.
class ManualClock final : public Clock {
 public:
  // Starts at monotonic 0 and the given wall-clock time (default 2026-01-01 00:00:00 UTC).
  explicit ManualClock(std::int64_t unixMicroseconds = 1767225600LL * 1000000LL) : unixMicros_(unixMicroseconds) {}

  [[nodiscard]] double MonotonicSeconds() const override { return static_cast<double>(nanos_) / 1e9; }
  [[nodiscard]] std::int64_t UnixMicroseconds() const override { return unixMicros_ + nanos_ / 1000; }

  // Moves time forward; negative or not-a-number steps are ignored.
  void Advance(double seconds);
  void SetUnixMicroseconds(std::int64_t unixMicroseconds) { unixMicros_ = unixMicroseconds - nanos_ / 1000; }

 private:
  std::int64_t nanos_ = 0;  // whole nanoseconds, so repeated steps do not drift
  std::int64_t unixMicros_;
};

// Installs a clock as the process clock for a scope.
class ScopedProcessClock {
 public:
  explicit ScopedProcessClock(Clock& clock) : previous_(&Clock::Process()) { Clock::SetProcess(&clock); }
  ~ScopedProcessClock() { Clock::SetProcess(previous_); }
  ScopedProcessClock(const ScopedProcessClock&) = delete;
  ScopedProcessClock& operator=(const ScopedProcessClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace engine
