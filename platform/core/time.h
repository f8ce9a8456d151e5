#pragma once
// Time of one world: read by game code, written by the world's frame loop.
// Scaled time runs at timeScale (0 pauses it); unscaled and real time never stop.

#include <cstdint>

namespace engine {

class Time {
 public:
  static constexpr double kDefaultFixedDeltaTime = 0.02;   // seconds of scaled time per fixed step
  static constexpr double kDefaultMaximumDeltaTime = 1.0 / 3.0;

  // Scaled seconds of the current frame (inside a fixed step: the fixed step).
  [[nodiscard]] double DeltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
  // Real seconds of the current frame.
  [[nodiscard]] double UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  // Scaled seconds since the world started, at the beginning of this frame (inside a fixed step:
  // the time of that step).
  [[nodiscard]] double Now() const { return inFixedStep_ ? fixedTime_ : time_; }
  // Real seconds since the world started, at the beginning of this frame.
  [[nodiscard]] double UnscaledTime() const { return unscaledTime_; }
  // Real seconds since the world started, read from the clock now.
  [[nodiscard]] double RealtimeSinceStartup() const;

  // Seconds of scaled time per fixed step, and the scaled seconds of the current fixed step.
  [[nodiscard]] double FixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(double seconds);
  [[nodiscard]] double FixedTime() const { return fixedTime_; }
  [[nodiscard]] bool InFixedTimeStep() const { return inFixedStep_; }

  // Scaled seconds per real second.
  [[nodiscard]] double TimeScale() const { return timeScale_; }
  // 0 pauses scaled time; negative or not-a-number values are refused with a warning.
  void SetTimeScale(double scale);

  // The longest scaled step one frame may take, in seconds; longer frames are cut to it.
  [[nodiscard]] double MaximumDeltaTime() const { return maximumDeltaTime_; }
  void SetMaximumDeltaTime(double seconds);

  // Frames begun so far; the first frame is number 1.
  [[nodiscard]] std::int64_t FrameCount() const { return frameCount_; }

 private:
  friend class World;
  explicit Time(const class Clock& clock);

  const Clock* clock_;
  double startSeconds_ = 0;  // clock reading when the world was made
  double lastFrameSeconds_ = 0;
  double deltaTime_ = 0;
  double unscaledDeltaTime_ = 0;
  double time_ = 0;
  double unscaledTime_ = 0;
  double fixedDeltaTime_ = kDefaultFixedDeltaTime;
  double fixedTime_ = 0;
  double fixedAccumulator_ = 0;
  double timeScale_ = 1;
  double maximumDeltaTime_ = kDefaultMaximumDeltaTime;
  std::int64_t frameCount_ = 0;
  bool inFixedStep_ = false;
};

}  // namespace engine
