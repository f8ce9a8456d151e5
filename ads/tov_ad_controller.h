#pragma once
// TovAdController: the game's one entry point to ads. It switches the wrapper (TovAd, on the same
// persistent scene object) on and for which formats, holds interstitials back for a cooldown
// (longer in the app's very first session; both remotely tunable), lets the game suspend the
// forced ads (banner and interstitial) for some minutes, kept across restarts, counts watched
// interstitials, and raises the wrapper's events again as static events, so UI and reporters
// subscribe without holding the instance. The rewarded video is never switched off here.
//
// Stored: "gmAdIsFirstTime" (0 once the first session started), "gmIsAdsActive" (1: forced ads
// allowed; absent reads 1), "gmShownInterstitialCount", "gmAdsDisabledUntil" (the end of the
// ad-free period, "MM/dd/yyyy HH:mm:ss" UTC). All dates are the device clock's UTC.
// Main thread only.

#include <memory>
#include <string>

#include "ads/ad_types.h"
#include "ads/tov_ad.h"
#include "foundation/singleton_behaviour.h"
#include "foundation/tov_log.h"
#include "gm/remote_variable.h"
#include "platform/core/date_time.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

namespace TovanAd {

class TovAdController : public TovanUtils::SingletonBehaviour<TovAdController> {
 public:
  static inline engine::Event<> InterstitialCantBeWatched;
  static inline engine::Event<AdFormat, AdNetworkResult> AdRequestResult;
  static inline engine::Event<AdFormat> AdStarted;
  static inline engine::Event<AdFormat, AdUserResult> AdFinished;
  static inline engine::Event<const std::string&, AdUserResult> RewardedVideoFinished;  // reason, result
  static inline engine::Event<bool> BannerVisibilityStateChanged;
  static inline engine::Event<bool> RewardedVideoWatchableStateChanged;
  static inline engine::Event<> InterstitialStartAttempted;
  static inline engine::Event<> StartedToWaitForRewardedVideo;
  static inline engine::Event<> StoppedToWaitForRewardedVideo;
  static inline engine::Event<> DisableForcedAdTimerFinished;

  // One of the StartInterstitialResult texts; empty before the first start.
  [[nodiscard]] const std::string& LastStartInterstitialResult() const { return _lastStartInterstitialResult; }
  // The end of the ad-free period; the minimum date when there was none.
  [[nodiscard]] engine::DateTime AdsDisabledUntilDate() const { return _adsDisabledUntilDate; }
  // UTC time of the last watched interstitial.
  engine::DateTime InterstitialLastShownAt;
  // The cooldown in force, in seconds (informational).
  int CurrentInterstitialCooldown = -1;

  [[nodiscard]] bool IsBannerReady();
  [[nodiscard]] bool IsInterstitialReady();
  [[nodiscard]] bool IsRewardedVideoReady();
  [[nodiscard]] bool IsBannerCaching();
  [[nodiscard]] bool IsInterstitialCaching();
  [[nodiscard]] bool IsRewardedVideoCaching();
  [[nodiscard]] bool IsBannerVisible();
  [[nodiscard]] bool IsRewardedVideoWatchable();
  // "gmIsAdsActive" allows them and no ad-free period is running.
  [[nodiscard]] bool IsForcedAdsActive() const;
  [[nodiscard]] int ShownInterstitialCount() const;
  void SetShownInterstitialCount(int value);
  [[nodiscard]] bool IsInterstitialInCooldown() const;
  // Seconds until interstitials are allowed; negative once they are.
  [[nodiscard]] double RemainingInterstitialCooldown() const;

  virtual void InitializeAds();
  virtual void StartBanner();
  // "OnCooldown", "AdStarted" or "AdFailed". The game calls it after every level.
  virtual std::string StartInterstitial();
  // The result arrives as events.
  virtual void StartRewarded(const std::string& reason = "");
  void ToggleBannerVisibility(bool toggle);
  // Starts or extends an ad-free period of banner and interstitial.
  void DisableForcedAdsFor(int minutes);
  void DisableAllAds();
  void ToggleAds(bool shouldRemoveBanner, bool shouldRemoveInterstitial, bool shouldRemoveRewarded);

  // Drops the subscribers of the static events, as at process start (tests).
  static void ResetForTesting();

 protected:
  void OnAwake() override;
  void Start() override;
  void OnDestroy() override;

  // The wrapper on this scene object; looked up when not yet found.
  [[nodiscard]] TovanAd::TovAd* TovAd();
  void SetLastStartInterstitialResult(std::string result) { _lastStartInterstitialResult = std::move(result); }
  [[nodiscard]] engine::DateTime NextInterstitalDate() const { return _nextInterstitalDate; }

  std::unique_ptr<TovanGM::RemoteInt> InterstitialCooldown;
  std::unique_ptr<TovanGM::RemoteInt> InterstitialCooldownForFirstSession;

 private:
  void SetIsForcedAdsActive(bool value);
  void OnAdFinished(AdFormat format, AdUserResult result);
  // A remote value that arrived after start-up moves the cooldown by its difference.
  void OnCooldownUpdated(TovanGM::RemoteInt& variable, engine::ScopedSubscription& subscription);
  void StartEnableTimer();
  void OnEnableTimer(engine::DateTime periodEnd);

  std::string _lastStartInterstitialResult;
  engine::DateTime _adsDisabledUntilDate;
  engine::Ref<TovanAd::TovAd> _tovAd;
  engine::DateTime _nextInterstitalDate;
  bool _isSetUp = false;  // OnAwake ran: this is the single instance, not a duplicate
  bool _isFirstSession = false;
  int _initialInterstitialCooldown = 0;
  bool _interstitialWatched = false;  // the regular cooldown is in force
  std::string _isFirstSessionKey = "gmAdIsFirstTime";
  std::string _isAdsActiveKey = "gmIsAdsActive";
  std::string _shownInterstitialCountKey = "gmShownInterstitialCount";
  std::string _adsDisabledUntilDateKey = "gmAdsDisabledUntil";
  TovanLog::TovLog Log{"TovAdController", TovanLog::DebugLevels::Debug};

  engine::ScopedSubscription _cooldownUpdated;
  engine::ScopedSubscription _firstSessionCooldownUpdated;
  engine::ScopedSubscription _onAdRequestResult;
  engine::ScopedSubscription _onAdStarted;
  engine::ScopedSubscription _onAdFinished;
  engine::ScopedSubscription _onRewardedVideoFinished;
  engine::ScopedSubscription _onBannerVisibilityStateChanged;
  engine::ScopedSubscription _onRewardedVideoWatchableStateChanged;
  engine::ScopedSubscription _onInterstitialStartAttempted;
  engine::ScopedSubscription _onStartedToWaitForRewardedVideo;
  engine::ScopedSubscription _onStoppedToWaitForRewardedVideo;
};

}  // namespace TovanAd
