/*
 * Forwards app events to the Facebook SDK and takes that SDK from load to activation. Initialize
 * queues the once-per-install events, connects to the ad events and starts the SDK; its callback
 * leads through PostInitialization, which may wait for the tracking answer, to Activate. Each
 * report passes through ReportAndThen, which sends, drops or holds it by the flags in the shared
 * State. Held reports are subscribers of Activated, so raising that event is what sends them.
 * PlayerPrefs carries a once-per-install event over to a later run when this one ends before it
 * was sent.
 */
#include "attribution/tov_facebook_controller.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "ads/ad_types.h"
#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "attribution/tov_facebook_impression.h"
#include "gm/tov_gm_helper.h"
#include "gm/value_text.h"
#include "platform/core/app_load.h"
#include "platform/core/world.h"
#include "platform/prefs/player_prefs.h"
#include "platform/sdk/facebook/facebook_sdk.h"

namespace TovanFacebook {
namespace {

using engine::PlayerPrefs;
using facebook::FacebookSdk;
using TovanAd::AdFormat;
using TovanAd::AdNetworkResult;
using TovanAd::AdUserResult;
using TovanAd::TovAdController;
using TovanGM::IDFAAuthorizationStatus;
using TovanGM::TovGmIDFAController;

// Its presence counts, not its value: Initialize writes 0, and a run that finds the key is not the
// first session.
constexpr const char* kIsFirstSessionKey = "gmFbIsFirstTime";
// 1 from the first report on, which stops a second one; whether the SDK still has to take the
// event is told by the separate pending key.
constexpr const char* kFirstLevelCompletedKey = "facebookFirstLevelCompleted";
// Set from a once-per-install report until the SDK took it.
constexpr const char* kFirstOpenPendingKey = "gmFbFirstOpenPending";
constexpr const char* kFirstLevelCompletedPendingKey = "facebookFirstLevelCompletedPending";

// The controller's run-time state in one place, so that assigning a fresh State undoes a run.
// Activated's subscribers and the authorization source live outside it and are reset on their own.
struct State {
  bool initialized = false;  // the load-time step ran
  bool isActivated = false;
  bool isFirstSession = false;
  bool initializationFailed = false;
  // Held reports: one-shot subscribers of Activated, in report order.
  std::vector<engine::Subscription> held;
  // Scoped connections end with the State that holds them; authorizationHandler is a plain token
  // and has to be unsubscribed by hand.
  std::vector<engine::ScopedSubscription> adSubscriptions;
  engine::Subscription authorizationHandler;
  // The time scale before the SDK's screen hid the game; restored when it is shown again.
  std::optional<double> timeScaleBeforeHidden;
};

// Built on first use, so it is ready however early a static set-up step gets here.
State& S() {
  static State state;
  return state;
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

// Cut so that a huge impression text can't flood the log.
std::string LoggedJson(const std::string& json) { return TovanGM::TovGmHelper::LoggedAnswer(json); }

}  // namespace

TovanLog::TovLog& TovFacebookController::Log() {
  static TovanLog::TovLog log("TovFacebookController", TovanLog::DebugLevels::Debug);
  return log;
}

// Returns a mutable reference so that a test can swap the function pointers; PostInitialization
// reads them at each call.
TovFacebookController::AuthorizationSource& TovFacebookController::Authorization() {
  static AuthorizationSource source;
  return source;
}

// The controller's steps that are no part of its interface.
struct TovFacebookControllerSteps {
  static void LogEvent(const std::string& eventName, std::optional<float> valueToSum,
                       const facebook::Parameters& parameters) {
    TovFacebookController::Log().Debug(eventName + " logged", "Report");
    FacebookSdk::LogAppEvent(eventName, valueToSum, parameters);
  }

