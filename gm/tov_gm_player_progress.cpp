#include "gm/tov_gm_player_progress.h"

#include <algorithm>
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
constexpr const char* kBatchKey = "gmPlayerProgressBatch";
constexpr const char* kNonFinalizedKey = "gmNonFinalizedPlayerProgress";
constexpr const char* kGameStartKey = "gmProgressGameStart";
constexpr const char* kLevelKey = "gmProgressLevel";
constexpr const char* kSendRoutineKey = "gmSendProgress";
constexpr const char* kRetryRoutineKey = "gmRetrySendProgress";
constexpr const char* kGameStart = "GameStart";

std::string DictionaryText(const ProgressDictionary& dictionary) {
  nlohmann::json j;
  TovanUtils::WriteJson(j, dictionary);
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Statuses with which a server answer speaks for the batch: a success or a refusal of the request
// itself. 429 asks for a later retry; 1xx, 3xx and 5xx say nothing about the records.
bool StatusJudgesBatch(long status) {
  return (status >= 200 && status < 300) || (status >= 400 && status < 500 && status != 429);
}

}  // namespace

TovGmPlayerProgress::TovGmPlayerProgress(bool persistentProgressEnabled) : _isPersistent(persistentProgressEnabled) {
  std::weak_ptr<int> alive = _lifetime;
  TovGm::DoAfterInitialized([this, alive] {
    if (alive.expired()) return;
    _isTrackProgressActive = TovGm::GameSettings().TrackProgress();
  });
  _pauseSubscription = TovGmControllerBase::PauseStateChanged.Connect([this](bool paused) {
    if (paused) {
      PauseAll();
    } else {
      ResumeAll();
    }
  });
  _focusSubscription = TovGmControllerBase::FocusStateChanged.Connect([this](bool focused) {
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
  CoroutineController::StopCoroutine(std::string(kSendRoutineKey));
  CoroutineController::StopCoroutine(std::string(kRetryRoutineKey));
}

void TovGmPlayerProgress::LoadStored() {
  LoadStoredFinished();
  if (_isPersistent) LoadStoredRunning();
}

std::optional<StoredBatch> TovGmPlayerProgress::LoadBatchKey() {
  if (!PlayerPrefs::HasKey(kBatchKey)) return std::nullopt;
  const std::string text = PlayerPrefs::GetString(kBatchKey);
  std::string error;
  if (std::optional<StoredBatch> key = StoredBatch::Parse(text, &error)) return key;
  // Without its key the batch's records read as pending ones and go under a new id.
  const std::string keptUnder = KeepDamagedCopy(kBatchKey, text);
  _log.Error("The stored progress batch can NOT be read (" + error + "); it is kept under \"" + keptUnder +
                 "\" and its records are sent as a new batch",
             "TovGmPlayerProgress");
  PlayerPrefs::DeleteKey(kBatchKey);
  return std::nullopt;
}

void TovGmPlayerProgress::LoadStoredFinished() {
  const std::optional<StoredBatch> key = LoadBatchKey();
  if (!PlayerPrefs::HasKey(kFinalizedKey)) {
    // Left by a kill after the last records of its batch were taken out: it names nothing.
    if (key) {
      _generation = key->generation + 1;
      DeleteBatchKey();
    }
    return;
  }
  const std::string text = PlayerPrefs::GetString(kFinalizedKey);
  std::string error;
  if (std::optional<StoredProgress> stored = StoredProgress::Parse(text, &error, key ? &*key : nullptr)) {
    if (stored->droppedUnnamed > 0)
      _log.Error(std::to_string(stored->droppedUnnamed) + " stored finished records have no step name; they are dropped",
                 "TovGmPlayerProgress");
    if (stored->keyFit == StoredProgress::KeyFit::TooManyRecords)
      _log.Error("The stored progress batch names " + std::to_string(key->count) +
                     " records and the stored progress has fewer; its records are sent as a new batch",
                 "TovGmPlayerProgress");
    _finalizedPlayerProgressDictionary = std::move(stored->pending);
    _outstandingBatch = std::move(stored->batch);
    _generation = stored->generation;
    _storedInOrder = stored->exact;
    if (key && !_outstandingBatch) DeleteBatchKey();  // a key that names no batch of this text
    SendProgress();
    return;
  }
  // The damaged text is kept before anything is written over it, so nothing in it is ever lost.
  const std::string keptUnder = KeepDamagedCopy(kFinalizedKey, text);
  _log.Error("Stored finished progress can NOT be read (" + error + "); it is kept under \"" + keptUnder + "\"",
             "TovGmPlayerProgress");
  const std::vector<PlayerProgress> salvaged = StoredProgress::Salvage(text);
  for (const PlayerProgress& record : salvaged) _finalizedPlayerProgressDictionary.Merge(record);
  _log.Warning("Salvaged " + std::to_string(salvaged.size()) + " readable records from the damaged progress",
               "TovGmPlayerProgress");
  // The salvaged records are pending ones: no batch key may name them.
  if (key) _generation = key->generation + 1;
  StorePending();
  if (key) DeleteBatchKey();
  if (HasPendingProgress()) SendProgress();
}

void TovGmPlayerProgress::LoadStoredRunning() {
  if (!PlayerPrefs::HasKey(kNonFinalizedKey)) return;
  const std::string text = PlayerPrefs::GetString(kNonFinalizedKey);
  std::string error;
  std::vector<PlayerProgress> records;
  if (std::optional<ProgressDictionary> stored = ParseStoredDictionary(text, &error)) {
    records = stored->Values();
  } else {
    const std::string keptUnder = KeepDamagedCopy(kNonFinalizedKey, text);
    _log.Error("Stored running progress can NOT be read (" + error + "); it is kept under \"" + keptUnder + "\"",
               "TovGmPlayerProgress");
    records = StoredProgress::Salvage(text);
    _log.Warning("Salvaged " + std::to_string(records.size()) + " readable records from the damaged running progress",
                 "TovGmPlayerProgress");
  }
  // Running steps are found by their name: a record is kept under its own step name, and one
  // without a name could never be stopped.
  ProgressDictionary running;
  std::size_t unnamed = 0;
  for (PlayerProgress& record : records) {
    if (record.stepName.empty()) {
      ++unnamed;
      continue;
    }
    const std::string name = record.stepName;
    running.Add(name, std::move(record));
  }
  if (unnamed > 0)
    _log.Error(std::to_string(unnamed) + " stored running records have no step name; they are dropped",
               "TovGmPlayerProgress");
  _nonFinalizedProgressDictionary = std::move(running);
  if (!error.empty()) StoreNonFinalized();
}

std::string TovGmPlayerProgress::KeepDamagedCopy(const char* key, const std::string& text) {
  const std::string base = std::string(key) + "Damaged";
  for (int n = 1;; ++n) {
    const std::string candidate = n == 1 ? base : base + std::to_string(n);
    if (!PlayerPrefs::HasKey(candidate)) {
      PlayerPrefs::SetString(candidate, text);
      return candidate;
    }
    // The same text again (a kill before the salvaged records were written): kept already.
    if (PlayerPrefs::GetString(candidate) == text) return candidate;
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
  // A record without a name is refused by the server and could never be stopped.
  if (stepName.empty()) {
    _log.Error("A progress step needs a name; an empty one is refused", "StartProgress");
    return;
  }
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
  // A stored copy of the running steps still holds this one: without it written again, a restart
  // would bring the finished step back as running. Written after the finished step is stored, so
  // a kill between the two loses nothing.
  if (_isPersistent && PlayerPrefs::HasKey(kNonFinalizedKey)) StoreNonFinalized();
  // A stored level at the top of the range (damaged, or edited) stays there rather than overflow.
  if (status == 1 && stepName.find('L') != std::string::npos)
    if (const int level = ProgressLevel(); level < std::numeric_limits<int>::max()) SetProgressLevel(level + 1);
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

void TovGmPlayerProgress::SendFinalized(const PlayerProgress& progress) {
  if (CoroutineController::IsCoroutineRunning(kSendRoutineKey)) {
    _waitingToBeSentProgressList.push_back(progress);
    StorePending();
    return;
  }
  _finalizedPlayerProgressDictionary.Merge(progress);
  StorePending();
  SendProgress();
}

std::string TovGmPlayerProgress::ProgressFieldText(const PlayerProgressCollection& collection) {
  return ProgressFieldText(collection.ProgressList);
}

std::string TovGmPlayerProgress::ProgressFieldText(const std::vector<PlayerProgress>& records) {
  // The server takes the bare array of the records: the collection's JSON without its member name
  // and the braces around it, written directly.
  std::string text;
  text.reserve(records.size() * 72 + 2);
  text.push_back('[');
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) text.push_back(',');
    AppendRecordJson(text, records[i]);
  }
  text.push_back(']');
  return text;
}

void TovGmPlayerProgress::SendProgress() {
  if (!CoroutineController::IsCoroutineRunning(kSendRoutineKey) && !_waitingToBeSentProgressList.empty()) {
    // Left by a send routine that was stopped before it could take them in (they are stored).
    MergeWaiting("SendProgress");
  }
  if (!_outstandingBatch && _finalizedPlayerProgressDictionary.Count() == 0) {
    _log.Error("PlayerProgressCollection is EMPTY", "SendProgress");
    return;
  }
  CoroutineController::StartCoroutine(SendProgressRoutine(), std::string(kSendRoutineKey), /*overrideIfExists=*/false);
}

void TovGmPlayerProgress::MergeWaiting(const char* tag) {
  if (_waitingToBeSentProgressList.empty()) return;
  for (const PlayerProgress& waiting : _waitingToBeSentProgressList) {
    _log.Debug("Adding Waiting Progress: " + waiting.Key() + " to Finalized Dictionary", tag);
    _finalizedPlayerProgressDictionary.Merge(waiting);
  }
  _waitingToBeSentProgressList.clear();
  // The stored text still lists them apart; it reads the same, but no longer in this order.
  _storedInOrder = false;
}

void TovGmPlayerProgress::FormBatch() {
  if (_finalizedPlayerProgressDictionary.Count() == 0) return;
  _outstandingBatch = ProgressBatch{NewBatchId(), _finalizedPlayerProgressDictionary.TakeOldest(kMaxRecordsPerPost)};
  // The batch is stored before the post goes out, so a restart sends it again under its id. When
  // the stored text lists the steps in this order its first records are the batch already, and the
  // small key is all there is to write; otherwise the text is written first, the batch at its head
  // (a kill before the key leaves all of them pending, and nothing was posted yet).
  if (!_storedInOrder) StorePending();
  StoreBatchKey();
}

// Every finished step the server has not taken yet, in one write: the outstanding batch, the
// finished steps and those waiting for a send in flight. Nothing pending: the key goes.
void TovGmPlayerProgress::StorePending() {
  _storedInOrder = true;
  if (!HasPendingProgress()) {
    if (PlayerPrefs::HasKey(kFinalizedKey)) PlayerPrefs::DeleteKey(kFinalizedKey);
    return;
  }
  PlayerPrefs::SetString(kFinalizedKey,
                         StoredProgress::Text(_outstandingBatch ? &*_outstandingBatch : nullptr,
                                              _finalizedPlayerProgressDictionary, _waitingToBeSentProgressList,
                                              _generation));
}

void TovGmPlayerProgress::StoreBatchKey() {
  const StoredBatch key{_outstandingBatch->batchId, _outstandingBatch->records.size(), _generation};
  PlayerPrefs::SetString(kBatchKey, key.Text());
}

void TovGmPlayerProgress::DeleteBatchKey() {
  if (PlayerPrefs::HasKey(kBatchKey)) PlayerPrefs::DeleteKey(kBatchKey);
}

void TovGmPlayerProgress::EndBatch(Outcome outcome) {
  if (outcome == Outcome::Released) {
    // The oldest steps stay the oldest: they go back in front, summed into a record of the same
    // step and outcome that finished since. A record without a name would be refused again.
    std::vector<PlayerProgress>& records = _outstandingBatch->records;
    std::erase_if(records, [](const PlayerProgress& record) { return record.stepName.empty(); });
    _finalizedPlayerProgressDictionary.MergeFront(records);
  }
  _outstandingBatch.reset();
  MergeWaiting("SendProgressRoutine");
  // The text without the batch under a new generation first, then the key: a kill between the two
  // leaves a key that names no records.
  ++_generation;
  StorePending();
  DeleteBatchKey();
}

void TovGmPlayerProgress::StoreNonFinalized() {
  PlayerPrefs::SetString(kNonFinalizedKey, DictionaryText(_nonFinalizedProgressDictionary));
}

void TovGmPlayerProgress::DeleteStoredCopies() {
  if (PlayerPrefs::HasKey(kFinalizedKey)) PlayerPrefs::DeleteKey(kFinalizedKey);
  DeleteBatchKey();
  if (_isPersistent && PlayerPrefs::HasKey(kNonFinalizedKey)) PlayerPrefs::DeleteKey(kNonFinalizedKey);
}

TovGmPlayerProgress::Outcome TovGmPlayerProgress::JudgeAnswer(long status, const std::string& body) {
  GmDictionary answer;
  TovGmHelper::GetServerResult(body, answer);
  std::optional<std::int32_t> code;
  if (answer.is_object())
    if (const auto it = answer.find("ServerReturnCode"); it != answer.end()) code = TryParseInt32(ValueText(*it));
  const std::string rejectedLine = "UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(status) +
                                   " errorCode: " + TovGmHelper::LoggedAnswer(body);
  // -1 comes only from the server, and only for a batch it did not store, whatever the status.
  // Other answers end the batch only when they speak for it; anything else may come from a
  // proxy, an overloaded server or a cut connection that never looked at the records.
  const Outcome outcome = code == -1                                 ? Outcome::Released
                          : code.has_value() && StatusJudgesBatch(status) ? Outcome::Taken
                                                                          : Outcome::Unknown;
  if (outcome == Outcome::Taken) {
    if (status != 200) _log.Error(rejectedLine, "SendProgressRoutine");
    LogRejectedRecords(answer);
    return outcome;
  }
  _log.Error(rejectedLine, "SendProgressRoutine");
  std::weak_ptr<int> alive = _lifetime;
  CoroutineController::DoAfterGivenTime(
      TovGm::RetryIntervalInSeconds,
      [this, alive] {
        if (!alive.expired()) SendProgress();
      },
      std::string(kRetryRoutineKey), /*overrideIfExists=*/true);
  return outcome;
}

// The server stored the batch but for the records it names; those are dropped with a line each.
// One line per record at most, however long the list: entries that name no record of the batch
// are summed up in one line.
void TovGmPlayerProgress::LogRejectedRecords(const GmDictionary& answer) {
  const auto it = answer.find("rejected");
  if (it == answer.end() || it->is_null()) return;
  if (!it->is_array()) {
    _log.Error("UpdatePlayerProgress: \"rejected\" is not a list: " + TovGmHelper::LoggedAnswer(ValueText(*it)),
               "SendProgressRoutine");
    return;
  }
  const std::vector<PlayerProgress>& records = _outstandingBatch->records;
  std::vector<bool> named(records.size(), false);
  std::size_t strays = 0;
  std::string firstStray;
  for (const auto& entry : *it) {
    const auto index = entry.is_object() ? entry.find("index") : entry.end();
    const std::optional<std::int64_t> at =
        index != entry.end() ? TryParseInt64(ValueText(*index)) : std::optional<std::int64_t>();
    if (!at || *at < 0 || static_cast<std::uint64_t>(*at) >= records.size()) {
      if (strays++ == 0) firstStray = TovGmHelper::LoggedAnswer(ValueText(entry));
      continue;
    }
    const auto i = static_cast<std::size_t>(*at);
    if (named[i]) continue;
    named[i] = true;
    const auto reason = entry.find("error");
    const std::string why =
        reason != entry.end() ? TovGmHelper::LoggedAnswer(ValueText(*reason)) : std::string("no reason given");
    _log.Error("UpdatePlayerProgress: the server refused the record of step " + records[i].stepName + " (status " +
                   std::to_string(records[i].status) + "): " + why + "; it is dropped",
               "SendProgressRoutine");
  }
  if (strays > 0)
    _log.Error("UpdatePlayerProgress: the server refused " + std::to_string(strays) +
                   " records the batch does not have, the first: " + firstStray,
               "SendProgressRoutine");
}

engine::Routine TovGmPlayerProgress::SendProgressRoutine() {
  std::weak_ptr<int> alive = _lifetime;
  if (!TovGm::IsInitialized()) {
    _log.Error("TovGm is NOT Initialized yet!", "SendProgressRoutine");
    // One send waits for the client however many steps end offline: it takes them all.
    if (!_sendWaitsForClient) {
      _sendWaitsForClient = true;
      TovGm::DoAfterInitialized([this, alive] {
        if (alive.expired()) return;
        _sendWaitsForClient = false;
        SendProgress();
      });
    }
    // Everything pending is in the store already unless its order changed since.
    if (!_storedInOrder) StorePending();
    co_return;
  }
  if (!_isTrackProgressActive) {
    _log.Error("Player Progress is disabled in GM. Please enable it.", "SendProgressRoutine");
    _waitingToBeSentProgressList.clear();
    _outstandingBatch.reset();
    _finalizedPlayerProgressDictionary.Clear();
    _nonFinalizedProgressDictionary.Clear();
    ++_generation;
    _storedInOrder = true;
    DeleteStoredCopies();
    co_return;
  }
  // A retry (also after a restart) sends the outstanding batch as it was; a new batch takes the
  // oldest finished steps.
  if (!_outstandingBatch) FormBatch();
  if (!_outstandingBatch) co_return;

  engine::Form form = TovGm::CreateRequest();
  form.Add("playerId", std::to_string(TovGm::PlayerId()));
  form.Add("progress", ProgressFieldText(_outstandingBatch->records));
  form.Add("batchId", _outstandingBatch->batchId);
  _log.Debug("Sending UpdatePlayerProgress request", "SendProgressRoutine");
  const engine::HttpCallPtr call =
      engine::Http::Post(TovGm::EndpointUrl("updatePlayerProgress"), form,
                         {.timeoutSeconds = SendTimeoutSeconds, .chunked = false, .expect100 = false});
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;

  const engine::HttpResult& result = call->result();
  const Outcome outcome = JudgeAnswer(result.status, result.body);
  if (outcome != Outcome::Unknown) {
    EndBatch(outcome);
  } else if (!_waitingToBeSentProgressList.empty()) {
    // The batch stays as it is; the steps that finished meanwhile join the others. One write: a
    // kill at any moment leaves the state before it or after it, the batch at the head of both.
    MergeWaiting("SendProgressRoutine");
    StorePending();
  }

  const bool retryScheduled = outcome != Outcome::Taken;
  if (!retryScheduled && _finalizedPlayerProgressDictionary.Count() > 0) {
    CoroutineController::DoAfterFixedUpdate([this, alive] {
      if (!alive.expired()) SendProgress();
    });
  }
}

}  // namespace TovanGM
