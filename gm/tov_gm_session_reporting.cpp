#include "gm/tov_gm_session_reporting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_helper.h"
#include "gm/tov_gm_idfa_controller.h"
#include "gm/value_text.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"

namespace TovanGM {
namespace {

using engine::PlayerPrefs;
using TovanCoroutine::CoroutineController;

constexpr const char* kNotInitialized = "Tovan GM is NOT initialized yet!";
constexpr const char* kDurationTooLow = "Duration can NOT be lower than 1!";

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// What is left of a stored count once `sent` of it went out; never below zero.
std::int32_t Remaining(std::int32_t stored, std::int32_t sent) { return std::max(0, SaturatingAdd(stored, -sent)); }

std::int32_t StoredCount(const char* key) { return std::max(0, PlayerPrefs::GetInt(key, 0)); }

bool DebugOn(const TovanLog::TovLog& log) {
  return TovanLog::TovLog::IsDebugModeOn && log.DebugLevel <= TovanLog::DebugLevels::Debug;
}

engine::HttpCallPtr Post(std::string_view endpoint, const engine::Form& form) {
  return engine::Http::Post(TovGm::EndpointUrl(endpoint), form,
                            {.timeoutSeconds = TovGmSessionReporting::kRequestTimeoutSeconds,
                             .chunked = false,
                             .expect100 = false});
}

std::string FailureLine(const char* what, const engine::HttpResult& result) {
  return std::string(what) + "\nresponseCode: " + std::to_string(result.status) + "\nerror: " + result.error +
         "\ntext: " + TovGmHelper::LoggedAnswer(result.body);
}

// The server took the report: status 200 and an answer whose "ServerReturnCode" is 0. A 200 that
// carries an error code, or a page that is not the server's answer (a proxy's, a portal's), has
// stored nothing: what it would have removed stays for the retry.
bool Taken(const engine::HttpResult& result) {
  if (result.status != 200) return false;
  TovanGM::GmDictionary answer;
  return TovanGM::TovGmHelper::GetServerResult(result.body, answer);
}

std::vector<std::string_view> SplitKeys(std::string_view text) {
  std::vector<std::string_view> keys;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view key = text.substr(0, comma);
    if (!key.empty()) keys.push_back(key);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return keys;
}

std::string JoinKeys(const std::vector<std::string_view>& keys) {
  std::string text;
  for (std::string_view key : keys) {
    if (!text.empty()) text.push_back(',');
    text.append(key);
  }
  return text;
}

// The stored keys with `added` after them; a key stored already is not added again (an entry
// sent again after a lost answer is taken again under the same key).
std::string AppendKeys(const std::string& stored, const std::vector<std::string>& added) {
  std::vector<std::string_view> keys = SplitKeys(stored);
  std::set<std::string_view> seen(keys.begin(), keys.end());
  for (const std::string& key : added)
    if (seen.insert(key).second) keys.push_back(key);
  return JoinKeys(keys);
}

std::string WithoutKeys(const std::string& stored, const std::string& removed) {
  const std::vector<std::string_view> gone = SplitKeys(removed);
  const std::set<std::string_view> goneSet(gone.begin(), gone.end());
  std::vector<std::string_view> kept;
  for (std::string_view key : SplitKeys(stored))
    if (!goneSet.contains(key)) kept.push_back(key);
  return JoinKeys(kept);
}

std::optional<std::int64_t> StoredKeyTime() {
  const std::string text = PlayerPrefs::GetString(TovGmSessionReporting::kLastKeyTimeKey);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Keeps an unreadable stored text under a key of its own, once, and logs what happened.
void KeepDamaged(engine::PrefsStore::Batch& batch, const TovanLog::TovLog& log, const char* key,
                 const std::string& text, const std::string& reason) {
  const std::string aside = std::string(key) + TovGmSessionReporting::kDamagedSuffix;
  log.Error("The stored " + std::string(key) + " cannot be read (" + reason + "); it is kept under " + aside +
                " and not sent",
            "Load");
  if (PlayerPrefs::GetString(aside) != text) batch.SetString(aside, text);
}

}  // namespace

class TovGmSessionReporting::InProgress {
 public:
  InProgress(bool& flag, std::weak_ptr<int> alive) : _flag(&flag), _alive(std::move(alive)) { flag = true; }
  InProgress(InProgress&& other) noexcept
      : _flag(std::exchange(other._flag, nullptr)), _alive(std::move(other._alive)) {}
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;
  InProgress& operator=(InProgress&&) = delete;
  ~InProgress() {
    if (_flag != nullptr && !_alive.expired()) *_flag = false;
  }

