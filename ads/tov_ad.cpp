/*
 * Runs banner, interstitial and rewarded ads on top of the mediation SDK. ToggleAds starts the
 * chain: the SDK is initialized with the app's ad unit ids, callbacks are connected per format,
 * and the first loads are queued. One routine takes a queued load about once a second. The SDK's
 * answers move ad unit ids between the caching and ready lists, which decide whether a load or a
 * show may go ahead, and failed, expired or closed ads queue the next load. Rewarded shows also
 * carry a number and a state, so that a late callback does not report a show that has already
 * timed out.
 */
#include "ads/tov_ad.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "ads/mediated_network_configuration.h"
#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "gm/impression_data.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_reporting.h"
#include "gm/value_text.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"
#include "platform/device/application.h"

namespace TovanAd {
namespace {

using mediation::MediationSdk;
using TovanCoroutine::CoroutineController;
using TovanUtils::InternetConnectionController;

const char* BoolText(bool value) { return value ? "True" : "False"; }

// The SDK says "no fill" only in its error text.
AdNetworkResult LoadFailureResult(const std::string& error) {
  // The match is case-sensitive and may sit anywhere in the text: "Error: No ads found" gives
  // NoFill, while "Timeout" or an empty error gives Fail.
  return error.find("No ads found") != std::string::npos ? AdNetworkResult::NoFill : AdNetworkResult::Fail;
}

bool IsNullOrWhiteSpace(const std::string& text) {
  // all_of is true for an empty range, so empty text counts as blank. The character is taken as
  // unsigned because isspace is undefined for negative values, which UTF-8 bytes can be where char
  // is signed.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void Remove(std::vector<std::string>& list, const std::string& value) {
  // std::remove only shifts the kept entries forward; erase then cuts the tail. A value that is
  // not in the list changes nothing, so callers need not check first.
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// OnDestroy leaves the listeners of ImpressionTracked alone, so they are cleared here between
// tests.
void TovAd::ResetForTesting() { ImpressionTracked.Clear(); }

void TovAd::OnAwake() {
  // The object has to survive scene changes, since loads, timers and SDK callbacks run across
  // them.
  if (engine::World* world = engine::World::Current()) world->DontDestroyOnLoad(gameObject());
  InternetConnectionController::Initialize();
}

void TovAd::OnDestroy() {
  if (_cacheCoroutine) CoroutineController::StopCoroutine(CacheAdsCoroutine());
  _cacheQueue.clear();
  // This listener captures a bare this, as the SDK callbacks below do, so it has to be removed
  // here. Delayed steps need no such care: they hold a Ref and do nothing once the component is
  // gone.
  AdRequestResult.Unsubscribe(_rewardedResultListener);
  // Every callback goes, whichever formats are enabled now: none may reach a component that is gone.
  _sdkInitializedSubscription.Reset();
  _impressionSubscription.Reset();
  _connectionSubscription.Reset();
  _bannerSubscriptions.clear();
  _interstitialSubscriptions.clear();
  _rewardedSubscriptions.clear();
}

// ---- cache state --------------------------------------------------------------------------------

bool TovAd::IsReady(const std::string& adUnit) const { return !adUnit.empty() && Contains(_readyAdUnits, adUnit); }

// The empty check matters for formats the app does not use: their id is "", and without it they
// could match an entry in the list. IsReady has the same guard.
bool TovAd::IsCaching(const std::string& adUnit) const { return !adUnit.empty() && Contains(_cachingAdUnits, adUnit); }

// A video still loading counts as watchable, because StartRewardedVideo can wait for it. Without a
// connection the answer is false even when a video is ready.
bool TovAd::IsRewardedVideoWatchable() const {
  return InternetConnectionController::HasConnection() && (IsRewardedVideoReady() || IsRewardedVideoCaching());
}

// Set just before a request is made. While the mark stands, the Cache methods refuse a second
// request for the same ad unit.
void TovAd::MarkAdUnitAsCaching(const std::string& adUnit) {
  if (!Contains(_cachingAdUnits, adUnit)) _cachingAdUnits.push_back(adUnit);
  Log.Debug("Ad Unit " + adUnit + " marked as caching.", "MarkAdUnitAsCaching");
}

// Takes away only the caching mark, whether the load succeeded or failed; the ready list is not
// touched. A mark left behind would make each later load be refused as already caching.
void TovAd::RemoveAdUnitFromCache(const std::string& adUnit) {
  Remove(_cachingAdUnits, adUnit);
  Log.Debug("Ad Unit " + adUnit + " removed from cache.", "RemoveAdUnitFromCache");
}

void TovAd::MarkAdUnitAsReady(const std::string& adUnit) {
  // A refreshed banner loads again while it is still ready. The check keeps the id in the list
  // once.
  if (!Contains(_readyAdUnits, adUnit)) _readyAdUnits.push_back(adUnit);
  Log.Debug("Ad Unit " + adUnit + " marked as ready.", "MarkAdUnitAsReady");
}

// Takes the ready mark away when an ad is shown, expires or fails, which allows the next load to
// be requested.
void TovAd::UseAdUnit(const std::string& adUnit) {
  Remove(_readyAdUnits, adUnit);
  Log.Debug("Ad Unit " + adUnit + " used.", "UseAdUnit");
}

// The delay may outlast the component, so the step holds a Ref and is dropped if the component is
// gone. Actions get the component as a parameter and should use that instead of capturing this.
void TovAd::DoAfterRealtime(float seconds, std::function<void(TovAd&)> action) {
  engine::Ref<TovAd> self(this);
  CoroutineController::DoAfterGivenTime(seconds, [self, action = std::move(action)] {
    if (TovAd* ad = self.Get()) action(*ad);
  });
}

// Actions run later from CacheAdsCoroutine, oldest first, not during this call. That keeps a load
// from being requested inside the SDK callback that asked for it.
void TovAd::Enqueue(std::function<void(TovAd&)> action) { _cacheQueue.push_back(std::move(action)); }

// ---- start-up -----------------------------------------------------------------------------------

void TovAd::ToggleAds(bool enableBanner, bool enableInterstitial, bool enableRewardedVideo) {
  // The flags are stored at once, but the rest may wait for a connection and then reads the flags
  // as they stand at that moment. The three steps keep their order: Initialize reads the ad unit
  // ids that loading and caching need.
  _isBannerEnabled = enableBanner;
  _isInterstitialEnabled = enableInterstitial;
  _isRewardedVideoEnabled = enableRewardedVideo;
  engine::Ref<TovAd> self(this);
  InternetConnectionController::DoAfterConnectionAvailable([self] {
    TovAd* ad = self.Get();
    if (ad == nullptr) return;
    ad->Initialize();
    ad->LoadActiveAds();
    ad->CacheActiveAds();
  });
}

void TovAd::Initialize() {
  // A repeated ToggleAds stops here once the SDK is up, but still goes on to LoadActiveAds and
  // CacheActiveAds, so a format enabled later gets connected then.
  if (MediationSdk::IsSdkInitialized()) {
    Log.Debug("MoPub SDK is ALREADY initialized. Skipping...", "Initialize");
    return;
  }
  PopulateKeys();
  if (!_hasAdUnit) return;
  // The SDK is started with one id, the first that is not empty in the order banner, interstitial,
  // rewarded. With "", "i" and "r" it is "i". If all three are empty there is nothing to start
  // with.
  std::string adUnitId = _bannerAdUnit;
  if (adUnitId.empty()) adUnitId = _interstitialAdUnit;
  if (adUnitId.empty()) adUnitId = _rewardedVideoAdUnit;
  if (adUnitId.empty()) {
    Log.Error("AdUnitId is EMPTY. Please enter valid keys on TovanAd!", "Initialize");
    return;
  }

  // A second start before the SDK answered replaces these subscriptions rather than doubling
  // them: one impression must be counted once.
  _sdkInitializedSubscription =
      MediationSdk::SdkInitialized.Connect([this](const std::string& id) { OnSdkInitializedEvent(id); });

  mediation::SdkConfiguration configuration;
  configuration.adUnitId = adUnitId;
  for (const MediatedNetworkConfiguration* network : gameObject().GetComponents<MediatedNetworkConfiguration>())
    if (network->isActiveAndEnabled()) configuration.mediatedNetworks.push_back(network->NetworkConfiguration());
  configuration.allowLegitimateInterest = true;
  configuration.logLevel = mediation::LogLevel::None;
  // SdkInitialized is connected before this call, so an answer that comes during the call itself
  // still reaches OnSdkInitializedEvent.
  MediationSdk::InitializeSdk(configuration);
  MediationSdk::EnableLocationSupport(true);

  _impressionSubscription = MediationSdk::ImpressionTracked.Connect(
      [this](const std::string& id, const mediation::ImpressionData& data) { OnImpressionTrackedEvent(id, data); });
  // Whether a rewarded video is watchable depends on the connection as well as on the ad, so a
  // connection change has to be passed on to listeners too.
  _connectionSubscription = InternetConnectionController::StatusChanged.Connect(
      [this](bool) { RewardedVideoWatchableStateChanged.Invoke(IsRewardedVideoWatchable()); });
}

void TovAd::OnSdkInitializedEvent(const std::string& adUnitId) {
  Log.Info("MoPub SDK has been initialized with " + adUnitId + " id.");
  _sdkInitializedSubscription.Reset();
  // Set before the event goes out: a listener that calls DoAfterInitialized again then runs its
  // action at once instead of subscribing to an event that has already fired.
  _isInitialized = true;
  _initializedEvent.Invoke();
}

// Runs the action now if the SDK has answered, otherwise once when it does. The action is kept as
// given, so a caller that needs the component must guard its lifetime, as StartBannerAd does with
// a Ref.
void TovAd::DoAfterInitialized(std::function<void()> action) {
  if (_isInitialized) {
    action();
    return;
  }
  _initializedEvent.SubscribeOnce(std::move(action));
}

// Looks up the ids by bundle id, platform and environment, and changes nothing unless all three
// are found. With the template shown in the settings header, com.tovan.runner on Android in
// Production gets "b", "i" and "r"; on iOS its list is empty, so the lookup ends with an error.
void TovAd::PopulateKeys() {
  const std::string& bundleId = engine::Application::identifier();
  const PlatformSettings* settings = _adUnitKeys.Find(bundleId);
  if (settings == nullptr) {
    Log.Error("Bundle id does NOT exist in Ad Settings! Skip Initialization...", "PopulateKeys");
    return;
  }
  // Anything that is not Android takes the IOS settings, including other platforms the game may
  // run on.
  const bool android = engine::Application::platform() == engine::RuntimePlatform::Android;
  const Platforms& platforms = android ? settings->Android : settings->IOS;
  const AdUnit* adUnit = platforms.Find(_adEnvironment);
  if (adUnit == nullptr) {
    Log.Error(ToString(_adEnvironment) + " environment does NOT exist in " + (android ? "Android" : "IOS") + " for " +
              bundleId + " bundle! Check TovanAd settings.");
    return;
  }
  _adUnit = *adUnit;
  _hasAdUnit = true;
  _bannerAdUnit = _adUnit.BannerKey;
  _interstitialAdUnit = _adUnit.InterstitialKey;
  _rewardedVideoAdUnit = _adUnit.RewardedKey;
}

// The initialized flags let each format's block run once per component. Without them a second
// ToggleAds would connect the callbacks again, and one load would be handled twice. In each block
// the callbacks are connected before the plugin call, so no early answer is missed.
void TovAd::LoadActiveAds() {
  if (!_bannerInitialized && IsBannerActive()) {
    _bannerInitialized = true;
    _bannerSubscriptions.push_back(MediationSdk::BannerLoaded.Connect(
        [this](const std::string& id, float height) { OnBannerLoaded(id, height); }));
    _bannerSubscriptions.push_back(MediationSdk::BannerFailed.Connect(
        [this](const std::string& id, const std::string& error) { OnBannerFailed(id, error); }));
    MediationSdk::LoadBannerPlugins({_bannerAdUnit});
  }
  if (!_interstitialInitialized && IsInterstitialActive()) {
    _interstitialInitialized = true;
    _interstitialSubscriptions.push_back(
        MediationSdk::InterstitialLoaded.Connect([this](const std::string& id) { OnInterstitialLoaded(id); }));
    _interstitialSubscriptions.push_back(MediationSdk::InterstitialFailed.Connect(
        [this](const std::string& id, const std::string& error) { OnInterstitialFailed(id, error); }));
    _interstitialSubscriptions.push_back(
        MediationSdk::InterstitialDismissed.Connect([this](const std::string& id) { OnInterstitialDismissed(id); }));
    _interstitialSubscriptions.push_back(
        MediationSdk::InterstitialExpired.Connect([this](const std::string& id) { OnInterstitialExpired(id); }));
    _interstitialSubscriptions.push_back(
        MediationSdk::InterstitialShown.Connect([this](const std::string& id) { OnInterstitialShown(id); }));
    MediationSdk::LoadInterstitialPlugins({_interstitialAdUnit});
  }
  if (!_rewardedInitialized && IsRewardedVideoActive()) {
    _rewardedInitialized = true;
    _rewardedSubscriptions.push_back(
        MediationSdk::RewardedVideoLoaded.Connect([this](const std::string& id) { OnRewardedVideoLoaded(id); }));
    _rewardedSubscriptions.push_back(MediationSdk::RewardedVideoFailed.Connect(
        [this](const std::string& id, const std::string& error) { OnRewardedVideoFailed(id, error); }));
    _rewardedSubscriptions.push_back(MediationSdk::RewardedVideoFailedToPlay.Connect(
        [this](const std::string& id, const std::string& error) { OnRewardedVideoFailedToPlay(id, error); }));
    _rewardedSubscriptions.push_back(
        MediationSdk::RewardedVideoClosed.Connect([this](const std::string& id) { OnRewardedVideoClosed(id); }));
    _rewardedSubscriptions.push_back(
        MediationSdk::RewardedVideoShown.Connect([this](const std::string& id) { OnRewardedVideoShown(id); }));
    _rewardedSubscriptions.push_back(
        MediationSdk::RewardedVideoExpired.Connect([this](const std::string& id) { OnRewardedVideoExpired(id); }));
    _rewardedSubscriptions.push_back(
        MediationSdk::RewardedVideoClicked.Connect([this](const std::string& id) { OnRewardedVideoClicked(id); }));
    _rewardedSubscriptions.push_back(MediationSdk::RewardedVideoReceivedReward.Connect(
        [this](const std::string& id, const std::string& label, float amount) {
          OnVideoReceivedReward(id, label, amount);
        }));
    MediationSdk::LoadRewardedVideoPlugins({_rewardedVideoAdUnit});
  }
}

// ---- the cache queue ----------------------------------------------------------------------------

void TovAd::CacheActiveAds() {
  // The order here is the load order: with all three active, the interstitial is requested first,
  // the rewarded video about a second later and the banner a second after that. If a second call
  // queues a load that is already running or done, the Cache method refuses it and only logs.
  if (IsInterstitialActive()) Enqueue([](TovAd& ad) { ad.CacheInterstitial(); });
  if (IsRewardedVideoActive()) Enqueue([](TovAd& ad) { ad.CacheRewardedVideo(0); });
  if (IsBannerActive()) Enqueue([](TovAd& ad) { ad.CacheBanner(); });
  CoroutineController::StartCoroutine(CacheAdsCoroutine(), /*overrideIfExists=*/true);
  _cacheCoroutine = true;
}

engine::Routine TovAd::CacheAdsCoroutine() {
  // The loop runs on the routine worker, which outlives this component.
  const engine::Ref<TovAd> self(this);
  co_yield engine::WaitForNextFrame{};
  for (;;) {
    // The pointer is fetched again after each wait, because the component may have been destroyed
    // meanwhile; in that case the routine ends itself.
    TovAd* ad = self.Get();
    if (ad == nullptr) co_return;
    // Without a connection the work stays in the queue and is looked at again a second later, so
    // nothing is lost while offline.
    if (!ad->_cacheQueue.empty() && InternetConnectionController::HasConnection()) {
      // The action is moved out and removed before it runs, because it may change the queue
      // itself. Popping afterwards could remove the wrong entry, or pop from a queue the action
      // had emptied.
      std::function<void(TovAd&)> action = std::move(ad->_cacheQueue.front());
      ad->_cacheQueue.pop_front();
      action(*ad);
    }
    co_yield engine::WaitForSecondsRealtime(1);
  }
}

// Passes the player's test group to the ad request. Id 12 with group 3 gives
// "AbTestId:12,AbTestGroup:3"; without a config, or with an id of 0 or less, the keyword is empty.
std::string TovAd::GenerateKeyword() const {
  const TovanGM::TovGmConfig* config = TovanGM::TovGm::Config();
  if (config == nullptr || config->AbTestId <= 0) return "";
  return "AbTestId:" + std::to_string(config->AbTestId) + ",AbTestGroup:" + std::to_string(config->AbTestGroup);
}

// ---- banner -------------------------------------------------------------------------------------

void TovAd::CacheBanner() {
  if (!IsBannerActive()) {
    Log.Error("Banners are DISABLED", "CacheBanner");
    return;
  }
  if (IsBannerReady()) {
    Log.Error("Banner is ALREADY cached", "CacheBanner");
    return;
  }
  if (IsBannerCaching()) {
    Log.Error("Banner is ALREADY caching", "CacheBanner");
    return;
  }
  MarkAdUnitAsCaching(_bannerAdUnit);
  Log.Info("Caching Banner", "CacheBanner");
  MediationSdk::RequestBanner(_bannerAdUnit, _bannerAdPosition, mediation::MaxAdSize{320, 50}, "", "");
}

void TovAd::StartBannerAd() {
  if (_isInitialized) {
    StartBannerAdBody();
    return;
  }
  // The SDK may answer after this component is destroyed, so the postponed start goes through a
  // Ref.
  engine::Ref<TovAd> self(this);
  DoAfterInitialized([self] {
    if (TovAd* ad = self.Get()) ad->StartBannerAdBody();
  });
}

void TovAd::StartBannerAdBody() {
  if (!IsBannerActive()) {
    Log.Error("Banners are DISABLED", "StartBannerAd");
    return;
  }
  if (!IsBannerReady()) {
    Log.Error("Banner is NOT available yet!", "StartBannerAd");
    // The wish to show is only remembered here. OnBannerLoaded reads it and leaves the banner on
    // screen when the load arrives.
    _showBannerOnLoad = true;
  } else if (IsBannerCaching()) {
    Log.Debug("Set ShowBannerOnLoad", "StartBannerAd");
    _showBannerOnLoad = true;
  } else {
    Log.Debug("Show Banner", "StartBannerAd");
    // Each refresh of a shown banner arrives as a new load: the request to show it must outlast
    // the creative on screen now, or the first refresh would hide it.
    _showBannerOnLoad = true;
    ShowBanner();
  }
}

// Visibility, auto-refresh and the IsBannerVisible flag change together, so a hidden banner does
// not go on refreshing and listeners hear of each call.
void TovAd::SetBannerVisible(bool visible) {
  MediationSdk::ShowBanner(_bannerAdUnit, visible);
  MediationSdk::SetAutorefresh(_bannerAdUnit, visible);
  IsBannerVisible = visible;
  BannerVisibilityStateChanged.Invoke(visible);
}

void TovAd::ShowBanner() { SetBannerVisible(true); }

void TovAd::HideBanner() { SetBannerVisible(false); }

void TovAd::ToggleBannerVisibility(bool show) {
  Log.Debug(std::string("Toggle Banner: ") + BoolText(show), "ToggleBannerVisibility");
  // Only showing is refused for an inactive banner. Hiding must still work, because RemoveAds
  // clears the enabled flag first and then hides through this method.
  if (show && !IsBannerActive()) {
    Log.Warning("Banner is disabled", "ToggleBannerVisibility");
    return;
  }
  // Stored before the ready check, so a request made while no banner is ready still takes effect
  // at the next load. Hiding clears it, which also keeps the next refresh from bringing the banner
  // back.
  _showBannerOnLoad = show;
  if (IsBannerReady()) {
    if (!show) {
      Log.Debug("Hide Banner!", "ToggleBannerVisibility");
      HideBanner();
    } else if (IsBannerCaching()) {
      Log.Debug("Waiting for banner ready", "ToggleBannerVisibility");
    } else {
      Log.Debug("Show Banner", "ToggleBannerVisibility");
      ShowBanner();
    }
  }
  if (!IsBannerReady()) Log.Debug("Banner is NOT available yet!", "ToggleBannerVisibility");
}

void TovAd::OnBannerLoaded(const std::string& adUnitId, float /*height*/) {
  Log.Info("Banner has been loaded", "OnBannerLoaded");
  _bannerFailCount = 0;
  RemoveAdUnitFromCache(adUnitId);
  MarkAdUnitAsReady(adUnitId);
  if (_showBannerOnLoad) {
    // The SDK shows a banner when it loads; it is already on screen.
    IsBannerVisible = true;
  } else {
    Log.Info("Hide Banner", "OnBannerLoaded");
    // This relies on the ready mark set above: ToggleBannerVisibility reaches HideBanner only for
    // a ready banner.
    ToggleBannerVisibility(false);
  }
  ReportAdWatched(AdFormat::Banner);
  AdRequestResult.Invoke(AdFormat::Banner, AdNetworkResult::Fill);
}

void TovAd::OnBannerFailed(const std::string& adUnitId, const std::string& error) {
  Log.Error("Banner error: " + error, "OnBannerFailed");
  RemoveAdUnitFromCache(adUnitId);
  // A failed refresh can hit a banner that was ready. Its ready mark has to go, or the retry would
  // be refused as already cached.
  UseAdUnit(adUnitId);
  ++_bannerFailCount;
  // The wait grows by 5 seconds with each failure in a row: 10 after the first, 15 after the
  // second, 30 from the fifth on. A successful load sets the count back to 0.
  const int delay = std::clamp(5 * _bannerFailCount + 5, 5, 30);
  // The timer only puts the retry in the queue, so it still waits for its turn and for a
  // connection.
  DoAfterRealtime(static_cast<float>(delay), [](TovAd& ad) { ad.Enqueue([](TovAd& a) { a.CacheBanner(); }); });
  AdRequestResult.Invoke(AdFormat::Banner, LoadFailureResult(error));
}

// ---- interstitial -------------------------------------------------------------------------------

void TovAd::CacheInterstitial() {
  if (!IsInterstitialActive()) {
    Log.Error("Interstitials are DISABLED", "CacheInterstitial");
    return;
  }
  if (IsInterstitialReady()) {
    Log.Error("Interstitial is ALREADY cached!", "CacheInterstitial");
    return;
  }
  if (IsInterstitialCaching()) {
    Log.Error("Interstitial is ALREADY caching", "CacheInterstitial");
    return;
  }
  MarkAdUnitAsCaching(_interstitialAdUnit);
  Log.Info("Caching interstitial", "CacheInterstitial");
  const std::string keyword = GenerateKeyword();
  Log.Debug("Request Interstitial with keyword: " + keyword, "CacheInterstitial");
  // The keyword is built for each request, so a test group that arrives after start-up is used
  // from the next load on.
  MediationSdk::RequestInterstitialAd(_interstitialAdUnit, keyword, "");
}

// True means the show has been scheduled, not that the ad is on screen; AdStarted tells that
// later. False means the format is inactive or no interstitial is ready.
bool TovAd::StartInterstitialAd() {
  if (!IsInterstitialActive()) {
    Log.Error("Interstitials are DISABLED", "StartInterstitialAd");
    return false;
  }
  // An attempt is announced even when the ad is still loading and the call then returns false, so
  // listeners can count starts that came too early.
  if (IsInterstitialReady() || IsInterstitialCaching()) InterstitialStartAttempted.Invoke();
  if (!IsInterstitialReady()) {
    Log.Error("Interstitial is NOT available yet!", "StartInterstitialAd");
    return false;
  }
  engine::Ref<TovAd> self(this);
  CoroutineController::DoAfterFixedUpdate([self] {
    TovAd* ad = self.Get();
    if (ad == nullptr) return;
    // The ready mark goes before the show call, so that whatever the SDK calls back from it
    // already sees the ad as used.
    ad->UseAdUnit(ad->_interstitialAdUnit);
    MediationSdk::ShowInterstitialAd(ad->_interstitialAdUnit);
  });
  return true;
}

void TovAd::OnInterstitialLoaded(const std::string& adUnitId) {
  Log.Info("Interstitial has been loaded", "OnInterstitialLoaded");
  RemoveAdUnitFromCache(adUnitId);
  MarkAdUnitAsReady(adUnitId);
  AdRequestResult.Invoke(AdFormat::Interstitial, AdNetworkResult::Fill);
}

void TovAd::OnInterstitialFailed(const std::string& adUnitId, const std::string& error) {
  Log.Error("Interstitial error: " + error, "OnInterstitialFailed");
  // The caching mark must be gone before the queued retry runs, or CacheInterstitial would refuse
  // it. There is no growing delay here as for banners; the queue's one-second pace spaces the
  // retries.
  RemoveAdUnitFromCache(adUnitId);
  Enqueue([](TovAd& ad) { ad.CacheInterstitial(); });
  AdRequestResult.Invoke(AdFormat::Interstitial, LoadFailureResult(error));
}

void TovAd::OnInterstitialShown(const std::string& /*adUnitId*/) {
  Log.Info("Interstitial Shown", "OnInterstitialShown");
  ReportAdWatched(AdFormat::Interstitial);
  AdStarted.Invoke(AdFormat::Interstitial);
}

void TovAd::OnInterstitialDismissed(const std::string& /*adUnitId*/) {
  Log.Info("Interstitial Dismissed", "OnInterstitialDismissed");
  // The next interstitial is queued as soon as this one closes. The ready mark was already removed
  // when the show began, so the load is not refused.
  Enqueue([](TovAd& ad) { ad.CacheInterstitial(); });
  // An interstitial has no reward to earn, so closing it always counts as Watched.
  AdFinished.Invoke(AdFormat::Interstitial, AdUserResult::Watched);
}

void TovAd::OnInterstitialExpired(const std::string& adUnitId) {
  // An expired ad can no longer be shown. Dropping the ready mark first also lets the queued load
  // through.
  UseAdUnit(adUnitId);
  Enqueue([](TovAd& ad) { ad.CacheInterstitial(); });
  Log.Warning("Interstitial Expired", "OnInterstitialExpired");
}

// ---- rewarded video -----------------------------------------------------------------------------

void TovAd::CacheRewardedVideo(float requestAfter) {
  if (!IsRewardedVideoActive()) {
    Log.Error("Rewarded Videos are DISABLED", "CacheRewardedVideo");
    return;
  }
  if (IsRewardedVideoReady()) {
    Log.Error("Rewarded video is ALREADY cached!", "CacheRewardedVideo");
    return;
  }
  if (IsRewardedVideoCaching()) {
    Log.Error("Rewarded video is ALREADY caching", "CacheRewardedVideo");
    return;
  }
  // The mark is set before the delay, not when the request goes out. During the 5 seconds after a
  // failed load the video therefore already counts as caching and watchable, and a start in that
  // time waits for it.
  MarkAdUnitAsCaching(_rewardedVideoAdUnit);
  const bool watchable = IsRewardedVideoWatchable();
  Log.Info(std::string("Caching rewarded video. IsRewardedWatchable: ") + BoolText(watchable), "CacheRewardedVideo");
  RewardedVideoWatchableStateChanged.Invoke(watchable);
  const std::string keyword = GenerateKeyword();
  Log.Debug("Request rewarded with keyword: " + keyword);
  DoAfterRealtime(requestAfter, [keyword](TovAd& ad) {
    MediationSdk::RequestRewardedVideo(ad._rewardedVideoAdUnit, {}, keyword, "", 99999, 99999, "");
  });
}

// A ready video is shown at once, one still loading is waited for, and otherwise the player gets
// NotAvailable. An inactive format only logs and raises no event, so a caller should not wait for
// AdFinished in that case.
void TovAd::StartRewardedVideo(const std::string& reason) {
  if (!IsRewardedVideoActive()) {
    Log.Warning("Rewarded Video is disabled", "StartRewardedVideo");
    return;
  }
  if (IsRewardedVideoReady()) {
    _rewardedVideoReason = reason;
    ShowRewardedVideo();
    return;
  }
  if (IsRewardedVideoCaching()) {
    // The latest reason wins: a second start during a wait replaces the first, and
    // RewardedVideoFinished then carries the second one.
    _rewardedVideoReason = reason;
    if (_isWaitingForRewardedVideo) {
      // One wait at a time: a second would show the same video twice. The running wait's
      // result answers this start too.
      Log.Debug("Already waiting for rewarded video", "StartRewardedVideo");
    } else {
      WaitForRewardedVideo();
    }
  } else {
    RewardedVideoWatchableStateChanged.Invoke(IsRewardedVideoWatchable());
    AdFinished.Invoke(AdFormat::RewardedVideo, AdUserResult::NotAvailable);
  }
  Log.Debug("Rewarded Video is NOT available yet!", "StartRewardedVideo");
}

void TovAd::WaitForRewardedVideo() {
  Log.Debug("Waiting for rewarded video to fill");
  _isWaitingForRewardedVideo = true;
  StartedToWaitForRewardedVideo.Invoke();
  DoAfterRealtime(static_cast<float>(_rewardedVideoWaitTimeout), [](TovAd& ad) { ad.OnRewardedVideoWaitTimeout(); });
  // The old listener is dropped before a new one is added, so that one fill cannot trigger two
  // shows.
  AdRequestResult.Unsubscribe(_rewardedResultListener);
  _rewardedResultListener =
      AdRequestResult.Subscribe([this](AdFormat format, AdNetworkResult result) { OnAdRequestResult(format, result); });
}

void TovAd::OnAdRequestResult(AdFormat format, AdNetworkResult result) {
  if (format != AdFormat::RewardedVideo) return;
  // The listener serves for one rewarded result and is removed before anything else happens. After
  // a result other than Fill the waiting flag stays set, and the wait timeout then gives the
  // player the answer.
  AdRequestResult.Unsubscribe(_rewardedResultListener);
  _rewardedResultListener = {};
  if (result != AdNetworkResult::Fill) return;
  Log.Debug("Rewarded result is fill.", "OnAdRequestResult");
  // The wait is over before the show starts, so its timeout timer, which is still running, finds
  // the flag cleared and does nothing.
  _isWaitingForRewardedVideo = false;
  StoppedToWaitForRewardedVideo.Invoke();
  Log.Debug("Showing rewarded video", "OnAdRequestResult");
  ShowRewardedVideo();
}

void TovAd::OnRewardedVideoWaitTimeout() {
  if (!_isWaitingForRewardedVideo) return;
  _isWaitingForRewardedVideo = false;
  OnVideoDismissOnFail("Rewarded Video Timeout with " + std::to_string(_rewardedVideoWaitTimeout) + " seconds");
}

void TovAd::OnVideoDismissOnFail(const std::string& error) {
  Log.Debug("Dismiss fail error: " + error, "OnVideoDismissOnFail");
  // If the wait's listener is still subscribed, this result reaches OnAdRequestResult, which
  // removes it. A video that loads later is then kept ready instead of opening when the player has
  // stopped waiting.
  AdRequestResult.Invoke(AdFormat::RewardedVideo, AdNetworkResult::NoFill);
  RewardedVideoWatchableStateChanged.Invoke(IsRewardedVideoWatchable());
  AdFinished.Invoke(AdFormat::RewardedVideo, AdUserResult::NotAvailable);
}

void TovAd::ShowRewardedVideo() {
  // Each show gets its own number, which its timers carry. A timer left from an earlier show sees
  // a different number and does nothing.
  const std::uint64_t show = ++_rewardedShow;
  // Set before the SDK call: if the SDK reported the show during that call, setting it afterwards
  // would overwrite Shown with Requested.
  _rewardedShowState = RewardedShowState::Requested;
  MediationSdk::ShowRewardedVideo(_rewardedVideoAdUnit);
  UseAdUnit(_rewardedVideoAdUnit);
  DoAfterRealtime(kRewardedShowStartTimeout,
                  [show](TovAd& ad) { ad.OnRewardedShowTimeout(show, RewardedShowState::Requested); });
}

// Ends a show whose next callback never came. It acts only if the show is still the same and has
// not moved on: once OnRewardedVideoShown has run, the start timer finds Shown instead of
// Requested and returns.
void TovAd::OnRewardedShowTimeout(std::uint64_t show, RewardedShowState expected) {
  if (show != _rewardedShow || _rewardedShowState != expected) return;
  // Abandoned makes AcceptRewardedShowCallback turn away what the SDK still sends for this show,
  // so the player does not get a second result after this Error.
  _rewardedShowState = RewardedShowState::Abandoned;
  const float timeout = expected == RewardedShowState::Requested ? kRewardedShowStartTimeout : kRewardedShowEndTimeout;
  Log.Error(std::string("Rewarded Video was ") +
                (expected == RewardedShowState::Requested ? "not shown" : "not closed") + " within " +
                TovanGM::FormatGeneral(timeout) + " seconds; the request ends as an error",
            "OnRewardedShowTimeout");
  _videoWatchedState = false;
  Enqueue([](TovAd& ad) { ad.CacheRewardedVideo(0); });
  AdFinished.Invoke(AdFormat::RewardedVideo, AdUserResult::Error);
}

// Reads the show state, so the close and failure callbacks must ask it before they set the state
// to None. Asked afterwards, it would accept every callback.
bool TovAd::AcceptRewardedShowCallback(const char* callback) {
  if (_rewardedShowState != RewardedShowState::Abandoned) return true;
  Log.Warning(std::string(callback) + " came after the show had timed out; ignored", callback);
  return false;
}

void TovAd::OnRewardedVideoLoaded(const std::string& adUnitId) {
  Log.Info("Rewarded Video has been loaded", "OnRewardedVideoLoaded");
  RemoveAdUnitFromCache(adUnitId);
  MarkAdUnitAsReady(adUnitId);
  _videoWatchedState = false;
  // Comes last on purpose: a waiting start shows the video from inside this call, and
  // ShowRewardedVideo removes the ready mark. Marking the unit ready afterwards would leave a used
  // video in the list.
  AdRequestResult.Invoke(AdFormat::RewardedVideo, AdNetworkResult::Fill);
}

void TovAd::OnRewardedVideoFailed(const std::string& adUnitId, const std::string& error) {
  Log.Error("Rewarded Video error: " + error, "OnRewardedVideoFailed");
  RemoveAdUnitFromCache(adUnitId);
  // The retry takes its turn in the queue and then holds the request back another 5 seconds.
  Enqueue([](TovAd& ad) { ad.CacheRewardedVideo(5); });
  AdRequestResult.Invoke(AdFormat::RewardedVideo, LoadFailureResult(error));
}

void TovAd::OnRewardedVideoShown(const std::string& /*adUnitId*/) {
  if (!AcceptRewardedShowCallback("OnRewardedVideoShown")) return;
  _rewardedShowState = RewardedShowState::Shown;
  const std::uint64_t show = _rewardedShow;
  // The second timeout starts only when the video is on screen, and now waits for the close. It
  // carries the same show number as the first.
  DoAfterRealtime(kRewardedShowEndTimeout,
                  [show](TovAd& ad) { ad.OnRewardedShowTimeout(show, RewardedShowState::Shown); });
  Log.Info("Rewarded Video Shown", "OnRewardedVideoShown");
  ReportAdWatched(AdFormat::RewardedVideo);
  AdStarted.Invoke(AdFormat::RewardedVideo);
}

void TovAd::OnVideoReceivedReward(const std::string& /*adUnitId*/, const std::string& /*label*/, float /*amount*/) {
  Log.Info("Rewarded Video Received Reward", "OnVideoReceivedReward");
  // Only remembered here. OnRewardedVideoClosed turns it into Watched or Aborted, and the next
  // load, a timeout or a failed play clears it.
  _videoWatchedState = true;
}

void TovAd::OnRewardedVideoClicked(const std::string& /*adUnitId*/) {
  Log.Warning("Rewarded Video Clicked", "OnRewardedVideoClicked");
}

void TovAd::OnRewardedVideoExpired(const std::string& adUnitId) {
  UseAdUnit(adUnitId);
  Enqueue([](TovAd& ad) { ad.CacheRewardedVideo(0); });
  Log.Warning("Rewarded Video Expired", "OnRewardedVideoExpired");
}

void TovAd::OnRewardedVideoClosed(const std::string& /*adUnitId*/) {
  const bool accepted = AcceptRewardedShowCallback("OnRewardedVideoClosed");
  // The state goes back to None even for a late close, so that an abandoned show does not block
  // the callbacks of the next one.
  _rewardedShowState = RewardedShowState::None;
  Log.Info("Rewarded Video Closed", "OnRewardedVideoClosed");
  // Queued for a late close as well; if the timeout has already brought a new load,
  // CacheRewardedVideo refuses this one.
  Enqueue([](TovAd& ad) { ad.CacheRewardedVideo(0); });
  if (!accepted) return;
  // The reward callback may trail the close a little.
  DoAfterRealtime(0.2f, [](TovAd& ad) {
    const AdUserResult result = ad._videoWatchedState ? AdUserResult::Watched : AdUserResult::Aborted;
    ad.Log.Debug("Rewarded Video Watch State " + ToString(result), "OnRewardedVideoClosed");
    ad.AdFinished.Invoke(AdFormat::RewardedVideo, result);
    ad.RewardedVideoFinished.Invoke(ad._rewardedVideoReason, result);
  });
}

void TovAd::OnRewardedVideoFailedToPlay(const std::string& adUnitId, const std::string& error) {
  const bool accepted = AcceptRewardedShowCallback("OnRewardedVideoFailedToPlay");
  _rewardedShowState = RewardedShowState::None;
  Log.Error("Rewarded Video Failed to play. Error: " + error, "OnRewardedVideoFailedToPlay");
  _videoWatchedState = false;
  // Both marks are dropped, since CacheRewardedVideo would refuse the queued load if either were
  // left.
  UseAdUnit(adUnitId);
  RemoveAdUnitFromCache(adUnitId);
  Log.Debug("Enqueue rewarded video", "OnRewardedVideoFailedToPlay");
  Enqueue([](TovAd& ad) { ad.CacheRewardedVideo(0); });
  // After a timeout the player has already been given Error, so a late failure must not send it
  // again.
  if (accepted) AdFinished.Invoke(AdFormat::RewardedVideo, AdUserResult::Error);
}

// ---- reporting ----------------------------------------------------------------------------------

void TovAd::ReportAdWatched(AdFormat format) {
  // There may be no back-end client, for instance when it has not been set up yet. The ad itself
  // goes on and only the count is skipped.
  if (TovanGM::TovGmReporting* reporting = TovanGM::TovGm::Reporting()) {
    reporting->SaveAdWatched(format);
    return;
  }
  Log.Warning("The back-end client is not set up; the " + ToString(format) + " watched is not counted",
              "ReportAdWatched");
}

void TovAd::OnImpressionTrackedEvent(const std::string& adUnitId, const mediation::ImpressionData& impressionData) {
  Log.Debug("AD Unit ID: " + adUnitId, "OnImpressionTrackedEvent");
  if (!impressionData.jsonRepresentation) Log.Error("impressionData.JsonRepresentation is NULL!!");
  // Missing JSON becomes empty text, so one check below ends the method for missing, empty and
  // blank data alike.
  const std::string json = impressionData.jsonRepresentation.value_or("");
  Log.Debug("impressionData json: " + json, "OnImpressionTrackedEvent");
  if (IsNullOrWhiteSpace(json)) {
    Log.Error("JSON Representation is empty!!!");
    return;
  }
  try {
    // Listeners are told before the network check, so they also get impressions that the back end
    // is not sent. The try block covers them too: a standard exception that leaves a listener is
    // logged here, and the impression is then not reported.
    ImpressionTracked.Invoke(adUnitId, impressionData);
    const std::string& networkName = impressionData.networkName;
    const std::string& adGroupType = impressionData.adGroupType;
    // One of the two names is enough for a record; with neither, the impression cannot be assigned
    // to a source.
    if (networkName.empty() && adGroupType.empty()) return;
    const float revenue = impressionData.publisherRevenue ? static_cast<float>(*impressionData.publisherRevenue) : 0.0f;
    if (networkName.empty()) {
      Log.Debug("Empty network name: " + networkName);
      Log.Debug("Empty network AdGroupType: " + adGroupType);
    }
    Log.Debug("Network Name: " + networkName + ",\nFormat: " + impressionData.adUnitFormat +
              "\nAdRevenue: " + TovanGM::FormatGeneral(revenue));
    TovanGM::ImpressionData record;
    record.AdNetwork = networkName;
    record.AdGroupType = adGroupType;
    record.AdUnitFormat = impressionData.adUnitFormat;
    record.WatchCount = 1;
    // Revenue is sent in ten-thousandths of the SDK's unit: 0.0025 becomes 25. An impression
    // without a revenue value is still counted, with 0.
    record.AdRevenue = revenue * 10000;
    record.MopubSdkVersion = kMopubSdkVersion;
    TovanGM::TovGmReporting* reporting = TovanGM::TovGm::Reporting();
    if (reporting == nullptr) {
      Log.Warning("The back-end client is not set up; the impression is not reported");
      return;
    }
    reporting->SaveAdWatched(record);
  } catch (const std::exception& e) {
    Log.Error(std::string("impressionData json error: ") + e.what());
  }
}

// ---- switching off ------------------------------------------------------------------------------

void TovAd::RemoveAds(bool banner, bool interstitial, bool rewardedVideo) {
  Log.Debug(std::string("Banner: ") + BoolText(banner) + " Interstitial: " + BoolText(interstitial) +
                " Rewarded: " + BoolText(rewardedVideo),
            "RemoveAds");
  // The arguments say what to remove, so the flags get the opposite. Each call writes all three:
  // passing false for a format switches it on, whatever it was before.
  _isBannerEnabled = !banner;
  _isInterstitialEnabled = !interstitial;
  _isRewardedVideoEnabled = !rewardedVideo;
  if (banner) ToggleBannerVisibility(false);
}

void TovAd::DisableAllAds() {
  Log.Debug("Disable All Ads", "DisableAllAds");
  if (_cacheCoroutine) CoroutineController::StopCoroutine(CacheAdsCoroutine());
  // Loads still waiting are dropped, so they do not run if the routine is started again by a later
  // ToggleAds.
  _cacheQueue.clear();
  RemoveAds(true, true, true);
}

}  // namespace TovanAd