  // Report, and `afterLogged` once the SDK took the event.
  static void ReportAndThen(const std::string& eventName, std::optional<float> valueToSum,
                            facebook::Parameters parameters, std::function<void()> afterLogged) {
    // Three cases: an activated SDK gets the event now; after a failed initialization it is
    // dropped without calling afterLogged, so a pending key survives; otherwise it waits for
    // Activated.
    State& s = S();
    if (s.isActivated) {
      LogEvent(eventName, valueToSum, parameters);
      if (afterLogged) afterLogged();
      return;
    }
    if (s.initializationFailed) {
      TovFacebookController::Log().Debug(eventName + " is not sent: the Facebook SDK did not initialize", "Report");
      return;
    }
    // The callback needs its own token to leave the held list, but the token exists only once
    // SubscribeOnce has returned. Both sides therefore share a heap slot that is filled after the
    // lambda is made.
    auto token = std::make_shared<engine::Subscription>();
    *token = TovFacebookController::Activated.SubscribeOnce(
        [token, eventName, valueToSum, parameters = std::move(parameters), afterLogged = std::move(afterLogged)] {
          // The entry leaves the list before the SDK is called, so HeldReportCount no longer
          // includes the event being sent: with three held it reads 2, 1, then 0.
          auto& held = S().held;
          held.erase(std::remove(held.begin(), held.end(), *token), held.end());
          LogEvent(eventName, valueToSum, parameters);
          if (afterLogged) afterLogged();
        });
    // The list mirrors the subscriptions so that OnInitComplete can count and cancel them.
    s.held.push_back(*token);
  }

  // An event of the install: its pending key stays until the SDK took it.
  static void ReportOncePerInstall(const std::string& eventName, const char* pendingKey) {
    // The key must be written before the report: with an activated SDK the event is logged at once
    // and the callback deletes the key. In the other order the key would be left at 1 and the
    // event sent again in the next run.
    PlayerPrefs::SetInt(pendingKey, 1);
    ReportAndThen(eventName, std::nullopt, {}, [pendingKey] { PlayerPrefs::DeleteKey(pendingKey); });
  }

  static void SubscribeToAdEvents() {
    auto& subs = S().adSubscriptions;
    subs.push_back(TovAdController::InterstitialStartAttempted.Connect(&OnInterstitialStartAttempted));
    subs.push_back(TovAdController::AdStarted.Connect(&OnAdStarted));
    subs.push_back(TovAdController::RewardedVideoFinished.Connect(&OnRewardedVideoFinished));
    subs.push_back(TovAdController::AdRequestResult.Connect(&OnAdRequestResult));
    subs.push_back(TovanAd::TovAd::ImpressionTracked.Connect(&OnImpressionTracked));
  }

  static void OnInitComplete() {
    // The callback carries no result, so the outcome is asked of the SDK.
    const bool initialized = FacebookSdk::IsInitialized();
    TovFacebookController::Log().Debug(std::string("Facebook initialize result: ") + BoolText(initialized));
    if (initialized) {
      PostInitialization();
      return;
    }
    TovFacebookController::Log().Error("Failed to Initialize the Facebook SDK");
    // Nothing can be sent in this run: the held reports go now rather than sit in memory for good.
    // The once-per-install ones keep their pending keys and go in a later run.
    State& s = S();
    // From here on ReportAndThen drops new events instead of holding them for an activation this
    // failure rules out.
    s.initializationFailed = true;
    if (!s.held.empty()) {
      TovFacebookController::Log().Warning(std::to_string(s.held.size()) +
                                           " held events are dropped: the Facebook SDK did not initialize");
    }
    // Clearing the list alone would leave the callbacks subscribed to Activated, so each is
    // cancelled by its token first.
    for (const engine::Subscription token : s.held) TovFacebookController::Activated.Unsubscribe(token);
    s.held.clear();
  }

  static void OnHideUnity(bool isGameShown) {
    engine::World* world = engine::World::Current();
    if (world == nullptr) return;
    State& s = S();
    if (!isGameShown) {
      // Only the first of several hides saves the scale. At 0.5, two hides in a row keep 0.5;
      // saving again would store the 0 set by the first, and the game would stay frozen once
      // shown.
      if (!s.timeScaleBeforeHidden) s.timeScaleBeforeHidden = world->time().TimeScale();
      world->time().SetTimeScale(0);
      return;
    }
    // A game that was paused before the SDK covered it stays paused.
    world->time().SetTimeScale(s.timeScaleBeforeHidden.value_or(1.0));
    // Emptied so that the next hide saves the scale of its own time.
    s.timeScaleBeforeHidden.reset();
  }

