#pragma once
// TovGmLiveTune: picks the render quality level (1 lowest to 10 highest, the start value) at which
// this device reaches its target frame rate. The level comes from the device's stored result,
// else from the tracking server's initialize answer, else from a quick measurement; the game may
// refine it with snapshots (TakeSnapshot, then ApplyResult during steady play). Every level
// chosen is announced through QualitySettingsApplied (the boot component scales the resolution
// with it); the final one is stored under "qualitySetting", reported to "performance" and
// announced through TuningCompleted.
//
// Nothing happens before the handshake succeeds; it starts one fixed step of real time after it.
// Main thread only.

#include <memory>
#include <utility>
#include <vector>

#include "foundation/tov_log.h"
#include "gm/tov_gm_fps_sampler.h"
#include "platform/core/event.h"
#include "platform/routine/routine.h"

namespace TovanGM {

enum class LiveTuneSource { None = 0, Remote = 1, Runtime = 2 };

class TovGmLiveTune {
 public:
  // Snapshot samples per second.
  static constexpr int SampleRate = 10;
  // The preference key of the stored result and the initialize answer's member.
  static constexpr const char* QualitySettingKey = "qualitySetting";
  // The device's own switch: 0 turns tuning off whatever the server says.
  static constexpr const char* LiveTuneEnabledKey = "LiveTuneEnabled";
  static constexpr int kQuickTuneSampleCount = 30;
  static constexpr int kQuickTuneSampleRate = 15;
  static constexpr double kPerformanceTimeoutSeconds = 30;

  // Records the display's current resolution as the size that quality 10 keeps, and waits for
  // the handshake.
  TovGmLiveTune();
  virtual ~TovGmLiveTune();
  TovGmLiveTune(const TovGmLiveTune&) = delete;
  TovGmLiveTune& operator=(const TovGmLiveTune&) = delete;

  // A quality level was chosen and applied.
  engine::Event<int> QualitySettingsApplied;
  // The final level, the frame rate reached and where the level came from.
  engine::Event<int, int, LiveTuneSource> TuningCompleted;

  bool IsTuningCompleted = false;

  // The device's switch (read once from the store, on if it was never written) and the server's
  // "liveTuneEnabled" game setting, both on.
  [[nodiscard]] bool IsLiveTuneEnabled();
  // Stores the device's switch.
  void SetIsLiveTuneEnabled(bool value);

  // Measures 30 frames at 15 a second and lowers the level when the rate is far from the target.
  void QuickTune();
  // Measures `duration` seconds of frames at SampleRate a second for the next ApplyResult.
  void TakeSnapshot(float duration);
  // Moves the level on from the last two snapshots, or ends the tuning.
  void ApplyResult();
  // Applies a level (clamped to 1..10). Asking for a level measured before means the tuning runs
  // in a circle: it ends at the best level measured.
  virtual void SetQualitySetting(int qualitySetting);
  // Sends one report to "performance"; not retried.
  void ReportPerformance(int qualitySetting, int initialFps, int finalFps);

  [[nodiscard]] int InitialWidth() const { return _initialWidth; }
  [[nodiscard]] int InitialHeight() const { return _initialHeight; }
  // Takes the display's current resolution again (when tuning starts).
  void RecordInitialSize();

  [[nodiscard]] int CurrentQualitySetting() const { return _currentQualitySetting; }
  [[nodiscard]] int PreviousQualitySetting() const { return _previousQualitySetting; }
  [[nodiscard]] int TargetFps() const { return _targetFps; }
  [[nodiscard]] LiveTuneSource Source() const { return _source; }
  [[nodiscard]] int InitialFps() const { return _initialFps; }
  [[nodiscard]] bool IsWaitingForApplyResult() const { return _waitingForApplyResult; }
  // A measurement (quick tune or snapshot) is running.
  [[nodiscard]] bool IsSampling() const { return _fpsSampler.IsSampling(); }
  // Level and average frame rate measured there, in the order measured.
  [[nodiscard]] const std::vector<std::pair<int, float>>& PreviousSamples() const { return _previousSamples; }

 private:
  void Start();
  void LoadConfig();
  [[nodiscard]] bool CanBeTuned();
  void OnQuickTuneSample(float averageFps);
  void OnSnapshotSample(float averageFps);
  void RecordSample(int qualitySetting, float fps);
  void ApplyConfig(int qualitySetting);
  void ApplyQualitySetting(int qualitySetting);
  void SetFinalQualitySetting(int qualitySetting);
  [[nodiscard]] int ComputedQualitySetting(float averageFps) const;
  static engine::Routine PerformanceReportRoutine(TovanLog::TovLog log, int qualitySetting, int initialFps,
                                                  int finalFps);

  TovanLog::TovLog _log{"TovGmLiveTune", TovanLog::DebugLevels::Debug};
  int _isLiveTuneEnabled = -1;  // the stored switch; -1 until read
  bool _isLiveTuneEnabledFromGameSettings = false;
  LiveTuneSource _source = LiveTuneSource::None;
  int _receivedQualitySetting = -1;  // from the store or the server; -1 when neither gave one
  int _targetFps = 60;
  std::vector<std::pair<int, float>> _previousSamples;
  TovGmFpsSampler _fpsSampler;
  int _initialWidth = 0;
  int _initialHeight = 0;
  int _initialFps = -1;
  float _fpsOnPreviousSnapshot = -1;
  float _fpsOnlastSnapshot = -1;
  bool _waitingForApplyResult = false;
  bool _isConfigApplied = false;
  int _previousQualitySetting = 10;
  int _currentQualitySetting = 10;
  int _minInitialFpsLimit = 20;
  // Delayed actions and the handshake's handler hold this weakly, so none runs on a tuner that
  // is gone.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace TovanGM
