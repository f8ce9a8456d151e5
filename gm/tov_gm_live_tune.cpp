/*
 * Searches for the quality level, from 1 to 10, at which the device comes close enough to its
 * target frame rate, and stores the result. Once TovGm is initialized, LoadConfig applies a stored
 * level, else one from the server, else measures with QuickTune. After that, callers alternate
 * TakeSnapshot and ApplyResult: the first measures the current level, the second moves the level
 * or ends the search. _waitingForApplyResult enforces that order. SetFinalQualitySetting ends the
 * tuning by storing the level, reporting it to the server and raising TuningCompleted.
 */
#include "gm/tov_gm_live_tune.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_helper.h"
#include "gm/value_text.h"
#include "platform/device/screen.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"

namespace TovanGM {
namespace {

using engine::PlayerPrefs;
using TovanCoroutine::CoroutineController;

constexpr int kMinQualitySetting = 1;
constexpr int kMaxQualitySetting = 10;

std::string Text(float value) { return FormatGeneral(value); }
std::string Text(int value) { return std::to_string(value); }

// Each report runs under a key of its own: one tuning can end twice in a row (see ApplyResult).
std::string NextReportKey() {
  static std::uint64_t reports = 0;
  return "TovGmLiveTune.PerformanceReport#" + std::to_string(++reports);
}

}  // namespace

TovGmLiveTune::TovGmLiveTune() {
  RecordInitialSize();
  // The initialization callback may run after this object is destroyed; the expired weak pointer
  // then keeps it from using a dangling this.
  const std::weak_ptr<int> alive = _lifetime;
  TovGm::DoAfterInitialized([this, alive] {
    if (!alive.expired()) Start();
  });
}

TovGmLiveTune::~TovGmLiveTune() = default;

void TovGmLiveTune::RecordInitialSize() {
  const engine::Resolution resolution = engine::Screen::currentResolution();
  _initialWidth = resolution.width;
  _initialHeight = resolution.height;
}

// _isLiveTuneEnabled is a cache in which -1 means not read yet. A missing preference counts as
// enabled. Both the local switch and the flag from the game settings must be on.
bool TovGmLiveTune::IsLiveTuneEnabled() {
  if (_isLiveTuneEnabled == -1)
    _isLiveTuneEnabled = PlayerPrefs::HasKey(LiveTuneEnabledKey) ? PlayerPrefs::GetInt(LiveTuneEnabledKey, 1) : 1;
  return _isLiveTuneEnabled == 1 && _isLiveTuneEnabledFromGameSettings;
}

// Updates the cache and the preference together, so the next check sees the new value. A sampling
// already running is not stopped.
void TovGmLiveTune::SetIsLiveTuneEnabled(bool value) {
  _isLiveTuneEnabled = value ? 1 : 0;
  PlayerPrefs::SetInt(LiveTuneEnabledKey, _isLiveTuneEnabled);
}

void TovGmLiveTune::Start() {
  // Must be read before the check below, which combines it with the local switch.
  _isLiveTuneEnabledFromGameSettings = TovGm::GameSettings().LiveTuneEnabled();
  if (!IsLiveTuneEnabled()) {
    _log.Debug("LiveTune is DISABLED", "Start");
    return;
  }
  RecordInitialSize();
  _source = LiveTuneSource::None;
  const std::weak_ptr<int> alive = _lifetime;
  // LoadConfig runs later, so the object's lifetime has to be checked again in this callback.
  CoroutineController::DoAfterFixedUpdate([this, alive] {
    if (!alive.expired()) LoadConfig();
  });
}

void TovGmLiveTune::LoadConfig() {
  // The -1 stands for "nothing stored"; a stored level means an earlier run finished its tuning.
  const int stored = PlayerPrefs::GetInt(QualitySettingKey, -1);
  if (stored >= 0) {
    // Set before the level is applied, so later QuickTune, TakeSnapshot and ApplyResult calls
    // return early instead of tuning again.
    IsTuningCompleted = true;
    _receivedQualitySetting = stored;
    _log.Debug("Local Config will be applied. QualitySetting: " + Text(stored), "LoadConfig");
    ApplyConfig(stored);
    return;
  }
  if (!TovanUtils::InternetConnectionController::HasConnection()) {
    QuickTune();
    return;
  }
  const GmDictionary& answer = TovGm::Parameters();
  const auto it = answer.is_object() ? answer.find(QualitySettingKey) : answer.end();
  if (answer.is_object() && it != answer.end()) {
    if (const std::optional<std::int32_t> level = TryParseInt32(ValueText(*it))) {
      // Unlike a stored level, one from the server leaves IsTuningCompleted alone, so snapshots
      // can still refine it. If the final level differs, the source changes to Runtime.
      _source = LiveTuneSource::Remote;
      _receivedQualitySetting = *level;
      _log.Debug("Received QualitySetting from Server. QualitySetting: " + Text(*level), "LoadConfig");
      ApplyConfig(*level);
      return;
    }
    _log.Error("Server returned MALFORMED QualitySetting", "LoadConfig");
  } else {
    _log.Debug("Server did NOT return any QualitySetting", "LoadConfig");
  }
  QuickTune();
}

void TovGmLiveTune::ApplyConfig(int qualitySetting) {
  // Makes ApplyResult use the first snapshot only as a baseline, since there is no earlier rate to
  // compare it with.
  _isConfigApplied = true;
  _log.Info("Config will be applied. QualitySetting: " + Text(qualitySetting), "ApplyConfig");
  if (qualitySetting < kMinQualitySetting || qualitySetting > kMaxQualitySetting)
    _log.Warning("QualitySetting " + Text(qualitySetting) + " is outside 1..10; the nearest level is applied",
                 "ApplyConfig");
  // The clamping happens in there: a received 14 is applied as 10.
  SetQualitySetting(qualitySetting);
}

// The common gate for both kinds of sampling. A snapshot whose result has not been applied blocks
// the next one, because a second would overwrite the rates that ApplyResult compares.
bool TovGmLiveTune::CanBeTuned() {
  if (!IsLiveTuneEnabled()) {
    _log.Debug("LiveTune is DISABLED", "CanBeTuned");
    return false;
  }
  if (IsTuningCompleted) {
    _log.Debug("Tuning is already completed", "CanBeTuned");
    return false;
  }
  if (_waitingForApplyResult) {
    _log.Warning("There is unapplied results. Snapshot will NOT be taken", "CanBeTuned");
    return false;
  }
  return true;
}

void TovGmLiveTune::QuickTune() {
  if (!CanBeTuned()) return;
  _log.Debug("QuickTune is started. Taking sample", "QuickTune");
  // Returns at once; the level changes only when the sampler calls back with the average.
  _fpsSampler.TakeSample(kQuickTuneSampleCount, kQuickTuneSampleRate,
                         [this](float averageFps) { OnQuickTuneSample(averageFps); });
}

void TovGmLiveTune::OnQuickTuneSample(float averageFps) {
  // Recorded under the level it was measured at, so it must come before SetQualitySetting changes
  // that level.
  RecordSample(_currentQualitySetting, averageFps);
  // With a target of 60, 46 fps gives 0.77 and the level stays, while exactly 45 gives 0.75 and is
  // tuned. Leaving here does not complete the tuning, so snapshots can still continue it.
  if (static_cast<double>(averageFps / static_cast<float>(_targetFps)) > 0.75) {
    _log.Debug("Average FPS: " + Text(averageFps) + ", No need to QuickTune!", "QuickTune");
    return;
  }
  _initialFps = static_cast<int>(averageFps);
  const int level = ComputedQualitySetting(averageFps);
  _log.Debug("QuickTune is finished. Average FPS: " + Text(averageFps) + ", QualitySetting: " + Text(level),
             "QuickTune");
  SetQualitySetting(level);
}

void TovGmLiveTune::TakeSnapshot(float duration) {
  if (!CanBeTuned()) return;
  // Rounded, not cut: 0.9 s is 0.899999976 as a float and still means nine samples.
  const double samples = static_cast<double>(duration) * SampleRate;
  // Below 0.5 the count would round to zero. A NaN or infinite duration is also caught here,
  // before the conversion to int.
  if (!std::isfinite(samples) || samples < 0.5) {
    _log.Error("A snapshot of " + Text(duration) + " seconds takes no sample; it is NOT taken", "TakeSnapshot");
    return;
  }
  _log.Debug("Taking Snapshot", "TakeSnapshot");
  // Capped first, because converting a double beyond the int range is undefined.
  const int sampleCount = static_cast<int>(std::min(std::round(samples), double{std::numeric_limits<int>::max()}));
  _fpsSampler.TakeSample(sampleCount, SampleRate, [this](float averageFps) { OnSnapshotSample(averageFps); });
}

void TovGmLiveTune::OnSnapshotSample(float averageFps) {
  _log.Debug("## Average FPS: " + Text(averageFps), "TakeSnapshot");
  RecordSample(_currentQualitySetting, averageFps);
  // True only for a first snapshot when QuickTune has not already set the initial rate. It has to
  // be tested before _fpsOnlastSnapshot is overwritten below.
  if (_fpsOnlastSnapshot < std::numeric_limits<float>::denorm_min() && _initialFps == -1) {
    _initialFps = static_cast<int>(averageFps);
    _log.Debug("Initial FPS: " + Text(_initialFps), "TakeSnapshot");
  }
  _waitingForApplyResult = true;
  // Shifts the history by one, so the order matters: after snapshots of 28 and then 41 fps,
  // previous is 28 and last is 41.
  _fpsOnPreviousSnapshot = _fpsOnlastSnapshot;
  _fpsOnlastSnapshot = averageFps;
}

// Keeps the first rate measured at each level; repeats are dropped with a warning.
// SetQualitySetting uses this list to notice when the search returns to a level it has already
// tried.
void TovGmLiveTune::RecordSample(int qualitySetting, float fps) {
  const auto it = std::find_if(_previousSamples.begin(), _previousSamples.end(),
                               [qualitySetting](const auto& sample) { return sample.first == qualitySetting; });
  if (it != _previousSamples.end()) {
    _log.Warning("Sample is ALREADY recorded", "RecordSample");
    return;
  }
  _previousSamples.emplace_back(qualitySetting, fps);
}

// Maps 0 to the target rate linearly onto levels 1 to 10. With a target of 60, 20 fps gives 20 * 9
// / 60 + 1 = 4, and 90 fps gives 14.5, which is clamped to 10. Halves round to the even neighbour:
// 25 fps at a target of 30 gives 8.5 and so level 8.
int TovGmLiveTune::ComputedQualitySetting(float averageFps) const {
  const float level = averageFps * 9.0f / static_cast<float>(_targetFps) + 1.0f;
  const double rounded = RoundHalfEven(static_cast<double>(level));
  return static_cast<int>(std::clamp(rounded, double{kMinQualitySetting}, double{kMaxQualitySetting}));
}

void TovGmLiveTune::ApplyResult() {
  if (IsTuningCompleted) {
    _log.Debug("Tuning is already completed", "ApplyResult");
    return;
  }
  if (!_waitingForApplyResult) {
    _log.Debug("No Snapshot to Apply", "ApplyResult");
    return;
  }
  // A negative previous rate means there is none. The snapshot is given up as a verdict but stays
  // in _fpsOnlastSnapshot, so the next one has something to be compared with.
  if (_isConfigApplied && _fpsOnPreviousSnapshot < 0) {
    _log.Debug("Config applied but previous snapshot is NOT available. Wait for next capture.", "ApplyResult");
    _waitingForApplyResult = false;
    return;
  }
  _waitingForApplyResult = false;

  const float last = _fpsOnlastSnapshot;
  // A slow device aims at 30 from here on; nothing raises the target again.
  if (last <= static_cast<float>(_minInitialFpsLimit) || (_currentQualitySetting <= 5 && last <= 40.0f))
    _targetFps = 30;

  const auto target = static_cast<float>(_targetFps);
  const float fpsToTarget = last / target;
  // The change as a share of the target: going from 20 to 35 fps at a target of 60 is 0.25.
  // Without an earlier snapshot the figure means little, which is why the first branch below also
  // tests for one.
  const float increaseInLastTry = (last - _fpsOnPreviousSnapshot) / target;
  _log.Debug("FpsToTarget: " + Text(fpsToTarget) + ",\nIncreaseInLastTry: " + Text(increaseInLastTry) +
                 ",\nFpsOnPreviousSnapshot: " + Text(_fpsOnPreviousSnapshot) +
                 ",\nCurrentQualitySetting: " + Text(_currentQualitySetting),
             "ApplyResult");

  // The 0.9 test is made on floats, the others on the floats widened to doubles: a ratio of
  // exactly 0.3f is above 0.3, one of exactly -0.2f below -0.2.
  const double ratio = fpsToTarget;
  const double increase = increaseInLastTry;
  // Halves go to the even level, so the midpoint can equal the current one: previous 9 and current
  // 8 give 8.5, hence 8. The branches that use it then step by one instead, so that the search
  // does not stall.
  const int midpoint = static_cast<int>(RoundHalfEven((_previousQualitySetting + _currentQualitySetting) / 2.0));
  // The last step gained more than was needed, so some quality can be won back: after going from 8
  // down to 4, level 6 is tried.
  if (fpsToTarget > 0.9f && ratio > 0.95 && increase > 0.3 && _fpsOnPreviousSnapshot >= 0) {
    _log.Debug("Target FPS is reached. But There was too big difference try higher value", "ApplyResult");
    SetQualitySetting(midpoint == _currentQualitySetting ? _currentQualitySetting + 1 : midpoint);
  } else if (fpsToTarget > 0.9f) {
    _log.Debug("Target FPS is reached", "ApplyResult");
    SetFinalQualitySetting(_currentQualitySetting);
  } else if (std::fabs(increase) < 0.05) {
    _log.Debug("Nothing changed on last try, stay! targetFrameRate:" + Text(last), "ApplyResult");
    SetFinalQualitySetting(_currentQualitySetting);
  } else if (increase < -0.2) {
    _log.Debug("Gone too bad, try lower value", "ApplyResult");
    SetQualitySetting(midpoint == _currentQualitySetting ? _currentQualitySetting - 1 : midpoint);
  } else if (increase < -0.05) {
    _log.Debug("Gone a little bad, go back and stay", "ApplyResult");
    SetQualitySetting(_previousQualitySetting);
    // Reads _currentQualitySetting after SetQualitySetting has moved it, so it finishes with the
    // level now in force and not the one just left.
    SetFinalQualitySetting(_currentQualitySetting);
  } else {
    _log.Debug("Got better", "ApplyResult");
    const int computed = ComputedQualitySetting(last);
    // Better, but still at most 0.9 of the target, so the level must go down. At level 6 with 36
    // fps of 60 the computed level is 6.4, rounded to 6, which is no lower, so 5 is taken.
    SetQualitySetting(computed < _currentQualitySetting ? computed : _currentQualitySetting - 1);
  }
}

void TovGmLiveTune::SetQualitySetting(int qualitySetting) {
  int level = std::clamp(qualitySetting, kMinQualitySetting, kMaxQualitySetting);
  // Applied again even though the level is the same, because _targetFps may have changed. The
  // previous level is left alone.
  if (level == _currentQualitySetting) {
    ApplyQualitySetting(_currentQualitySetting);
    return;
  }
  bool isFinal = false;
  const auto sampled = std::find_if(_previousSamples.begin(), _previousSamples.end(),
                                    [level](const auto& sample) { return sample.first == level; });
  // The requested level was measured before, so trying it again would go round in circles. The
  // search ends with the fastest sample of all, which need not be the requested level: with 24 fps
  // at 8, 41 at 4 and 35 at 6, a request for 8 ends at 4.
  if (sampled != _previousSamples.end()) {
    _log.Debug("We are in a loop, choose best sample and continue", "SetQualitySetting");
    // The earliest of equal rates wins: only a strictly higher one replaces the best.
    std::pair<int, float> best{0, 0.0f};
    for (const auto& sample : _previousSamples)
      if (sample.second > best.second) best = sample;
    _log.Debug("## BEST SAMPLE: QualitySetting: " + Text(best.first) + ", FPS: " + Text(best.second),
               "SetQualitySetting");
    level = best.first;
    // SetFinalQualitySetting reads this rate, so it has to belong to the chosen level and not to
    // the last one measured.
    _fpsOnlastSnapshot = best.second;
    isFinal = true;
  }
  _log.Debug("Set QualitySetting: " + Text(level), "SetQualitySetting");
  _previousQualitySetting = _currentQualitySetting;
  _currentQualitySetting = level;
  ApplyQualitySetting(level);
  // Comes after ApplyQualitySetting, which sets the frame rate to _targetFps; the final call then
  // replaces that with the rate actually reached.
  if (isFinal) SetFinalQualitySetting(level);
}

void TovGmLiveTune::ApplyQualitySetting(int qualitySetting) {
  engine::Screen::SetTargetFrameRate(_targetFps);
  engine::Screen::SetVSyncCount(0);
  // The level itself is only passed on here; the handlers of the event have to act on it.
  QualitySettingsApplied.Invoke(qualitySetting);
}

void TovGmLiveTune::SetFinalQualitySetting(int qualitySetting) {
  IsTuningCompleted = true;
  _log.Info("Best value for Quality Setting is: " + Text(qualitySetting) +
                ", best FPS available: " + Text(_fpsOnlastSnapshot),
            "SetFinalQualitySetting");
  // This is the value LoadConfig looks for, so later runs start with it and skip the tuning.
  PlayerPrefs::SetInt(QualitySettingKey, qualitySetting);
  const int finalFps = static_cast<int>(_fpsOnlastSnapshot);
  // Limits the game to the rate it was measured to reach, cut to a whole number: 41.7 becomes 41.
  engine::Screen::SetTargetFrameRate(finalFps);
  if (qualitySetting != _receivedQualitySetting) _source = LiveTuneSource::Runtime;
  ReportPerformance(qualitySetting, _initialFps, finalFps);
  TuningCompleted.Invoke(qualitySetting, finalFps, _source);
}

void TovGmLiveTune::ReportPerformance(int qualitySetting, int initialFps, int finalFps) {
  CoroutineController::StartCoroutine(PerformanceReportRoutine(_log, qualitySetting, initialFps, finalFps),
                                      NextReportKey());
}

// Works on its arguments and on static calls, without touching members, so it can finish after the
// tuner is gone. A report that fails is logged and not sent again.
engine::Routine TovGmLiveTune::PerformanceReportRoutine(TovanLog::TovLog log, int qualitySetting, int initialFps,
                                                        int finalFps) {
  const TovGmConfig* config = TovGm::Config();
  if (!TovGm::IsInitialized() || config == nullptr) {
    log.Error("TovGm is NOT Initialized yet!", "PerformanceReport");
    co_return;
  }
  log.Debug("PerformanceReport:\nplayerId:" + std::to_string(TovGm::PlayerId()) +
                "\ngameId: " + std::to_string(config->GameId()) + "\nqualitySetting: " + Text(qualitySetting) +
                "\ninitialFps: " + Text(initialFps) + "\nfinalFps: " + Text(finalFps),
            "PerformanceReport");
  // The config pointer is used only before the co_yield below, so it need not stay valid while the
  // request is under way.
  engine::Form form = TovGm::CreateRequest();
  form.Add("deviceModel", config->DeviceModel());
  form.Add("deviceOs", config->DeviceOs());
  form.Add("qualitySetting", Text(qualitySetting));
  form.Add("initialFps", Text(initialFps));
  form.Add("finalFps", Text(finalFps));
  const engine::HttpCallPtr call =
      engine::Http::Post(TovGm::EndpointUrl("performance"), form,
                         {.timeoutSeconds = kPerformanceTimeoutSeconds, .chunked = false, .expect100 = false});
  // Suspends until the call has finished; its result is read only after that.
  co_yield engine::WaitForHttp(call);

  const engine::HttpResult& result = call->result();
  if (result.status != 200) {
    log.Error("Performance report REJECTED! responseCode: " + std::to_string(result.status) +
                  " errorCode: " + TovGmHelper::LoggedAnswer(result.body),
              "PerformanceReport");
    co_return;
  }
  // A refusal with status 200 is logged by the answer's reader.
  GmDictionary answer;
  if (TovGmHelper::GetServerResult(result.body, answer)) log.Info("Performance report is sent!", "PerformanceReport");
}

}  // namespace TovanGM
