#pragma once
// TovAd: drives the ad mediation SDK for banners, interstitials and rewarded videos. It picks the
// app's ad unit ids (bundle id, platform, environment) from its editor settings, initializes the
// SDK once a connection exists, keeps a cache state per ad unit (caching, ready), requests ads
// through a paced queue (one request a second of real time, only while connected) and requests
// again after every show, failure and expiry. The SDK's callbacks become the typed events below;
// every impression goes on to the back-end client's session reporting.
//
// It lives with TovAdController on one persistent scene object; the controller is its only
// caller. All delays are real time, so a paused game still caches, waits and times out.
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "ads/ad_unit_settings.h"
#include "foundation/singleton_behaviour.h"
#include "foundation/tov_log.h"
#include "platform/core/event.h"
#include "platform/resources/template_registry.h"
#include "platform/routine/routine.h"
#include "platform/sdk/mediation/mediation_sdk.h"

namespace TovanAd {

class TovAd : public TovanUtils::SingletonBehaviour<TovAd> {
 public:
  // Seconds of real time a rewarded show may go without the SDK's shown callback, and then
  // without its closed (or failed-to-play) callback, before the request ends as an error: an
  // SDK that never answers must not leave the game waiting for a result.
  static constexpr float kRewardedShowStartTimeout = 10;
  static constexpr float kRewardedShowEndTimeout = 300;
  static constexpr const char* kMopubSdkVersion = "5.16.4";

  // Instance events.
  engine::Event<AdFormat, AdNetworkResult> AdRequestResult;
  engine::Event<AdFormat> AdStarted;
  engine::Event<AdFormat, AdUserResult> AdFinished;
  engine::Event<const std::string&, AdUserResult> RewardedVideoFinished;  // reason, result
  engine::Event<bool> BannerVisibilityStateChanged;
  engine::Event<bool> RewardedVideoWatchableStateChanged;
  engine::Event<> InterstitialStartAttempted;
  engine::Event<> StartedToWaitForRewardedVideo;
  engine::Event<> StoppedToWaitForRewardedVideo;
  // An impression with a JSON text: the ad unit id and the SDK's data.
  static inline engine::Event<const std::string&, const mediation::ImpressionData&> ImpressionTracked;

  // Editor settings: the ad unit ids of every app.
  AdUnitKeys _adUnitKeys;

  bool IsBannerVisible = false;

  [[nodiscard]] bool IsBannerReady() const { return IsReady(_bannerAdUnit); }
  [[nodiscard]] bool IsInterstitialReady() const { return IsReady(_interstitialAdUnit); }
  [[nodiscard]] bool IsRewardedVideoReady() const { return IsReady(_rewardedVideoAdUnit); }
  [[nodiscard]] bool IsBannerCaching() const { return IsCaching(_bannerAdUnit); }
  [[nodiscard]] bool IsInterstitialCaching() const { return IsCaching(_interstitialAdUnit); }
  [[nodiscard]] bool IsRewardedVideoCaching() const { return IsCaching(_rewardedVideoAdUnit); }
  // Connected, and the rewarded video is ready or caching.
  [[nodiscard]] bool IsRewardedVideoWatchable() const;

  // Sets the three enabled flags; once connected: initialize, load the active formats, cache them.
  void ToggleAds(bool enableBanner, bool enableInterstitial, bool enableRewardedVideo);
  // A true argument disables its format (false enables it); a removed banner is hidden.
  void RemoveAds(bool banner, bool interstitial, bool rewardedVideo);
  void DisableAllAds();
  void StartBannerAd();
  void ToggleBannerVisibility(bool show);
  // True when a show was scheduled.
  bool StartInterstitialAd();
  void StartRewardedVideo(const std::string& reason = "");
  void CacheBanner();
  void CacheRewardedVideo(float requestAfter = 0);

  // The ids chosen for this app; empty before the keys are chosen.
  [[nodiscard]] const std::string& BannerAdUnit() const { return _bannerAdUnit; }
  [[nodiscard]] const std::string& InterstitialAdUnit() const { return _interstitialAdUnit; }
  [[nodiscard]] const std::string& RewardedVideoAdUnit() const { return _rewardedVideoAdUnit; }
  [[nodiscard]] bool IsInitialized() const { return _isInitialized; }
  [[nodiscard]] bool IsWaitingForRewardedVideo() const { return _isWaitingForRewardedVideo; }
  [[nodiscard]] int BannerFailCount() const { return _bannerFailCount; }
  [[nodiscard]] std::size_t CacheQueueLength() const { return _cacheQueue.size(); }

  static void DescribeTemplate(engine::ComponentFields<TovAd>& f) { f.Field("_adUnitKeys", &TovAd::_adUnitKeys); }

  // Drops the subscribers of the static event, as at process start (tests).
  static void ResetForTesting();

 protected:
  void OnAwake() override;
  void OnDestroy() override;

 private:
  enum class RewardedShowState { None, Requested, Shown, Abandoned };

  void Initialize();
  void OnSdkInitializedEvent(const std::string& adUnitId);
  void DoAfterInitialized(std::function<void()> action);
  void PopulateKeys();
  void LoadActiveAds();
  void CacheActiveAds();
  engine::Routine CacheAdsCoroutine();
  [[nodiscard]] std::string GenerateKeyword() const;
  void CacheInterstitial();

