#include "gm/tov_gm_player_progress.h"

#include <cstdio>
#include <limits>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/value_text.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"

namespace TovanGM {
namespace {

using engine::PlayerPrefs;
using TovanCoroutine::CoroutineController;

constexpr const char* kFinalizedKey = "gmPlayerProgress";
constexpr const char* kNonFinalizedKey = "gmNonFinalizedPlayerProgress";
constexpr const char* kGameStartKey = "gmProgressGameStart";
constexpr const char* kLevelKey = "gmProgressLevel";
constexpr const char* kSendRoutineKey = "gmSendProgress";
constexpr const char* kRetryRoutineKey = "gmRetrySendProgress";
constexpr const char* kGameStart = "GameStart";

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

nlohmann::ordered_json OrderedRecord(const PlayerProgress& p) {
  nlohmann::ordered_json j;
  j["stepName"] = p.stepName;
  j["stepCount"] = p.stepCount;
  j["stepDuration"] = p.stepDuration;
  j["status"] = p.status;
  return j;
}

std::string DictionaryText(const ProgressDictionary& dictionary) {
  nlohmann::json j;
  TovanUtils::WriteJson(j, dictionary);
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

TovGmPlayerProgress::TovGmPlayerProgress(bool persistentProgressEnabled) : _isPersistent(persistentProgressEnabled) {
  std::weak_ptr<int> alive = _lifetime;
  TovGm::DoAfterInitialized([this, alive] {
    if (alive.expired()) return;
    _isTrackProgressActive = TovGm::GameSettings().TrackProgress();
  });
  _pauseSubscription = TovGmControllerBase::PauseStateChanged.Subscribe([this](bool paused) {
    if (paused) {
      PauseAll();
    } else {
      ResumeAll();
    }
  });
  _focusSubscription = TovGmControllerBase::FocusStateChanged.Subscribe([this](bool focused) {
    if (focused) {
      ResumeAll();
    } else {
      PauseAll();
    }
  });
  if (!GameStartTracked()) StartProgress(std::string(kGameStart));
  LoadStored();
}

TovGmPlayerProgress::~TovGmPlayerProgress() {
  if (_pauseSubscription) TovGmControllerBase::PauseStateChanged.Unsubscribe(*_pauseSubscription);
  if (_focusSubscription) TovGmControllerBase::FocusStateChanged.Unsubscribe(*_focusSubscription);
  CoroutineController::StopCoroutine(std::string(kSendRoutineKey));
  CoroutineController::StopCoroutine(std::string(kRetryRoutineKey));
}

void TovGmPlayerProgress::LoadStored() {
  if (PlayerPrefs::HasKey(kFinalizedKey)) {
    std::string error;
    if (auto stored = ParseStoredDictionary(PlayerPrefs::GetString(kFinalizedKey), &error)) {
      _finalizedPlayerProgressDictionary = std::move(*stored);
      SendProgress();
    } else {
      _log.Error(std::string("Stored finished progress can NOT be read (") + error + "); it is left as it is",
                 "TovGmPlayerProgress");
    }
  }
  if (_isPersistent && PlayerPrefs::HasKey(kNonFinalizedKey)) {
    std::string error;
    if (auto stored = ParseStoredDictionary(PlayerPrefs::GetString(kNonFinalizedKey), &error)) {
      _nonFinalizedProgressDictionary = std::move(*stored);
    } else {
      _log.Error(std::string("Stored running progress can NOT be read (") + error + ")", "TovGmPlayerProgress");
    }
  }
}

std::optional<ProgressDictionary> TovGmPlayerProgress::ParseStoredDictionary(const std::string& text,
                                                                             std::string* error) {
  ProgressDictionary dictionary;
  if (!TovanUtils::TryReadJson(text, dictionary, error)) return std::nullopt;
  return dictionary;
}

bool TovGmPlayerProgress::GameStartTracked() { return PlayerPrefs::GetInt(kGameStartKey, 0) == 1; }
void TovGmPlayerProgress::SetGameStartTracked(bool value) { PlayerPrefs::SetInt(kGameStartKey, value ? 1 : 0); }
int TovGmPlayerProgress::ProgressLevel() { return PlayerPrefs::GetInt(kLevelKey, 1); }
void TovGmPlayerProgress::SetProgressLevel(int value) { PlayerPrefs::SetInt(kLevelKey, value); }

std::string TovGmPlayerProgress::LevelStepName(int level) {
  char text[24];
  std::snprintf(text, sizeof text, "L%03d", level);
  return text;
}

bool TovGmPlayerProgress::CheckLevel(int level) {
  if (level > 0) return true;
  _log.Error("Level can NOT be lower than 1!");
  return false;
}

PlayerProgress* TovGmPlayerProgress::GetNonFinalizedProgress(const std::string& stepName) {
  PlayerProgress* progress = _nonFinalizedProgressDictionary.Find(stepName);
  if (progress == nullptr)
    _log.Error("Player progress with key " + stepName + " does NOT exist!", "GetNonFinalizedProgress");
  return progress;
}

void TovGmPlayerProgress::StartProgress(const std::string& stepName) {
  PlayerProgress progress(stepName);
  _log.Debug("Progress Started: " + stepName, "StartProgress");
  if (!_nonFinalizedProgressDictionary.ContainsKey(stepName)) {
    _nonFinalizedProgressDictionary.Add(stepName, std::move(progress));
  } else if (_isPersistent) {
    _nonFinalizedProgressDictionary.Find(stepName)->Resume();
  } else {
    _log.Error("Same progress with key: " + stepName + "is ALREADY being tracked!", "StartProgress");
  }
}

void TovGmPlayerProgress::StartProgress() { StartProgress(ProgressLevel()); }

void TovGmPlayerProgress::StartProgress(int level) {
  if (!CheckLevel(level)) return;
  if (!GameStartTracked()) {
    SetGameStartTracked(true);
    StopProgress(std::string(kGameStart), 1);
  }
  StartProgress(LevelStepName(level));
}

void TovGmPlayerProgress::PauseProgress(const std::string& stepName) {
  PlayerProgress* progress = GetNonFinalizedProgress(stepName);
  if (progress == nullptr) {
    _log.Error("Player progress with key " + stepName + " does NOT exist!", "PauseProgress");
    return;
  }
  progress->Pause();
}

void TovGmPlayerProgress::PauseProgress() { PauseProgress(ProgressLevel()); }

void TovGmPlayerProgress::PauseProgress(int level) {
  if (CheckLevel(level)) PauseProgress(LevelStepName(level));
}

void TovGmPlayerProgress::ResumeProgress(const std::string& stepName) {
  PlayerProgress* progress = GetNonFinalizedProgress(stepName);
  if (progress == nullptr) {
    _log.Error("Player progress with key " + stepName + " does NOT exist!", "ResumeProgress");
    return;
  }
  progress->Resume();
}

void TovGmPlayerProgress::ResumeProgress() { ResumeProgress(ProgressLevel()); }

void TovGmPlayerProgress::ResumeProgress(int level) {
  if (CheckLevel(level)) ResumeProgress(LevelStepName(level));
}

void TovGmPlayerProgress::StopProgress(const std::string& stepName, int status) {
  PlayerProgress* running = GetNonFinalizedProgress(stepName);
  if (running == nullptr) {
    _log.Error("Player progress with key " + stepName + " does NOT exist!", "StopProgress");
    return;
  }
  _log.Debug("Progress Stopped.Name:" + stepName + " Status:" + std::to_string(status), "StopProgress");
  running->Finalize(status);
  const PlayerProgress finished = *running;
  _nonFinalizedProgressDictionary.Remove(stepName);
  SendFinalized(finished);
  if (status == 1 && stepName.find('L') != std::string::npos) SetProgressLevel(ProgressLevel() + 1);
}

void TovGmPlayerProgress::StopProgress(int status) { StopProgress(ProgressLevel(), status); }

void TovGmPlayerProgress::StopProgress(int level, int status) {
  if (CheckLevel(level)) StopProgress(LevelStepName(level), status);
}

void TovGmPlayerProgress::PauseAll() {
  if (_isPersistent) {
    // Time up to the pause is kept with the record, so a quit while paused loses none of it.
    std::vector<std::string> names = _nonFinalizedProgressDictionary.Keys();
    for (const std::string& name : names) _nonFinalizedProgressDictionary.Find(name)->SaveDuration();
    StoreNonFinalized();
  }
  for (const std::string& name : _nonFinalizedProgressDictionary.Keys()) _nonFinalizedProgressDictionary.Find(name)->Pause();
}

void TovGmPlayerProgress::ResumeAll() {
  for (const std::string& name : _nonFinalizedProgressDictionary.Keys())
    _nonFinalizedProgressDictionary.Find(name)->Resume();
}

void TovGmPlayerProgress::Merge(ProgressDictionary& dictionary, const PlayerProgress& progress) {
  PlayerProgress* existing = dictionary.Find(progress.Key());
  if (existing == nullptr) {
    dictionary.Add(progress.Key(), progress);
    return;
  }
  existing->stepCount = SaturatingAdd(existing->stepCount, progress.stepCount);
  existing->stepDuration = SaturatingAdd(existing->stepDuration, progress.stepDuration);
}

void TovGmPlayerProgress::SendFinalized(const PlayerProgress& progress) {
  if (CoroutineController::IsCoroutineRunning(kSendRoutineKey)) {
    _waitingToBeSentProgressList.push_back(progress);
    StoreFinalized();
    return;
  }
  Merge(_finalizedPlayerProgressDictionary, progress);
  StoreFinalized();
  SendProgress();
}

std::string TovGmPlayerProgress::ProgressFieldText(const PlayerProgressCollection& collection) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PlayerProgress& p : collection.ProgressList) list.push_back(OrderedRecord(p));
  nlohmann::ordered_json wrapper;
  wrapper["ProgressList"] = std::move(list);
  std::string text = wrapper.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The server takes the bare array: the member name goes, then the braces around it.
  static constexpr std::string_view kMember = "\"ProgressList\":";
  if (const std::size_t at = text.find(kMember); at != std::string::npos) text.erase(at, kMember.size());
  if (text.size() >= 2) text = text.substr(1, text.size() - 2);
  return text;
}

void TovGmPlayerProgress::SendProgress() {
  _playerProgressCollection.ProgressList = _finalizedPlayerProgressDictionary.Values();
  if (_playerProgressCollection.ProgressList.empty()) {
    _log.Error("PlayerProgressCollection is EMPTY", "SendProgress");
    return;
  }
  CoroutineController::StartCoroutine(SendProgressRoutine(ProgressFieldText(_playerProgressCollection)),
                                      std::string(kSendRoutineKey), /*overrideIfExists=*/false);
}

// Every finished step the server has not taken yet, those waiting for a send in flight included,
// so none is lost when the app ends before an answer comes.
void TovGmPlayerProgress::StoreFinalized() {
  if (_waitingToBeSentProgressList.empty()) {
    PlayerPrefs::SetString(kFinalizedKey, DictionaryText(_finalizedPlayerProgressDictionary));
    return;
  }
  ProgressDictionary pending = _finalizedPlayerProgressDictionary;
  for (const PlayerProgress& waiting : _waitingToBeSentProgressList) Merge(pending, waiting);
  PlayerPrefs::SetString(kFinalizedKey, DictionaryText(pending));
}

void TovGmPlayerProgress::StoreNonFinalized() {
  PlayerPrefs::SetString(kNonFinalizedKey, DictionaryText(_nonFinalizedProgressDictionary));
}

void TovGmPlayerProgress::DeleteStoredCopies() {
  if (PlayerPrefs::HasKey(kFinalizedKey)) PlayerPrefs::DeleteKey(kFinalizedKey);
  if (_isPersistent && PlayerPrefs::HasKey(kNonFinalizedKey)) PlayerPrefs::DeleteKey(kNonFinalizedKey);
}

engine::Routine TovGmPlayerProgress::SendProgressRoutine(std::string progressText) {
  std::weak_ptr<int> alive = _lifetime;
  if (!TovGm::IsInitialized()) {
    _log.Error("TovGm is NOT Initialized yet!", "SendProgressRoutine");
    TovGm::DoAfterInitialized([this, alive] {
      if (!alive.expired()) SendProgress();
    });
    StoreFinalized();
    co_return;
  }
  if (!_isTrackProgressActive) {
    _log.Error("Player Progress is disabled in GM. Please enable it.", "SendProgressRoutine");
    _waitingToBeSentProgressList.clear();
    _finalizedPlayerProgressDictionary.Clear();
    _nonFinalizedProgressDictionary.Clear();
    DeleteStoredCopies();
    co_return;
  }

  engine::Form form = TovGm::CreateRequest();
  form.Add("playerId", std::to_string(TovGm::PlayerId()));
  form.Add("progress", std::move(progressText));
  _log.Debug("Sending UpdatePlayerProgress request", "SendProgressRoutine");
  const engine::HttpCallPtr call = engine::Http::Post(TovGm::EndpointUrl("updatePlayerProgress"), form,
                                                      {.timeoutSeconds = 30, .chunked = false, .expect100 = false});
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;

  const engine::HttpResult& result = call->result();
  GmDictionary answer;
  TovGmHelper::GetServerResult(result.body, answer);
  bool retryScheduled = false;
  const auto code = answer.is_object() ? answer.find("ServerReturnCode") : answer.end();
  const bool rejected = !answer.is_object() || (code != answer.end() && TryParseInt32(ValueText(*code)) == -1);
  const std::string rejectedLine = "UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(result.status) +
                                   " errorCode: " + TovGmHelper::LoggedAnswer(result.body);
  if (rejected) {
    _log.Error(rejectedLine, "SendProgressRoutine");
    StoreFinalized();
    CoroutineController::DoAfterGivenTime(
        TovGm::RetryIntervalInSeconds,
        [this, alive] {
          if (!alive.expired()) SendProgress();
        },
        std::string(kRetryRoutineKey), /*overrideIfExists=*/true);
    retryScheduled = true;
  } else {
    if (result.status != 200) _log.Error(rejectedLine, "SendProgressRoutine");
    _finalizedPlayerProgressDictionary.Clear();
    DeleteStoredCopies();
  }

  for (const PlayerProgress& waiting : _waitingToBeSentProgressList) {
    _log.Debug("Adding Waiting Progress: " + waiting.Key() + " to Finalized Dictionary", "SendProgressRoutine");
    Merge(_finalizedPlayerProgressDictionary, waiting);
  }
  const bool mergedWaiting = !_waitingToBeSentProgressList.empty();
  _waitingToBeSentProgressList.clear();
  if (mergedWaiting) StoreFinalized();

  if (!retryScheduled && _finalizedPlayerProgressDictionary.Count() > 0) {
    CoroutineController::DoAfterFixedUpdate([this, alive] {
      if (!alive.expired()) SendProgress();
    });
  }
}

}  // namespace TovanGM