  // Sets the advertiser-tracking flag before Activate on each path: at once when no permission is
  // needed or an answer exists, else later in OnAuthorizationAnswered.
  static void PostInitialization() {
    const auto& authorization = TovFacebookController::Authorization();
    if (authorization.isAuthorizationNeeded()) {
      const IDFAAuthorizationStatus status = authorization.authorizationStatus();
      if (status == IDFAAuthorizationStatus::NotDetermined) {
        TovFacebookController::Log().Debug("Wait for authorization!");
        State& s = S();
        if (s.authorizationHandler) return;  // already waiting
        s.authorizationHandler = TovGmIDFAController::AuthorizationStatusChanged.Subscribe(&OnAuthorizationAnswered);
        return;
      }
      // Denied and Restricted alike turn the flag off; activation follows either way, so events
      // are still sent.
      const bool enabled = status == IDFAAuthorizationStatus::Authorized;
      TovFacebookController::Log().Debug(std::string("AdvertiserTrackingEnabled: ") + BoolText(enabled));
      FacebookSdk::SetAdvertiserTrackingEnabled(enabled);
      Activate();
      return;
    }
    FacebookSdk::SetAdvertiserTrackingEnabled(true);
    Activate();
  }

  static void OnAuthorizationAnswered(IDFAAuthorizationStatus status) {
    // The token is taken out of the state and unsubscribed in one step, so a later status change
    // does not come here again.
    TovGmIDFAController::AuthorizationStatusChanged.Unsubscribe(std::exchange(S().authorizationHandler, {}));
    const bool enabled = status == IDFAAuthorizationStatus::Authorized;
    TovFacebookController::Log().Debug(std::string("FacebookAdvertiserTrackingEnabled: ") + BoolText(enabled));
    FacebookSdk::SetAdvertiserTrackingEnabled(enabled);
    Activate();
  }

  static void Activate() {
    State& s = S();
    // A second pass would activate the SDK again and raise Activated twice.
    if (s.isActivated) return;
    FacebookSdk::ActivateApp();
    TovFacebookController::Log().Info("Facebook activated");
    // Set before the event is raised: a report made by one of its subscribers then goes straight
    // to the SDK instead of waiting for an event that has already fired.
    s.isActivated = true;
    TovFacebookController::Activated.Invoke();
  }

  static void OnInterstitialStartAttempted() { TovFacebookController::Report("FB_InterstitialAttempt"); }

  // Other formats pass without a report here; banners are covered by OnAdRequestResult, which
  // counts a fill.
  static void OnAdStarted(AdFormat format) {
    if (format == AdFormat::Interstitial) {
      TovFacebookController::Log().Debug("Reported InterstitialShow");
      TovFacebookController::Report("FB_InterstitialShow");
    } else if (format == AdFormat::RewardedVideo) {
      TovFacebookController::Log().Debug("Reported RewardedShow");
      TovFacebookController::Report("FB_RewardedShow");
    }
  }

  static void OnAdRequestResult(AdFormat format, AdNetworkResult result) {
    if (format == AdFormat::Banner && result == AdNetworkResult::Fill)
      TovFacebookController::Report("FB_BannerWatched");
  }

  static void OnRewardedVideoFinished(const std::string& videoSource, AdUserResult result) {
    if (videoSource.empty()) {
      TovFacebookController::Log().Warning("Video Source is EMPTY!");
      return;
    }
    TovFacebookController::Log().Debug("Video Source: " + videoSource);
    // Holds the result's name and its number together, as the parameter type takes both.
    const facebook::EnumValue resultValue{TovanAd::ToString(result), static_cast<int>(result)};
    TovFacebookController::Report("RewardedVideoDetails", std::nullopt,
                                  {{"Reason", videoSource}, {"Result", resultValue}});
  }