  [[nodiscard]] bool IsBannerActive() const { return _isBannerEnabled && !_bannerAdUnit.empty(); }
  [[nodiscard]] bool IsInterstitialActive() const { return _isInterstitialEnabled && !_interstitialAdUnit.empty(); }
  [[nodiscard]] bool IsRewardedVideoActive() const { return _isRewardedVideoEnabled && !_rewardedVideoAdUnit.empty(); }
  [[nodiscard]] bool IsReady(const std::string& adUnit) const;
  [[nodiscard]] bool IsCaching(const std::string& adUnit) const;
  void MarkAdUnitAsCaching(const std::string& adUnit);
  void RemoveAdUnitFromCache(const std::string& adUnit);
  void MarkAdUnitAsReady(const std::string& adUnit);
  void UseAdUnit(const std::string& adUnit);
  // Runs the action later unless this component is gone by then.
  void DoAfterRealtime(float seconds, std::function<void(TovAd&)> action);
  void Enqueue(std::function<void(TovAd&)> action);

  void StartBannerAdBody();
  void ShowBanner();
  void HideBanner();
  void SetBannerVisible(bool visible);
  void OnBannerLoaded(const std::string& adUnitId, float height);
  void OnBannerFailed(const std::string& adUnitId, const std::string& error);

  void OnInterstitialLoaded(const std::string& adUnitId);
  void OnInterstitialFailed(const std::string& adUnitId, const std::string& error);
  void OnInterstitialShown(const std::string& adUnitId);
  void OnInterstitialDismissed(const std::string& adUnitId);
  void OnInterstitialExpired(const std::string& adUnitId);

  void WaitForRewardedVideo();
  void OnAdRequestResult(AdFormat format, AdNetworkResult result);
  void OnRewardedVideoWaitTimeout();
  void OnVideoDismissOnFail(const std::string& error);
  // The SDK show, the unit used, and the guard that ends a show the SDK never answers.
  void ShowRewardedVideo();
  void OnRewardedShowTimeout(std::uint64_t show, RewardedShowState expected);
  // False (with a warning) for a callback of a show that already ended by its time-out.
  bool AcceptRewardedShowCallback(const char* callback);
  void OnRewardedVideoLoaded(const std::string& adUnitId);
  void OnRewardedVideoFailed(const std::string& adUnitId, const std::string& error);
  void OnRewardedVideoShown(const std::string& adUnitId);
  void OnVideoReceivedReward(const std::string& adUnitId, const std::string& label, float amount);
  void OnRewardedVideoClicked(const std::string& adUnitId);
  void OnRewardedVideoExpired(const std::string& adUnitId);
  void OnRewardedVideoClosed(const std::string& adUnitId);
  void OnRewardedVideoFailedToPlay(const std::string& adUnitId, const std::string& error);

  void OnImpressionTrackedEvent(const std::string& adUnitId, const mediation::ImpressionData& impressionData);
  void ReportAdWatched(AdFormat format);

  bool _isInitialized = false;
  mediation::BannerPosition _bannerAdPosition = mediation::BannerPosition::BottomCenter;
  AdEnvironment _adEnvironment = AdEnvironment::Production;
  bool _hasAdUnit = false;  // an AdUnit was chosen
  AdUnit _adUnit;
  std::string _bannerAdUnit;
  std::string _interstitialAdUnit;
  std::string _rewardedVideoAdUnit;
  bool _isBannerEnabled = false;
  bool _isInterstitialEnabled = false;
  bool _isRewardedVideoEnabled = false;
  bool _isWaitingForRewardedVideo = false;
  bool _videoWatchedState = false;
  std::string _rewardedVideoReason;
  int _bannerFailCount = 0;
  int _rewardedVideoWaitTimeout = 5;  // seconds
  std::vector<std::string> _readyAdUnits;
  std::vector<std::string> _cachingAdUnits;
  bool _bannerInitialized = false;
  bool _rewardedInitialized = false;
  bool _interstitialInitialized = false;
  bool _showBannerOnLoad = false;
  TovanLog::TovLog Log{"TovAd", TovanLog::DebugLevels::Debug};
  std::deque<std::function<void(TovAd&)>> _cacheQueue;
  // The cache loop was started; it runs under its routine's default key, so it is stopped by a
  // routine of the same procedure.
  bool _cacheCoroutine = false;

  // Raised once the SDK reported its initialization; its subscribers are one-shot waiters.
  engine::Event<> _initializedEvent;
  engine::Subscription _rewardedResultListener;
  // The current rewarded show: a number per show, so a time-out only ends its own show.
  std::uint64_t _rewardedShow = 0;
  RewardedShowState _rewardedShowState = RewardedShowState::None;

  engine::ScopedSubscription _sdkInitializedSubscription;
  engine::ScopedSubscription _impressionSubscription;
  engine::ScopedSubscription _connectionSubscription;
  std::vector<engine::ScopedSubscription> _bannerSubscriptions;
  std::vector<engine::ScopedSubscription> _interstitialSubscriptions;
  std::vector<engine::ScopedSubscription> _rewardedSubscriptions;
};

}  // namespace TovanAd
