#pragma once
// TovGmSessionReporting: measures how long the app is in the foreground, collects the ads the
// player was shown, and reports both to the tracking server. The server's game setting
// legacyMarketingEnabled picks the mode:
// - legacy: the seconds and the three per-format ad counts go to "updateSession" when the app is
//   paused or loses focus;
// - impression-based (the default): every 30 seconds of play (and at pause, focus loss and the
//   tracking dialog) the seconds and the impressions collected since become one keyed session
//   entry; entries stay stored until "updateSessionData" took them, and the keys it took are then
//   acknowledged through "updateSessionDataSuccess". Failed sends retry every 10 seconds of real
//   time without limit.
//
// A kill at any moment loses nothing and counts nothing twice: every change that moves seconds or
// impressions from one stored place to another is one atomic write of all the keys it touches
// (PrefsStore::Batch). An entry the server took but whose answer was lost is sent again under its
// key; the server keeps one entry per key.
//
// Stored: "gmSessionDuration" (seconds in no entry or report yet), "gmRawImpressionData"
// (impressions in no entry yet), "gmSentImpressionData" (entries the server has not taken),
// "gmUpdatedSessionDataKeys" (keys it took, not yet acknowledged), and for the legacy mode
// "gmLegacyRewardedCount", "gmLegacyInterstitialCount", "gmLegacyBannerCount".
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tov_log.h"
#include "gm/ad_format.h"
#include "gm/impression_data.h"
#include "gm/stopwatch.h"
#include "platform/core/event.h"
#include "platform/net/form.h"
#include "platform/net/http_call.h"
#include "platform/routine/routine.h"

namespace TovanGM {

class TovGmSessionReporting {
 public:
  static constexpr float _retryInterval = 10;             // seconds of real time
  static constexpr float _sendSessionDataInterval = 30;   // seconds of scaled time
  static constexpr double kRequestTimeoutSeconds = 10;
  static constexpr const char* kRetrySessionDataKey = "RetrySessionData";
  static constexpr const char* kRetrySessionSuccessKey = "RetrySessionSuccess";

  static constexpr const char* kRawImpressionDataKey = "gmRawImpressionData";
  static constexpr const char* kSentSessionDataKey = "gmSentImpressionData";
  static constexpr const char* kUpdatedSessionDataKeysKey = "gmUpdatedSessionDataKeys";
  static constexpr const char* kDurationKey = "gmSessionDuration";
  static constexpr const char* kRewardedCountKey = "gmLegacyRewardedCount";
  static constexpr const char* kInterstitialCountKey = "gmLegacyInterstitialCount";
  static constexpr const char* kBannerCountKey = "gmLegacyBannerCount";

  // Subscribes to the tracking-authorization events; once the client is initialized it follows
  // pause and focus and, in the impression-based mode, sends what is pending and starts the
  // interval routine.
  TovGmSessionReporting();
  ~TovGmSessionReporting();
  TovGmSessionReporting(const TovGmSessionReporting&) = delete;
  TovGmSessionReporting& operator=(const TovGmSessionReporting&) = delete;

  // One impression from the ads wrapper; merged by network and format.
  void SaveAdWatched(const ImpressionData& impressionData);
  // One shown ad by format (banner, interstitial or rewarded video); others are refused.
  void SaveAdWatched(TovanAd::AdFormat adFormat);

  // Adds `duration` seconds (when updateDuration) and reports what is pending.
  void ReportSession(std::int32_t duration, bool updateDuration);
  // Stops the stopwatch and reports its seconds (shouldStop), or starts it again.
  void HandleTimerAndReportSession(bool shouldStop);

  // The interval routine; starting it stops a running one first.
  void StartSendSessionDataInInterval();
  void StopSendSessionDataInInterval();

  [[nodiscard]] bool IsSessionDataUpdateInProgress() const { return _isSessionDataUpdateInProgress; }
  [[nodiscard]] static bool IsSendSessionDataInIntervalRunning();
  [[nodiscard]] const Stopwatch& SessionStopwatch() const { return _stopwatch; }
  // The impressions in no entry yet, in the order their keys first came.
  [[nodiscard]] const std::vector<ImpressionData>& ImpressionDataCollection() const {
    return _impressionDataCollection;
  }
  [[nodiscard]] std::int32_t RewardedCountInCurrentSession() const { return _rewardedCountInCurrentSession; }
  [[nodiscard]] std::int32_t InterstitialCountInCurrentSession() const { return _interstitialCountInCurrentSession; }
  [[nodiscard]] std::int32_t BannerCountInCurrentSession() const { return _bannerCountInCurrentSession; }