  static void OnImpressionTracked(const std::string& /*adUnitId*/, const mediation::ImpressionData& impressionData) {
    // Absent JSON becomes an empty text, which fails to parse and so ends in the same error as
    // malformed JSON.
    const std::string json = impressionData.jsonRepresentation.value_or("");
    const auto invalid = [&json] {
      TovFacebookController::Log().Error("ImpressionData is invalid. JSON: " + LoggedJson(json),
                                         "OnImpressionTrackedEvent");
    };
    try {
      const std::optional<TovFacebookImpression> parsed = ParseTovFacebookImpression(json);
      if (!parsed) {
        invalid();
        return;
      }
      // Only "Fullscreen" is renamed; other formats go out as they came.
      const std::string format = parsed->adUnitFormat == "Fullscreen" ? "Interstitial" : parsed->adUnitFormat;
      // A missing revenue counts as 0 and the impression is still reported, with a sum of 0.
      const float revenue = parsed->publisherRevenue ? static_cast<float>(*parsed->publisherRevenue) : 0.0f;
      // A revenue of 0.0123 becomes a sum of about 123.
      const float valueToSum = revenue * 10000.0f;
      // A revenue below zero or beyond a float is no revenue a network pays: the sum would be wrong.
      if (format.empty() || parsed->currency.empty() || !std::isfinite(valueToSum) || valueToSum < 0) {
        invalid();
        return;
      }
      TovFacebookController::Log().Debug(
          "Publisher Revenue: " + (parsed->publisherRevenue ? TovanGM::FormatGeneral(*parsed->publisherRevenue) : ""),
          "OnImpressionTracked");
      TovFacebookController::Log().Debug("Impression Price: " + TovanGM::FormatGeneral(revenue), "OnImpressionTracked");
      TovFacebookController::Report("fb_mobile_content_view", valueToSum,
                                    {{"fb_content_type", format}, {"fb_currency", parsed->currency}});
    } catch (const std::exception&) {
      invalid();
    }
  }
};

namespace {

using Steps = TovFacebookControllerSteps;

// Runs when the app loads, with the other static set-up steps.
const bool kRegistered = engine::AppLoad::Register("TovanFacebook.TovFacebookController",
                                                   &TovFacebookController::Initialize);

}  // namespace

void TovFacebookController::Report(const std::string& eventName, std::optional<float> valueToSum,
                                   facebook::Parameters parameters) {
  // No follow-up is passed, so an ordinary event still held when the run ends is lost, unlike the
  // two that have pending keys.
  Steps::ReportAndThen(eventName, valueToSum, std::move(parameters), nullptr);
}

void TovFacebookController::ReportFirstLevelCompleted() {
  if (PlayerPrefs::GetInt(kFirstLevelCompletedKey, 0) == 1) return;
  PlayerPrefs::SetInt(kFirstLevelCompletedKey, 1);
  Steps::ReportOncePerInstall("FB_FirstLevelCompleted", kFirstLevelCompletedPendingKey);
}

void TovFacebookController::Initialize() {
  (void)kRegistered;
  State& s = S();
  // A second pass would connect the ad events again and report each of them twice.
  if (s.initialized) {
    Log().Warning("Already initialized; the second start is ignored", "Initialize");
    return;
  }
  s.initialized = true;

  // On a new install the key is absent, so this is true and 0 is written; the next run finds the
  // key and gets false.
  s.isFirstSession = !PlayerPrefs::HasKey(kIsFirstSessionKey);
  if (s.isFirstSession) {
    PlayerPrefs::SetInt(kIsFirstSessionKey, 0);
    Steps::ReportOncePerInstall("FB_FirstOpen", kFirstOpenPendingKey);
  } else if (PlayerPrefs::GetInt(kFirstOpenPendingKey, 0) == 1) {
    // An earlier run ended before the SDK took it.
    Steps::ReportOncePerInstall("FB_FirstOpen", kFirstOpenPendingKey);
  }
  // Resends a first-level event that an earlier run reported but the SDK did not take. Both keys
  // must be 1, so a leftover pending key alone sends nothing.
  if (PlayerPrefs::GetInt(kFirstLevelCompletedPendingKey, 0) == 1 &&
      PlayerPrefs::GetInt(kFirstLevelCompletedKey, 0) == 1)
    Steps::ReportOncePerInstall("FB_FirstLevelCompleted", kFirstLevelCompletedPendingKey);

  // Connected before the SDK starts, so ad events raised during initialization are held, behind
  // the install events queued above.
  Steps::SubscribeToAdEvents();

  // With the SDK already up there is no callback to wait for, so the next step is run directly.
  if (FacebookSdk::IsInitialized()) {
    Steps::PostInitialization();
    Log().Debug("Facebook SDK is already INITIALIZED!");
    return;
  }
  FacebookSdk::Init(&Steps::OnInitComplete, &Steps::OnHideUnity);
  Log().Debug("Initializing Facebook SDK");
}

bool TovFacebookController::IsActivated() { return S().isActivated; }
bool TovFacebookController::IsFirstSession() { return S().isFirstSession; }
std::size_t TovFacebookController::HeldReportCount() { return S().held.size(); }

void TovFacebookController::ResetForTesting() {
  State& s = S();
  // Must come before the state is replaced, since the token needed to unsubscribe is lost with it.
  if (s.authorizationHandler) TovGmIDFAController::AuthorizationStatusChanged.Unsubscribe(s.authorizationHandler);
  s = State{};
  Activated.Clear();
  Authorization() = AuthorizationSource{};
}

}  // namespace TovanFacebook
