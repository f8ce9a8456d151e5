#pragma once
// TovGmFpsSampler: measures the frame rate the game reaches. A sample is 1 / the real duration of
// the frame in which a real-time wait ends; the average leaves out the samples more than one
// standard deviation from the mean, so a single hitch (a load, a garbage collection) does not
// drag it down.
//
// One sampling at a time: its samples share one list, so a second start while one runs is
// refused (with a warning) rather than mixed into it.

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tov_log.h"
#include "platform/routine/routine.h"

namespace TovanGM {

class TovGmFpsSampler {
 public:
  TovGmFpsSampler();
  ~TovGmFpsSampler();
  TovGmFpsSampler(const TovGmFpsSampler&) = delete;
  TovGmFpsSampler& operator=(const TovGmFpsSampler&) = delete;

  // Takes `sampleCount` samples, one every 1 / `sampleRate` seconds of real time, then calls
  // onComplete with their average frame rate. A count or rate below 1 is refused with an error,
  // as is a start while a sampling runs; onComplete is then never called.
  void TakeSample(int sampleCount, int sampleRate, std::function<void(float)> onComplete);

  [[nodiscard]] bool IsSampling() const { return _isSampling; }
  // The samples of the last sampling (frames per second), in the order taken.
  [[nodiscard]] const std::vector<float>& Snapshots() const { return _snapshots; }

  // Population standard deviation of the selected values, in double precision; 0 for none.
  template <class T, class Selector>
  [[nodiscard]] static double StandardDeviation(const std::vector<T>& values, Selector selector);

  // The values, in their order, whose selected value lies within k standard deviations of the
  // mean. Never empty for a non-empty input: when no value lies that close (k below 1, or
  // rounding at the boundary), those nearest the mean remain.
  template <class T, class Selector>
  [[nodiscard]] static std::vector<T> SkipOutliers(const std::vector<T>& values, double k, Selector selector);

 private:
  engine::Routine TakeSampleRoutine(int sampleCount, int sampleRate, std::function<void(float)> onComplete);
  void Complete(const std::function<void(float)>& onComplete);

  TovanLog::TovLog _log{"TovGmFpsSampler", TovanLog::DebugLevels::Info};
  std::vector<float> _snapshots;
  bool _isSampling = false;
  std::string _routineKey;  // of the running sampling; empty when none runs
  // The routine holds this weakly, so it never touches a sampler that is gone.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

template <class T, class Selector>
double TovGmFpsSampler::StandardDeviation(const std::vector<T>& values, Selector selector) {
  if (values.empty()) return 0;
  double sum = 0;
  for (const T& value : values) sum += static_cast<double>(selector(value));
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (const T& value : values) {
    const double deviation = static_cast<double>(selector(value)) - mean;
    squares += deviation * deviation;
  }
  return std::sqrt(squares / static_cast<double>(values.size()));
}

template <class T, class Selector>
std::vector<T> TovGmFpsSampler::SkipOutliers(const std::vector<T>& values, double k, Selector selector) {
  if (values.empty()) return {};
  double sum = 0;
  for (const T& value : values) sum += static_cast<double>(selector(value));
  const double mean = sum / static_cast<double>(values.size());
  const double limit = k * StandardDeviation(values, selector);
  std::vector<T> kept;
  double nearest = std::numeric_limits<double>::infinity();
  for (const T& value : values) {
    const double distance = std::fabs(static_cast<double>(selector(value)) - mean);
    if (distance <= limit) kept.push_back(value);
    if (distance < nearest) nearest = distance;
  }
  if (!kept.empty()) return kept;
  for (const T& value : values)
    if (std::fabs(static_cast<double>(selector(value)) - mean) == nearest) kept.push_back(value);
  return kept;
}

}  // namespace TovanGM