  // The stored values ("{}" and empty when absent; never a negative duration).
  [[nodiscard]] static std::string RawImpressionData();
  [[nodiscard]] static std::string SentSessionDataText();
  [[nodiscard]] static std::string UpdatedSessionDataKeyString();
  [[nodiscard]] static std::int32_t Duration();

  // Keys of the keyed routines besides the two retry timers.
  static constexpr const char* kReportRoutineKey = "TovGmSessionReportingReportSession";
  static constexpr const char* kNotifyServerRoutineKey = "TovGmSessionReportingNotifyServer";
  static constexpr const char* kIntervalRoutineKey = "TovGmSessionReportingSendSessionDataInInterval";
  // Unix seconds of the newest entry key made; keys only go up, so none is made twice.
  static constexpr const char* kLastKeyTimeKey = "gmLastSessionDataKeyTime";
  // Where a stored text that cannot be read is kept, so nothing in it is overwritten.
  static constexpr const char* kDamagedSuffix = "Damaged";

 private:
  // Marks a report in progress from its start until its routine is gone, however it ends.
  class InProgress;

  void OnPauseStateChanged(bool paused) { HandleTimerAndReportSession(paused); }
  void OnFocusStateChanged(bool focused) { HandleTimerAndReportSession(!focused); }
  void OnNativeUiAuthorizationInitiated(bool atStart);
  // Whole seconds of the stopwatch (halves to even); it is left at zero, running only if it ran.
  std::int32_t TakeStopwatchSeconds();

  void LoadRawImpressions();
  void LoadLegacyCounts();
  // Merges the record into the collection and writes its JSON again.
  void MergeRecord(const ImpressionData& impressionData);
  // MergeRecord, then gives the container's new text.
  const std::string& Merge(const ImpressionData& impressionData);
  void ClearCollection();
  // The stored entries, read again only when the store holds another text than the last one
  // read or written here. An unreadable text is kept aside and counts as no entries.
  void LoadPending();
  void SetPending(std::vector<SentSessionData> entries);
  [[nodiscard]] std::string NewEntryKey(std::int64_t& keyTime) const;

  void LegacyReport();
  void NotifyServer();
  void ScheduleRetry(std::int32_t duration);
  // Builds the entry and what is pending; AwaitSessionData posts it once the entry is committed
  // and reads the answer.
  // `duration`: the stored seconds with those of this report, which the entry's write stores.
  void ReportSessionForNewMarketing(bool updateDuration, std::int32_t duration);
  engine::Routine AwaitSessionData(InProgress inProgress, std::uint64_t commit, engine::Form form,
                                   engine::HttpCallPtr call, std::vector<std::string> keys, std::int32_t duration);
  engine::Routine AwaitSession(InProgress inProgress, engine::HttpCallPtr call, std::int32_t duration,
                               std::int32_t rewarded, std::int32_t interstitial, std::int32_t banner);
  engine::Routine NotifyServerRoutine();
  engine::Routine SendSessionDataInInterval();

  std::vector<ImpressionData> _impressionDataCollection;
  std::vector<std::string> _impressionJson;              // each record's JSON, kept to store cheaply
  std::string _rawText = kEmptyJson;                     // the collection's stored text

  std::vector<SentSessionData> _pending;
  std::vector<std::string> _pendingJson;  // each entry's JSON
  std::string _pendingText = kEmptyJson;  // the stored text they were read from or written as
  bool _pendingLoaded = false;

  std::int32_t _rewardedCountInCurrentSession = 0;
  std::int32_t _interstitialCountInCurrentSession = 0;
  std::int32_t _bannerCountInCurrentSession = 0;
  Stopwatch _stopwatch;
  bool _isSessionDataUpdateInProgress = false;
  std::uint64_t _keysCommit = 0;  // the store's ticket of the keys to acknowledge
  TovanLog::TovLog _log{"TovGmSessionReporting", TovanLog::DebugLevels::Debug};
  std::vector<engine::ScopedSubscription> _subscriptions;
  // Delayed actions and routines hold this weakly, so none touches a reporter that is gone.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace TovanGM
