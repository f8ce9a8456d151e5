#pragma once
// TovGmLiveTune: the render quality level (1 lowest to 10 highest) for this device. This holds
// what the boot component needs of it: the levels it announces and the display size the levels
// scale. Measuring and choosing levels builds on it.

#include "platform/core/event.h"

namespace TovanGM {

enum class LiveTuneSource { None = 0, Remote = 1, Runtime = 2 };

class TovGmLiveTune {
 public:
  // Records the display's current resolution as the size that quality 10 keeps.
  TovGmLiveTune();

  // A quality level was chosen and applied.
  engine::Event<int> QualitySettingsApplied;
  // The final level, the frame rate reached and where the level came from.
  engine::Event<int, int, LiveTuneSource> TuningCompleted;

  bool IsTuningCompleted = false;

  [[nodiscard]] int InitialWidth() const { return _initialWidth; }
  [[nodiscard]] int InitialHeight() const { return _initialHeight; }
  // Takes the display's current resolution again (when tuning starts).
  void RecordInitialSize();

 private:
  int _initialWidth = 0;
  int _initialHeight = 0;
};

}  // namespace TovanGM
