/*
 * Sits between the game and the ad wrapper on the same scene object, deciding when interstitials
 * and banners may run. OnAwake connects the wrapper's events to the static ones; Start then works
 * out the first interstitial cooldown and restores a stored ad-free period, and either arms its
 * end timer or switches the formats on. Commands go down to the wrapper, and results come back
 * through OnAdFinished, where a watched interstitial starts the next cooldown. Two dates carry the
 * state: the next allowed interstitial and the end of the ad-free period, both compared with the
 * current UTC time whenever they are asked for.
 */
#include "ads/tov_ad_controller.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "gm/value_text.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/prefs/player_prefs.h"

namespace TovanAd {
namespace {

using engine::DateTime;
using engine::PlayerPrefs;
using TovanCoroutine::CoroutineController;
using TovanUtils::InternetConnectionController;

const char* BoolText(bool value) { return value ? "True" : "False"; }

// Given to the remote variable as its default, and used directly by OnAdFinished when an ad ends
// before Start has created that variable.
constexpr int kDefaultInterstitialCooldown = 30;  // seconds
constexpr int kDefaultFirstSessionCooldown = 120;

// Seconds until `end`, as a delay that does not come out short of it by the float's rounding.
float SecondsUntil(const DateTime& end) {
  // A float holds 24 significant bits, so a long delay can round down and the timer would fire
  // before the end. 16777217 seconds becomes 16777216 as a float; the step to the next float gives
  // 16777218, slightly late instead of early. An end already past gives a negative delay, so
  // callers check the date first.
  const double seconds = (end - DateTime::UtcNow()).TotalSeconds();
  float delay = static_cast<float>(seconds);
  if (static_cast<double>(delay) < seconds) delay = std::nextafter(delay, std::numeric_limits<float>::infinity());
  return delay;
}

}  // namespace

// A static event added to the class needs its own line here, or its subscribers carry over from
// one test to the next.
void TovAdController::ResetForTesting() {
  InterstitialCantBeWatched.Clear();
  AdRequestResult.Clear();
  AdStarted.Clear();
  AdFinished.Clear();
  RewardedVideoFinished.Clear();
  BannerVisibilityStateChanged.Clear();
  RewardedVideoWatchableStateChanged.Clear();
  InterstitialStartAttempted.Clear();
  StartedToWaitForRewardedVideo.Clear();
  StoppedToWaitForRewardedVideo.Clear();
  DisableForcedAdTimerFinished.Clear();
}

// Inside this class the plain name TovAd means this method, which is why the type is written with
// its namespace. The result can be null, and callers must check it.
TovanAd::TovAd* TovAdController::TovAd() {
  if (_tovAd.Get() == nullptr) _tovAd = gameObject().GetComponent<TovanAd::TovAd>();
  return _tovAd.Get();
}

// ---- lifecycle ----------------------------------------------------------------------------------

void TovAdController::OnAwake() {
  // Set before the wrapper is looked up, so Start still prepares cooldowns and dates on an object
  // without a wrapper.
  _isSetUp = true;
  TovanAd::TovAd* ad = TovAd();
  if (ad == nullptr) {
    Log.Error("There is no TovAd on " + gameObject().name() + "; the game runs without ads", "OnAwake");
    return;
  }
  // The relays raise static events and need no instance, so they capture nothing. Only the
  // AdFinished handler captures this, because it updates the cooldown before passing the event on.
  _onAdRequestResult = ad->AdRequestResult.Connect(
      [](AdFormat format, AdNetworkResult result) { AdRequestResult.Invoke(format, result); });
  _onAdStarted = ad->AdStarted.Connect([](AdFormat format) { AdStarted.Invoke(format); });
  _onAdFinished =
      ad->AdFinished.Connect([this](AdFormat format, AdUserResult result) { OnAdFinished(format, result); });
  _onRewardedVideoFinished = ad->RewardedVideoFinished.Connect(
      [](const std::string& reason, AdUserResult result) { RewardedVideoFinished.Invoke(reason, result); });
  _onBannerVisibilityStateChanged =
      ad->BannerVisibilityStateChanged.Connect([](bool visible) { BannerVisibilityStateChanged.Invoke(visible); });
  _onRewardedVideoWatchableStateChanged = ad->RewardedVideoWatchableStateChanged.Connect(
      [](bool watchable) { RewardedVideoWatchableStateChanged.Invoke(watchable); });
  _onInterstitialStartAttempted = ad->InterstitialStartAttempted.Connect([] { InterstitialStartAttempted.Invoke(); });
  _onStartedToWaitForRewardedVideo =
      ad->StartedToWaitForRewardedVideo.Connect([] { StartedToWaitForRewardedVideo.Invoke(); });
  _onStoppedToWaitForRewardedVideo =
      ad->StoppedToWaitForRewardedVideo.Connect([] { StoppedToWaitForRewardedVideo.Invoke(); });
}

// A duplicate that removes itself never ran OnAwake: it does nothing.
void TovAdController::Start() {
  if (!_isSetUp) return;
  if (engine::World* world = engine::World::Current()) world->DontDestroyOnLoad(gameObject());
  Log.Debug("TovAdController Start");

  // Only the key's presence counts, not its value. It is written at once, so even a very short
  // first run makes the next start a regular session.
  _isFirstSession = !PlayerPrefs::HasKey(_isFirstSessionKey);
  if (_isFirstSession) PlayerPrefs::SetInt(_isFirstSessionKey, 0);

  InterstitialCooldown = std::make_unique<TovanGM::RemoteInt>("interstitialCooldown", kDefaultInterstitialCooldown);
  InterstitialCooldownForFirstSession =
      std::make_unique<TovanGM::RemoteInt>("postponeInterstitialsOnFirstSession", kDefaultFirstSessionCooldown);

  if (_isFirstSession) {
    // Kept as the value the first date is built on; OnCooldownUpdated later measures the remote
    // value against it.
    _initialInterstitialCooldown = InterstitialCooldownForFirstSession->Value();
    // The subscription is made only while the remote value is outstanding; a value already updated
    // is in the start value and needs no correction.
    if (!InterstitialCooldownForFirstSession->IsUpdated()) {
      Log.Debug("InterstitialCooldownForFirstSession not updated yet. Wait for update");
      _firstSessionCooldownUpdated = InterstitialCooldownForFirstSession->ValueUpdated.Connect(
          [this] { OnCooldownUpdated(*InterstitialCooldownForFirstSession, _firstSessionCooldownUpdated); });
    }
  } else {
    _initialInterstitialCooldown = InterstitialCooldown->Value();
    if (!InterstitialCooldown->IsUpdated()) {
      Log.Debug("InterstitialCooldown not updated yet. Wait for update");
      _cooldownUpdated = InterstitialCooldown->ValueUpdated.Connect(
          [this] { OnCooldownUpdated(*InterstitialCooldown, _cooldownUpdated); });
    }
  }
  CurrentInterstitialCooldown = _initialInterstitialCooldown;
  _nextInterstitalDate = DateTime::UtcNow().AddSeconds(_initialInterstitialCooldown);
  Log.Debug("InterstitialInitialCooldown: " + std::to_string(_initialInterstitialCooldown) +
            ", NextInterstitalDate: " + _nextInterstitalDate.ToString());

  if (PlayerPrefs::HasKey(_adsDisabledUntilDateKey)) {
    const std::string stored = PlayerPrefs::GetString(_adsDisabledUntilDateKey);
    if (const std::optional<DateTime> until = DateTime::TryParse(stored)) {
      _adsDisabledUntilDate = *until;
    } else {
      Log.Warning("The stored end of the ad-free period '" + stored + "' is no date; it is ignored", "Start");
    }
  }
  // Both branches switch the rewarded video on in the wrapper. They differ in the banner and
  // interstitial, which StartEnableTimer leaves off until the period ends.
  if (_adsDisabledUntilDate > DateTime::UtcNow()) {
    StartEnableTimer();
  } else {
    InitializeAds();
  }
}

// The finish handler and the two cooldown handlers hold a plain this pointer, so they must be
// disconnected before the controller is gone.
void TovAdController::OnDestroy() {
  _onAdRequestResult.Reset();
  _onAdStarted.Reset();
  _onAdFinished.Reset();
  _onRewardedVideoFinished.Reset();
  _onBannerVisibilityStateChanged.Reset();
  _onRewardedVideoWatchableStateChanged.Reset();
  _onInterstitialStartAttempted.Reset();
  _onStartedToWaitForRewardedVideo.Reset();
  _onStoppedToWaitForRewardedVideo.Reset();
  _cooldownUpdated.Reset();
  _firstSessionCooldownUpdated.Reset();
}

// ---- queries ------------------------------------------------------------------------------------

bool TovAdController::IsBannerReady() { return TovAd() != nullptr && TovAd()->IsBannerReady(); }
// As in the other queries here, a missing wrapper reads as false.
bool TovAdController::IsInterstitialReady() { return TovAd() != nullptr && TovAd()->IsInterstitialReady(); }
bool TovAdController::IsRewardedVideoReady() { return TovAd() != nullptr && TovAd()->IsRewardedVideoReady(); }
bool TovAdController::IsBannerCaching() { return TovAd() != nullptr && TovAd()->IsBannerCaching(); }
bool TovAdController::IsInterstitialCaching() { return TovAd() != nullptr && TovAd()->IsInterstitialCaching(); }
bool TovAdController::IsRewardedVideoCaching() { return TovAd() != nullptr && TovAd()->IsRewardedVideoCaching(); }
bool TovAdController::IsBannerVisible() { return TovAd() != nullptr && TovAd()->IsBannerVisible; }

bool TovAdController::IsRewardedVideoWatchable() {
  // A video still caching counts as watchable, but without a connection even a ready one does not.
  return InternetConnectionController::HasConnection() && (IsRewardedVideoReady() || IsRewardedVideoCaching());
}

bool TovAdController::IsForcedAdsActive() const {
  // An end date equal to the current time counts as over, matching the strict comparison in Start.
  return PlayerPrefs::GetInt(_isAdsActiveKey, 1) == 1 && _adsDisabledUntilDate <= DateTime::UtcNow();
}

void TovAdController::SetIsForcedAdsActive(bool value) {
  // The flags are negated because ToggleAds takes removals: true passes false, false, false, and
  // false removes banner and interstitial but not the rewarded video.
  ToggleAds(!value, !value, false);
  PlayerPrefs::SetInt(_isAdsActiveKey, value ? 1 : 0);
}

int TovAdController::ShownInterstitialCount() const { return PlayerPrefs::GetInt(_shownInterstitialCountKey, 0); }

void TovAdController::SetShownInterstitialCount(int value) { PlayerPrefs::SetInt(_shownInterstitialCountKey, value); }

bool TovAdController::IsInterstitialInCooldown() const { return _nextInterstitalDate > DateTime::UtcNow(); }

double TovAdController::RemainingInterstitialCooldown() const {
  return (_nextInterstitalDate - DateTime::UtcNow()).TotalSeconds();
}

// ---- commands -----------------------------------------------------------------------------------

void TovAdController::InitializeAds() {
  TovanAd::TovAd* ad = TovAd();
  if (ad == nullptr) return;
  const bool forcedAds = IsForcedAdsActive();
  // These flags enable formats, the opposite sense of this class's own ToggleAds.
  ad->ToggleAds(forcedAds, forcedAds, true);
}

void TovAdController::StartBanner() {
  Log.Debug("Starting Banner");
  if (TovanAd::TovAd* ad = TovAd()) ad->StartBannerAd();
}

// The cooldown is checked first, so the wrapper is not asked while it runs. Starting does not move
// the next allowed date; only a watched result in OnAdFinished does, so a failed start costs no
// cooldown.
std::string TovAdController::StartInterstitial() {
  std::string result;
  if (IsInterstitialInCooldown()) {
    Log.Warning("Interstitial can't be watched now. Wait " + TovanGM::FormatGeneral(RemainingInterstitialCooldown()) +
                " seconds.");
    InterstitialCantBeWatched.Invoke();
    result = StartInterstitialResult::OnCooldown;
  } else if (TovanAd::TovAd* ad = TovAd(); ad != nullptr && ad->StartInterstitialAd()) {
    Log.Info("Interstitial can be watched now: " + _nextInterstitalDate.ToString());
    result = StartInterstitialResult::AdStarted;
  } else {
    result = StartInterstitialResult::AdFailed;
  }
  SetLastStartInterstitialResult(result);
  return result;
}

void TovAdController::StartRewarded(const std::string& reason) {
  Log.Info("Starting rewarded video with reason: " + reason, "StartAd");
  TovanAd::TovAd* ad = TovAd();
  if (ad == nullptr) {
    // The caller waits for a result: without a wrapper there is no video to give.
    AdFinished.Invoke(AdFormat::RewardedVideo, AdUserResult::NotAvailable);
    return;
  }
  ad->StartRewardedVideo(reason);
}

void TovAdController::ToggleBannerVisibility(bool toggle) {
  TovanAd::TovAd* ad = TovAd();
  if (ad == nullptr) return;
  Log.Warning(std::string("Toggle Banner: ") + BoolText(toggle));
  // A request to show the banner while offline is passed on as a request to hide it.
  ad->ToggleBannerVisibility(toggle && InternetConnectionController::HasConnection());
}

void TovAdController::DisableAllAds() {
  if (TovanAd::TovAd* ad = TovAd()) ad->DisableAllAds();
}

// True removes a format here, since the flags go to the wrapper's RemoveAds and not to its method
// of the same name.
void TovAdController::ToggleAds(bool shouldRemoveBanner, bool shouldRemoveInterstitial, bool shouldRemoveRewarded) {
  if (TovanAd::TovAd* ad = TovAd()) ad->RemoveAds(shouldRemoveBanner, shouldRemoveInterstitial, shouldRemoveRewarded);
}

void TovAdController::OnAdFinished(AdFormat format, AdUserResult result) {
  if (format == AdFormat::Interstitial && result == AdUserResult::Watched) {
    // Read anew for each watched interstitial, so a remote value that has arrived by then is used,
    // also in the first session.
    const int cooldown = InterstitialCooldown != nullptr ? InterstitialCooldown->Value() : kDefaultInterstitialCooldown;
    CurrentInterstitialCooldown = cooldown;
    // One reading serves both dates, so they lie exactly one cooldown apart: watched at 12:00:00
    // with 30 seconds, the next is allowed at 12:00:30.
    const DateTime now = DateTime::UtcNow();
    InterstitialLastShownAt = now;
    _nextInterstitalDate = now.AddSeconds(cooldown);
    _interstitialWatched = true;
    const int shown = ShownInterstitialCount();
    // The count stays at the largest int, because adding one to it would be undefined behaviour.
    SetShownInterstitialCount(shown < std::numeric_limits<int>::max() ? shown + 1 : shown);
    Log.Info("Next time interstitial will be watched: " + _nextInterstitalDate.ToString(), "AdFinished");
  }
  // Raised last, so subscribers already see the new cooldown and count.
  AdFinished.Invoke(format, result);
}

void TovAdController::OnCooldownUpdated(TovanGM::RemoteInt& variable, engine::ScopedSubscription& subscription) {
  // One-shot: later changes of the value do not shift the date again.
  subscription.Reset();
  if (&variable == InterstitialCooldownForFirstSession.get() && _interstitialWatched) {
    // A watched interstitial put the regular cooldown in force; the first-session value no
    // longer applies to the date.
    Log.Debug("Cooldown Dif ignored: an interstitial was watched, the regular cooldown applies");
    return;
  }
  // Shifting by the difference keeps the time already waited. Started with 120 and updated to 90,
  // the difference is -30: the next date moves 30 seconds earlier and the current cooldown reads
  // 90.
  const int diff = variable.Value() - _initialInterstitialCooldown;
  CurrentInterstitialCooldown += diff;
  _nextInterstitalDate = _nextInterstitalDate.AddSeconds(diff);
  Log.Debug("Cooldown Dif: " + std::to_string(diff) + ", NextInterstitalDate: " + _nextInterstitalDate.ToString());
}

// ---- ad-free periods ----------------------------------------------------------------------------

void TovAdController::DisableForcedAdsFor(int minutes) {
  if (minutes <= 0) return;
  const DateTime now = DateTime::UtcNow();
  // A running period is extended, an expired one starts from now. At 10:05 with an end of 10:20,
  // 30 minutes give 10:50; had the end passed, they would give 10:35.
  const DateTime base = _adsDisabledUntilDate <= now ? now : _adsDisabledUntilDate;
  const DateTime until = base.AddMinutes(minutes);
  const std::string text = until.ToString();
  // Stored before anything acts on it: a kill from here on keeps the period.
  PlayerPrefs::SetString(_adsDisabledUntilDateKey, text);
  Log.Debug("Disable adds until: " + text);
  // Must be set before StartEnableTimer, which takes the end of the period from this field.
  _adsDisabledUntilDate = until;
  ToggleBannerVisibility(false);
  StartEnableTimer();
}

void TovAdController::StartEnableTimer() {
  // The minimum date means there has been no ad-free period, so there is no end to wait for.
  if (_adsDisabledUntilDate == DateTime::MinValue()) return;
  const float seconds = SecondsUntil(_adsDisabledUntilDate);
  Log.Debug("Enable After:" + TovanGM::FormatGeneral(seconds));
  if (TovanAd::TovAd* ad = TovAd()) ad->ToggleAds(false, false, true);
  // The delay may outlast this controller, so the callback holds a reference it can test instead
  // of a plain pointer.
  const engine::Ref<TovAdController> self(this);
  // The callback carries the end it was armed for, which lets OnEnableTimer tell whether the
  // period was extended meanwhile.
  const DateTime periodEnd = _adsDisabledUntilDate;
  CoroutineController::DoAfterGivenTime(seconds, [self, periodEnd] {
    if (TovAdController* controller = self.Get()) controller->OnEnableTimer(periodEnd);
  });
}

void TovAdController::OnEnableTimer(DateTime periodEnd) {
  // With an end of 10:30 and the clock set back ten minutes, the timer fires at 10:20 and waits
  // another 600 seconds. A timer whose period was since extended has a different end and is not
  // armed again, because the extension started its own.
  if (periodEnd == _adsDisabledUntilDate && periodEnd > DateTime::UtcNow()) {
    // The timer of the period's end came early (the wall clock was set back): wait for the rest,
    // or forced ads would stay off until the next start.
    const float seconds = SecondsUntil(periodEnd);
    Log.Debug("The ad-free period is not over yet; " + TovanGM::FormatGeneral(seconds) + " seconds left");
    const engine::Ref<TovAdController> self(this);
    CoroutineController::DoAfterGivenTime(seconds, [self, periodEnd] {
      if (TovAdController* controller = self.Get()) controller->OnEnableTimer(periodEnd);
    });
    return;
  }
  // Worked out from the current end date, not from periodEnd, so the timer of an extended period
  // leaves banner and interstitial off.
  const bool forcedAds = IsForcedAdsActive();
  Log.Debug(std::string("Try to enable ads. IsAdsActive: ") + BoolText(forcedAds));
  if (TovanAd::TovAd* ad = TovAd()) ad->ToggleAds(forcedAds, forcedAds, true);
  DisableForcedAdTimerFinished.Invoke();
}

}  // namespace TovanAd