 private:
  bool* _flag;
  std::weak_ptr<int> _alive;
};

TovGmSessionReporting::TovGmSessionReporting() {
  LoadRawImpressions();
  LoadLegacyCounts();
  _subscriptions.push_back(TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Connect(
      [this](bool atStart, bool, int) { OnNativeUiAuthorizationInitiated(atStart); }));
  _subscriptions.push_back(TovGmIDFAController::AuthorizationStatusChanged.Connect(
      [this](IDFAAuthorizationStatus) { HandleTimerAndReportSession(false); }));

  std::weak_ptr<int> alive = _lifetime;
  TovGmControllerBase::DoAfterInitialized([this, alive] {
    if (alive.expired()) return;
    _subscriptions.push_back(
        TovGmControllerBase::PauseStateChanged.Connect([this](bool paused) { OnPauseStateChanged(paused); }));
    _subscriptions.push_back(
        TovGmControllerBase::FocusStateChanged.Connect([this](bool focused) { OnFocusStateChanged(focused); }));
    _stopwatch.Start();
  });
  TovGm::DoAfterInitialized([this, alive] {
    if (alive.expired() || TovGm::GameSettings().LegacyMarketingEnabled()) return;
    // Sends what an earlier run left (an empty store holds "{}", so this always runs).
    if (!SentSessionDataText().empty()) ReportSession(0, false);
    StartSendSessionDataInInterval();
  });
}

TovGmSessionReporting::~TovGmSessionReporting() {
  for (const char* key : {kReportRoutineKey, kNotifyServerRoutineKey, kIntervalRoutineKey, kRetrySessionDataKey,
                          kRetrySessionSuccessKey}) {
    if (CoroutineController::IsCoroutineRunning(key)) CoroutineController::StopCoroutine(std::string(key));
  }
}

std::string TovGmSessionReporting::RawImpressionData() {
  return PlayerPrefs::GetString(kRawImpressionDataKey, kEmptyJson);
}
std::string TovGmSessionReporting::SentSessionDataText() {
  return PlayerPrefs::GetString(kSentSessionDataKey, kEmptyJson);
}
std::string TovGmSessionReporting::UpdatedSessionDataKeyString() {
  return PlayerPrefs::GetString(kUpdatedSessionDataKeysKey);
}
std::int32_t TovGmSessionReporting::Duration() { return std::max(0, PlayerPrefs::GetInt(kDurationKey, 0)); }

bool TovGmSessionReporting::IsSendSessionDataInIntervalRunning() {
  return CoroutineController::IsCoroutineRunning(kIntervalRoutineKey);
}

// Impressions of an earlier run that went into no entry are still stored: they are merged on,
// not written over by the first impression of this run.
void TovGmSessionReporting::LoadRawImpressions() {
  const std::string text = RawImpressionData();
  std::string error;
  const std::optional<ImpressionDataContainer> stored = ParseImpressionDataContainer(text, &error);
  if (!stored) {
    engine::PrefsStore::Batch batch;
    KeepDamaged(batch, _log, kRawImpressionDataKey, text, error);
    batch.SetString(kRawImpressionDataKey, kEmptyJson);
    PlayerPrefs::Store().Write(batch);
    return;
  }
  for (const ImpressionData& record : stored->impressionDataList) MergeRecord(record);
  // The stored text stays as it was until the next impression: it reads the same.
  _rawText = text;
}

void TovGmSessionReporting::LoadLegacyCounts() {
  _rewardedCountInCurrentSession = StoredCount(kRewardedCountKey);
  _interstitialCountInCurrentSession = StoredCount(kInterstitialCountKey);
  _bannerCountInCurrentSession = StoredCount(kBannerCountKey);
}

void TovGmSessionReporting::MergeRecord(const ImpressionData& impressionData) {
  // A scan, not an index: each impression writes the whole container anyway, and an index of
  // a thousand keys costs a frame's budget to free when the entry takes them.
  const auto found = std::find_if(_impressionDataCollection.begin(), _impressionDataCollection.end(),
                                  [&](const ImpressionData& stored) { return stored.SameKey(impressionData); });
  const auto place = static_cast<std::size_t>(found - _impressionDataCollection.begin());
  if (found == _impressionDataCollection.end()) {
    _impressionDataCollection.push_back(impressionData);
    _impressionJson.emplace_back();
  } else {
    found->WatchCount = SaturatingAdd(found->WatchCount, impressionData.WatchCount);
    found->AdRevenue += impressionData.AdRevenue;
  }
  std::string& json = _impressionJson[place];
  json.clear();
  AppendJson(json, _impressionDataCollection[place]);
}

const std::string& TovGmSessionReporting::Merge(const ImpressionData& impressionData) {
  MergeRecord(impressionData);
  // Only the changed record was written again; the container is its records joined.
  std::size_t size = 32;
  for (const std::string& record : _impressionJson) size += record.size() + 1;
  _rawText.clear();
  _rawText.reserve(size);
  _rawText += "{\"impressionDataList\":[";
  for (std::size_t i = 0; i < _impressionJson.size(); ++i) {
    if (i > 0) _rawText.push_back(',');
    _rawText += _impressionJson[i];
  }
  _rawText += "]}";
  return _rawText;
}

void TovGmSessionReporting::ClearCollection() {
  _impressionDataCollection.clear();
  _impressionJson.clear();
  _rawText = kEmptyJson;
}

void TovGmSessionReporting::SaveAdWatched(const ImpressionData& impressionData) {
  ImpressionData record = impressionData;
  if (!std::isfinite(record.AdRevenue)) {
    _log.Error("The revenue of an impression of " + record.Key() + " is not a number; it counts as 0", "SaveAdWatched");
    record.AdRevenue = 0;
  }
  PlayerPrefs::SetString(kRawImpressionDataKey, Merge(record));
}

void TovGmSessionReporting::SaveAdWatched(TovanAd::AdFormat adFormat) {
  const char* format = nullptr;
  const char* countKey = nullptr;
  std::int32_t* count = nullptr;
  switch (adFormat) {
    case TovanAd::AdFormat::Banner:
      format = "Banner";
      countKey = kBannerCountKey;
      count = &_bannerCountInCurrentSession;
      break;
    case TovanAd::AdFormat::RewardedVideo:
      format = "Rewarded Video";
      countKey = kRewardedCountKey;
      count = &_rewardedCountInCurrentSession;
      break;
    case TovanAd::AdFormat::Interstitial:
      format = "Fullscreen";
      countKey = kInterstitialCountKey;
      count = &_interstitialCountInCurrentSession;
      break;
    default:
      _log.Error("Enter a valid AdFormat! Current AdFormat: " + TovanAd::ToString(adFormat), "SaveAdWatched");
      return;
  }
  *count = SaturatingAdd(*count, 1);
  ImpressionData record;
  record.AdNetwork = "NaN";
  record.AdUnitFormat = format;
  record.WatchCount = 1;
  // The count and the impression in one write: whichever mode reports it, a kill keeps both or
  // neither.
  engine::PrefsStore::Batch batch;
  batch.SetInt(countKey, *count).SetString(kRawImpressionDataKey, Merge(record));
  PlayerPrefs::Store().Write(batch);
  _log.Debug("Ad Watch is count", "SaveAdWatched");
}

void TovGmSessionReporting::OnNativeUiAuthorizationInitiated(bool atStart) {
  if (atStart) {
    _stopwatch.Stop();
    return;
  }
  HandleTimerAndReportSession(true);
}

std::int32_t TovGmSessionReporting::TakeStopwatchSeconds() {
  const bool wasRunning = _stopwatch.IsRunning();
  _stopwatch.Stop();
  const double seconds = RoundHalfEven(_stopwatch.ElapsedSeconds());
  _stopwatch.Reset();
  if (wasRunning) _stopwatch.Start();
  if (!(seconds > 0)) return 0;
  return seconds >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                               : static_cast<std::int32_t>(seconds);
}

void TovGmSessionReporting::HandleTimerAndReportSession(bool shouldStop) {
  if (shouldStop) {
    if (!_stopwatch.IsRunning()) return;
    _stopwatch.Stop();
    // The seconds leave the stopwatch with the report: a later report must not take them again.
    ReportSession(TakeStopwatchSeconds(), true);
  } else if (!_stopwatch.IsRunning()) {
    _stopwatch.Reset();
    _stopwatch.Start();
  }
}

void TovGmSessionReporting::ReportSession(std::int32_t duration, bool updateDuration) {
  const bool addSeconds = updateDuration && duration != 0;
  const std::int32_t seconds = addSeconds ? std::max(0, SaturatingAdd(Duration(), duration)) : Duration();
  // An entry made now takes the seconds in the write that stores it; otherwise they are stored
  // for a later one.
  if (TovGm::IsInitialized() && !TovGm::GameSettings().LegacyMarketingEnabled() && !_isSessionDataUpdateInProgress) {
    ReportSessionForNewMarketing(updateDuration, seconds);
    return;
  }
  if (addSeconds) PlayerPrefs::SetInt(kDurationKey, seconds);
  if (!TovGm::IsInitialized()) return;
  if (TovGm::GameSettings().LegacyMarketingEnabled()) {
    LegacyReport();
    return;
  }
  _log.Error("Task Is Already Running!", "ReportSession");
}

void TovGmSessionReporting::StartSendSessionDataInInterval() {
  StopSendSessionDataInInterval();
  CoroutineController::StartCoroutine(SendSessionDataInInterval(), kIntervalRoutineKey);
}

void TovGmSessionReporting::StopSendSessionDataInInterval() {
  if (CoroutineController::IsCoroutineRunning(kIntervalRoutineKey))
    CoroutineController::StopCoroutine(std::string(kIntervalRoutineKey));
}

engine::Routine TovGmSessionReporting::SendSessionDataInInterval() {
  const std::weak_ptr<int> alive = _lifetime;
  for (;;) {
    co_yield engine::WaitForSeconds(_sendSessionDataInterval);
    if (alive.expired()) co_return;
    _log.Debug("Interval arrived. Send Session Data!", "SendSessionDataInInterval");
    // The stopwatch keeps running only if it ran: stopped by a pause, a focus loss or the
    // tracking dialog, it stays stopped until they end.
    ReportSession(TakeStopwatchSeconds(), true);
  }
}

void TovGmSessionReporting::LoadPending() {
  if (_pendingLoaded && PlayerPrefs::GetString(kSentSessionDataKey, kEmptyJson) == _pendingText) return;
  const std::string text = SentSessionDataText();
  std::string error;
  std::optional<SentSessionDataContainer> stored = ParseSentSessionDataContainer(text, &error);
  if (!stored) {
    engine::PrefsStore::Batch batch;
    KeepDamaged(batch, _log, kSentSessionDataKey, text, error);
    batch.SetString(kSentSessionDataKey, kEmptyJson);
    PlayerPrefs::Store().Write(batch);
    stored.emplace();
  }
  _pending.clear();
  _pendingJson.clear();
  SetPending(std::move(stored->SentImpressionDataList));
  _pendingText = SentSessionDataText();
  _pendingLoaded = true;
}

// Replaces the entries and the text they are stored as (not stored here).
void TovGmSessionReporting::SetPending(std::vector<SentSessionData> entries) {
  std::vector<std::string> json(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries kept from before keep their text: only new ones are written.
    if (i < _pending.size() && _pending[i] == entries[i]) {
      json[i] = std::move(_pendingJson[i]);
    } else {
      AppendJson(json[i], entries[i]);
    }
  }
  _pending = std::move(entries);
  _pendingJson = std::move(json);
  if (_pending.empty()) {
    _pendingText = kEmptyJson;
    return;
  }
  std::size_t size = 32;
  for (const std::string& entry : _pendingJson) size += entry.size() + 1;
  _pendingText.clear();
  _pendingText.reserve(size);
  _pendingText += "{\"impressionDataList\":[";
  for (std::size_t i = 0; i < _pendingJson.size(); ++i) {
    if (i > 0) _pendingText.push_back(',');
    _pendingText += _pendingJson[i];
  }
  _pendingText += "]}";
}

std::string TovGmSessionReporting::NewEntryKey(std::int64_t& keyTime) const {
  keyTime = TovGm::ServerTimeNow().ToUnixSeconds();
  // Two entries in one second (or a clock set back) would share a key, and the server keeps one
  // entry per key: the second would be lost.
  if (const std::optional<std::int64_t> last = StoredKeyTime(); last && keyTime <= *last) keyTime = *last + 1;
  return std::to_string(TovGm::PlayerId()) + "_" + std::to_string(keyTime);
}

// The steps up to the post run at once, when the report is asked for; a routine awaits the answer.
void TovGmSessionReporting::ReportSessionForNewMarketing(bool updateDuration, std::int32_t duration) {
  constexpr const char* kTag = "ReportSessionForNewMarketing";
  // The seconds stay stored when no entry takes them.
  const auto storeSeconds = [duration] {
    if (duration != Duration()) PlayerPrefs::SetInt(kDurationKey, duration);
  };
  if (!TovGm::IsInitialized()) {
    storeSeconds();
    _log.Error(kNotInitialized, kTag);
    return;
  }
  if (updateDuration && duration <= 0) {
    storeSeconds();
    _log.Error(kDurationTooLow, kTag);
    return;
  }
  StopSendSessionDataInInterval();
  LoadPending();
  const std::string raw = RawImpressionData();

  std::uint64_t commit = 0;
  if (duration > 0 || raw != kEmptyJson) {
    SentSessionData entry;
    std::int64_t keyTime = 0;
    entry.Key = NewEntryKey(keyTime);
    entry.Duration = duration;
    entry.ImpressionData = raw;
    if (DebugOn(_log))
      _log.Debug("NewSessionData: Duration: " + std::to_string(duration) + ", ImpressionData: " + raw + " ", kTag);
    std::vector<SentSessionData> entries = _pending;
    entries.push_back(std::move(entry));
    SetPending(std::move(entries));
    // The entry takes the seconds and the impressions in the same write that stores it: after a
    // kill they are in the entry or where they were, never in both. The per-format counts go too:
    // those ads are in the entry's impressions.
    // A batch this size takes longer to commit than a frame has: it commits on the store's
    // writer thread, and the post waits for the commit (a kill before it finds the seconds and
    // impressions where they were, and nothing was sent).
    engine::PrefsStore::Batch batch;
    batch.SetString(kSentSessionDataKey, _pendingText)
        .SetString(kRawImpressionDataKey, kEmptyJson)
        .SetInt(kDurationKey, 0)
        .SetString(kLastKeyTimeKey, std::to_string(keyTime))
        .SetInt(kRewardedCountKey, 0)
        .SetInt(kInterstitialCountKey, 0)
        .SetInt(kBannerCountKey, 0);
    commit = PlayerPrefs::Store().WriteInBackground(std::move(batch));
    ClearCollection();
    _rewardedCountInCurrentSession = _interstitialCountInCurrentSession = _bannerCountInCurrentSession = 0;
  } else {
    storeSeconds();
  }

  std::vector<std::string> keys;
  keys.reserve(_pending.size());
  for (const SentSessionData& entry : _pending) keys.push_back(entry.Key);
  if (keys.empty()) return;

  if (DebugOn(_log)) _log.Debug("Sending Session Data:\n" + _pendingText, kTag);
  engine::Form form = TovGm::CreateRequest();
  form.Add("playerId", std::to_string(TovGm::PlayerId()));
  form.Add("sessionData", _pendingText);
  // What is stored already goes at once; a new entry once it is committed.
  engine::HttpCallPtr call;
  if (PlayerPrefs::Store().Committed(commit)) call = Post("updateSessionData", form);
  CoroutineController::StartCoroutine(AwaitSessionData(InProgress(_isSessionDataUpdateInProgress, _lifetime), commit,
                                                       std::move(form), std::move(call), std::move(keys), duration),
                                      kReportRoutineKey);
}

engine::Routine TovGmSessionReporting::AwaitSessionData([[maybe_unused]] InProgress inProgress, std::uint64_t commit,
                                                        engine::Form form, engine::HttpCallPtr call,
                                                        std::vector<std::string> keys, std::int32_t duration) {
  const std::weak_ptr<int> alive = _lifetime;
  if (call == nullptr) {
    // A frame after the entry was built: its commit is done by now, or nearly.
    PlayerPrefs::Store().WaitForCommit(commit);
    call = Post("updateSessionData", form);
  }
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;

  const engine::HttpResult& result = call->result();
  if (!Taken(result)) {
    _log.Error(FailureLine("ReportSessionForNewMarketing FAILED!", result), "ReportSessionForNewMarketing");
    ScheduleRetry(duration);
    co_return;
  }
  // The server took the entries it was sent; those made since stay.
  LoadPending();
  const std::set<std::string_view> taken(keys.begin(), keys.end());
  std::vector<SentSessionData> remaining;
  for (const SentSessionData& entry : _pending)
    if (!taken.contains(entry.Key)) remaining.push_back(entry);
  SetPending(std::move(remaining));
  // The keys to acknowledge and the entries they replace in one write: a kill never leaves an
  // entry without its key to send or acknowledge.
  // The entries' text goes from hundreds of kilobytes to a few bytes: committed on the writer
  // thread, and the acknowledgement waits for it.
  engine::PrefsStore::Batch batch;
  batch.SetString(kSentSessionDataKey, _pendingText)
      .SetString(kUpdatedSessionDataKeysKey, AppendKeys(UpdatedSessionDataKeyString(), keys));
  _keysCommit = PlayerPrefs::Store().WriteInBackground(std::move(batch));
  NotifyServer();
  StartSendSessionDataInInterval();
}

void TovGmSessionReporting::ScheduleRetry(std::int32_t duration) {
  if (CoroutineController::IsCoroutineRunning(kRetrySessionDataKey)) return;
  const std::weak_ptr<int> alive = _lifetime;
  CoroutineController::DoAfterGivenTime(
      _retryInterval,
      [this, alive, duration] {
        if (!alive.expired()) ReportSession(duration, false);
      },
      std::string(kRetrySessionDataKey));
}

void TovGmSessionReporting::NotifyServer() {
  if (UpdatedSessionDataKeyString().empty()) {
    _log.Error("No keys to notify server!", "NotifyServer");
    return;
  }
  // One acknowledgement at a time; keys stored while one is out go with the next, which follows
  // at once when it succeeds.
  if (CoroutineController::IsCoroutineRunning(kNotifyServerRoutineKey)) return;
  CoroutineController::StartCoroutine(NotifyServerRoutine(), kNotifyServerRoutineKey);
}

engine::Routine TovGmSessionReporting::NotifyServerRoutine() {
  const std::weak_ptr<int> alive = _lifetime;
  constexpr const char* kTag = "NotifyServer";
  if (!TovGm::IsInitialized()) {
    _log.Error(kNotInitialized, kTag);
    co_return;
  }
  // A frame after the keys were stored: their commit is done by now, or nearly.
  PlayerPrefs::Store().WaitForCommit(_keysCommit);
  for (std::string keys = UpdatedSessionDataKeyString(); !keys.empty(); keys = UpdatedSessionDataKeyString()) {
    _log.Debug("Sending UpdateSessionDataSuccess with: " + keys, kTag);
    engine::Form form = TovGm::CreateRequest();
    form.Add("keys", keys);
    const engine::HttpCallPtr call = Post("updateSessionDataSuccess", form);
    co_yield engine::WaitForHttp(call);
    if (alive.expired()) co_return;
    const engine::HttpResult& result = call->result();
    if (!Taken(result)) {
      _log.Error(FailureLine("NotifyServer FAILED!", result), kTag);
      if (!CoroutineController::IsCoroutineRunning(kRetrySessionSuccessKey)) {
        CoroutineController::DoAfterGivenTime(
            _retryInterval,
            [this, alive] {
              if (!alive.expired()) NotifyServer();
            },
            std::string(kRetrySessionSuccessKey));
      }
      co_return;
    }
    _log.Debug("UpdateSessionDataSuccess successful", kTag);
    // Only the keys this answer speaks for: keys stored while it was out still wait.
    PlayerPrefs::SetString(kUpdatedSessionDataKeysKey, WithoutKeys(UpdatedSessionDataKeyString(), keys));
  }
}

void TovGmSessionReporting::LegacyReport() {
  constexpr const char* kTag = "ReportSession";
  if (!TovGm::IsInitialized()) {
    _log.Error(kNotInitialized, kTag);
    return;
  }
  const std::int32_t duration = Duration();
  if (duration <= 0) {
    _log.Error(kDurationTooLow, kTag);
    return;
  }
  // One report at a time: the second would send the same seconds and counts again.
  if (_isSessionDataUpdateInProgress) {
    _log.Error("Task Is Already Running!", kTag);
    return;
  }
  // Impressions go to no legacy report; the collection starts over.
  ClearCollection();
  PlayerPrefs::SetString(kRawImpressionDataKey, kEmptyJson);
  engine::Form form = TovGm::CreateRequest();
  form.Add("playerId", std::to_string(TovGm::PlayerId()));
  form.Add("duration", std::to_string(duration));
  form.Add("rewardedWatched", std::to_string(_rewardedCountInCurrentSession));
  form.Add("interstitialWatched", std::to_string(_interstitialCountInCurrentSession));
  form.Add("bannerWatched", std::to_string(_bannerCountInCurrentSession));
  CoroutineController::StartCoroutine(
      AwaitSession(InProgress(_isSessionDataUpdateInProgress, _lifetime), Post("updateSession", form), duration,
                   _rewardedCountInCurrentSession, _interstitialCountInCurrentSession, _bannerCountInCurrentSession),
      kReportRoutineKey);
}

engine::Routine TovGmSessionReporting::AwaitSession([[maybe_unused]] InProgress inProgress, engine::HttpCallPtr call,
                                                    std::int32_t duration, std::int32_t rewarded,
                                                    std::int32_t interstitial, std::int32_t banner) {
  const std::weak_ptr<int> alive = _lifetime;
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;
  const engine::HttpResult& result = call->result();
  if (!Taken(result)) {
    // Everything stays for the next report.
    _log.Error(FailureLine("ReportSession FAILED!", result), "ReportSession");
    co_return;
  }
  // What was sent leaves; seconds and ads that came meanwhile stay. One write for all four.
  _rewardedCountInCurrentSession = Remaining(_rewardedCountInCurrentSession, rewarded);
  _interstitialCountInCurrentSession = Remaining(_interstitialCountInCurrentSession, interstitial);
  _bannerCountInCurrentSession = Remaining(_bannerCountInCurrentSession, banner);
  engine::PrefsStore::Batch batch;
  batch.SetInt(kDurationKey, Remaining(Duration(), duration))
      .SetInt(kRewardedCountKey, _rewardedCountInCurrentSession)
      .SetInt(kInterstitialCountKey, _interstitialCountInCurrentSession)
      .SetInt(kBannerCountKey, _bannerCountInCurrentSession);
  PlayerPrefs::Store().Write(batch);
}

}  // namespace TovanGM
