/*
 * Links the game to the AppsFlyer SDK: it sends app events, takes in the install's conversion data
 * and tells when the deeplink check is done. Start runs once, connects the ad and authorization
 * events to handlers that report them, then initializes the SDK with this component as its
 * listener. The SDK answers through onConversionDataSuccess, which leads to SetAttribution and
 * from there to DeeplinkCheckCompleted. Reports that need the game's configuration are put off
 * with DoAfterInitialized, whose callbacks capture values and not the component.
 */
#include "attribution/tov_gm_appsflyer_controller.h"

#include <string>
#include <utility>

#include "ads/tov_ad_controller.h"
#include "attribution/tov_gm_appsflyer_conversion.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_config.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_helper.h"
#include "gm/tov_gm_reporting.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/sdk/appsflyer/appsflyer_json.h"
#include "platform/sdk/appsflyer/appsflyer_sdk.h"

namespace TovanGMAppsFlyer {
namespace {

using appsflyer::AppsFlyerSdk;
using TovanAd::AdFormat;
using TovanAd::AdNetworkResult;
using TovanAd::AdUserResult;
using TovanAd::TovAdController;
using TovanGM::IDFAAuthorizationStatus;
using TovanGM::TovGm;
using TovanGM::TovGmConfig;

const char* BoolText(bool value) { return value ? "True" : "False"; }

std::string StatusName(IDFAAuthorizationStatus status) {
  switch (status) {
    case IDFAAuthorizationStatus::NotNecessary: return "NotNecessary";
    case IDFAAuthorizationStatus::NotDetermined: return "NotDetermined";
    case IDFAAuthorizationStatus::Restricted: return "Restricted";
    case IDFAAuthorizationStatus::Denied: return "Denied";
    case IDFAAuthorizationStatus::Authorized: return "Authorized";
  }
  // Reached only by a value outside the named ones, which is then reported as its number.
  return std::to_string(static_cast<int>(status));
}

// Cut so that a huge callback text can't flood the log.
std::string Logged(const std::string& text) { return TovanGM::TovGmHelper::LoggedAnswer(text); }

}  // namespace

std::string AppsFlyerUniversalLinkingConfig::Domain() const {
  return SubDomain + std::string(appsflyer::kLinkDomainSuffix);
}

TovanLog::TovLog& TovGMAppsFlyerController::Log() {
  static TovanLog::TovLog log("TovGMAppsFlyerController", TovanLog::DebugLevels::Debug);
  return log;
}

TovGMAppsFlyerController::AuthorizationSource& TovGMAppsFlyerController::Authorization() {
  static AuthorizationSource source;
  return source;
}

void TovGMAppsFlyerController::Report(const std::string& eventName, const appsflyer::EventValues& eventValues) {
  AppsFlyerSdk::SendEvent(eventName, eventValues);
}

// Only true raises the event; its argument says whether a status was found, so _afStatus must be
// set before this is called.
void TovGMAppsFlyerController::SetIsDeeplinkCheckCompleted(bool value) {
  _isDeeplinkCheckCompleted = value;
  if (value) DeeplinkCheckCompleted.Invoke(!_afStatus.empty());
}

void TovGMAppsFlyerController::Start() {
  // Does nothing until the component is set up, and later calls are ignored, so the handlers are
  // connected once.
  if (!_isSetUp || _isStarted) return;
  _isStarted = true;
  // Keeps the object alive across scene loads, as the SDK and the events below call back into it.
  if (engine::World* world = engine::World::Current()) world->DontDestroyOnLoad(gameObject());

  const AuthorizationSource& authorization = Authorization();
  // Connected only while the player has still to answer. If the status is already settled, this
  // run reports no "ATTNativeOverlay".
  if (authorization.isAuthorizationNeeded() &&
      authorization.authorizationStatus() == IDFAAuthorizationStatus::NotDetermined) {
    _onAuthorizationStatusChanged = TovanGM::TovGmIDFAController::AuthorizationStatusChanged.Connect(
        [this](IDFAAuthorizationStatus status) { OnAuthorizationStatusChanged(status); });
    // Recorded so that "ATTNativeOverlay" carries the prompt's real values, and the prompt
    // itself is reported as "Initiated".
    _onNativeUiAuthorizationInitiated = TovanGM::TovGmIDFAController::IDFANativeUiAuthorizationInitiated.Connect(
        [this](bool atStart, bool isInitial, int count) {
          OnNativeUiAuthorizationInitiated(atStart, isInitial, count);
        });
  }

  // The handlers capture this, so their connections are kept in members of the component.
  _onInterstitialStartAttempted =
      TovAdController::InterstitialStartAttempted.Connect([this] { OnInterstitialStartAttempted(); });
  _onAdStarted = TovAdController::AdStarted.Connect([this](AdFormat format) { OnAdStarted(format); });
  _onRewardedVideoFinished = TovAdController::RewardedVideoFinished.Connect(
      [this](const std::string& source, AdUserResult result) { OnRewardedVideoFinished(source, result); });
  _onAdRequestResult = TovAdController::AdRequestResult.Connect(
      [this](AdFormat format, AdNetworkResult result) { OnAdRequestResult(format, result); });

  AppsFlyerSdk::SetIsDebug(false);
  AppsFlyerSdk::StartAdRevenue({appsflyer::MediationNetwork::MoPub});

  // Without a bundle identifier InitSdk is skipped, so this component is not registered as
  // listener from here.
  const std::string& bundleId = engine::Application::identifier();
  if (bundleId.empty()) {
    Log().Warning("Appsflyer cannot be initialized since AndroidId cannot be found in the project.");
  } else {
    // A token already set on the component wins; the installed key is only the fallback, and an
    // empty token is passed on if neither exists.
    if (_devToken.empty()) _devToken = AppsFlyerSdk::InstalledDevKey().devKey.value_or("");
    AppsFlyerSdk::InitSdk(_devToken, bundleId, this);
  }
  AppsFlyerSdk::StartSdk();

  // Nothing of this component is captured: the report may run after it is gone.
  TovanGM::TovGmControllerBase::DoAfterInitialized([] {
    const TovGmConfig* config = TovGm::Config();
    // Checked inside the callback, because the configuration may not exist yet when Start runs.
    if (config == nullptr || !config->IsFirstSession()) return;
    Log().Debug("Sending first session report...");
    Report("FirstSession", {{"Source", TovGmConfig::GetNonEmptyRefSource()}});
    Log().Debug("First session report sent!");
  });
}

// InitSdk was given a raw pointer to this component; it is withdrawn here so that the SDK does not
// call a destroyed listener.
void TovGMAppsFlyerController::OnDestroy() { AppsFlyerSdk::ClearListener(this); }

void TovGMAppsFlyerController::onConversionDataSuccess(const std::string& conversionData) {
  Log().Debug("didReceiveConversionData", Logged(conversionData));
  const std::string appsFlyerId = AppsFlyerSdk::GetAppsFlyerId();
  Log().Debug("AppsFlyerId: " + appsFlyerId);

  // The reader applies the size limit and the excluded fields, and yields the JSON to store, the
  // status and the first-launch flag.
  const ConversionDataReading reading =
      ReadConversionData(conversionData, _excludedFieldList, appsFlyerId, kMaxConversionDataBytes);
  if (!reading.Accepted()) {
    // Nothing of it is stored or sent: the stored conversion data stays as it was.
    Log().Error("Conversion data " + reading.error + "; it is ignored", "onConversionDataSuccess");
    return;
  }
  // Stored on the first launch only, so later callbacks leave the install's data in place. It is
  // written before SetAttribution, which may trigger the attribution update.
  if (reading.isFirstLaunch) {
    Log().Debug("First Launch, writing conversion data");
    TovGmConfig::SetConversionData(reading.storedJson);
  }
  // Runs on every accepted callback, first launch or not, so the deeplink check also completes in
  // later sessions.
  SetAttribution(reading.afStatus);
}

void TovGMAppsFlyerController::onConversionDataFail(const std::string& error) {
  Log().Debug("didReceiveConversionDataWithError", Logged(error));
}

void TovGMAppsFlyerController::onAppOpenAttribution(const std::string& attributionData) {
  Log().Debug("onAppOpenAttribution", Logged(attributionData));
  (void)appsflyer::CallbackStringToDictionary(attributionData);
}

void TovGMAppsFlyerController::onAppOpenAttributionFailure(const std::string& error) {
  Log().Debug("onAppOpenAttributionFailure", Logged(error));
}

// The order matters: the status is stored first, because both the deeplink log line and the
// argument of DeeplinkCheckCompleted are derived from it. An empty status still completes the
// check, with false.
void TovGMAppsFlyerController::SetAttribution(const std::string& status) {
  _afStatus = status;
  Log().Info(IsDeeplinkSession() ? "Valid Deeplink is FOUND!" : "Valid deeplink could NOT be found!");
  if (TovGmConfig::IsAttributionUpdated()) {
    Log().Debug("Attribution is ALREADY updated!");
  } else {
    // Reporting is looked up when the callback runs, since it may not exist before initialization,
    // and is skipped if it is null.
    TovGm::DoAfterInitialized([] {
      if (TovanGM::TovGmReporting* reporting = TovGm::Reporting()) reporting->UpdatePlayerAttribution();
    });
  }
  SetIsDeeplinkCheckCompleted(true);
}

void TovGMAppsFlyerController::OnAuthorizationStatusChanged(IDFAAuthorizationStatus status) {
  const std::string name = StatusName(status);
  Log().Debug("Report Authorization status: ", name);
  ReportAuthorizationEvent(name);
}

// Records the prompt's values before reporting, because ReportAuthorizationEvent reads them from
// the fields. The decision that follows is reported with the same values.
void TovGMAppsFlyerController::OnNativeUiAuthorizationInitiated(bool atStart, bool isInitial, int count) {
  _isAuthorizationInitiatedAtStart = atStart;
  _isInitialAuthorization = isInitial;
  _authorizationCount = count;
  ReportAuthorizationEvent("Initiated");
}

void TovGMAppsFlyerController::ReportAuthorizationEvent(const std::string& decision) {
  // The prompt's values of now: a later prompt must not rewrite an earlier decision's report.
  const bool atStart = _isAuthorizationInitiatedAtStart;
  // If prompt 1 is answered before the game is initialized and prompt 2 then sets the count to 2,
  // the waiting report still says 1.
  const bool isInitial = _isInitialAuthorization;
  const int count = _authorizationCount;
  // Waits for initialization because the test id and group come from the configuration; without
  // one both are sent as "0".
  TovGm::DoAfterInitialized([decision, atStart, isInitial, count] {
    const TovGmConfig* config = TovGm::Config();
    const std::string abTestId = std::to_string(config != nullptr ? config->AbTestId : 0);
    const std::string abTestGroup = std::to_string(config != nullptr ? config->AbTestGroup : 0);
    Log().Debug("ATTNativeOverlay event Reported!\nAbTestId: " + abTestId + "\nAbTestGroup: " + abTestGroup +
                "\nResult: " + decision + "\nAtStart: " + BoolText(atStart) + "\nIsInitial: " + BoolText(isInitial) +
                "\nCount: " + std::to_string(count));
    Report("ATTNativeOverlay", {{"AbTestId", abTestId},
                                {"AbTestGroup", abTestGroup},
                                {"Result", decision},
                                {"AtStart", BoolText(atStart)},
                                {"IsInitial", BoolText(isInitial)},
                                {"Count", std::to_string(count)}});
  });
}

void TovGMAppsFlyerController::OnInterstitialStartAttempted() {
  Log().Debug("Reported InterstitialAttempt");
  Report("InterstitialAttempt");
}

// Formats other than these two are not reported here.
void TovGMAppsFlyerController::OnAdStarted(AdFormat format) {
  if (format == AdFormat::Interstitial) {
    Log().Debug("Reported InterstitialShow");
    Report("InterstitialShow");
  } else if (format == AdFormat::RewardedVideo) {
    Log().Debug("Reported RewardedShow");
    Report("RewardedShow");
  }
}

// A filled banner request is what counts as a watched banner; failed requests and other formats
// are passed over.
void TovGMAppsFlyerController::OnAdRequestResult(AdFormat format, AdNetworkResult result) {
  if (format == AdFormat::Banner && result == AdNetworkResult::Fill) Report("BannerWatched");
}

// A video without a source is logged as a warning and not reported, since "Reason" would be empty.
// The result goes out by name only.
void TovGMAppsFlyerController::OnRewardedVideoFinished(const std::string& videoSource, AdUserResult result) {
  if (videoSource.empty()) {
    Log().Warning("Video source is EMPTY!");
    return;
  }
  Log().Debug("Video Source: " + videoSource);
  Report("RewardedVideoDetails", {{"Reason", videoSource}, {"Result", TovanAd::ToString(result)}});
}

void TovGMAppsFlyerController::DescribeTemplate(engine::ComponentFields<TovGMAppsFlyerController>& f) {
  f.Field("_universalLinkingConfig", &TovGMAppsFlyerController::_universalLinkingConfig);
}

// After this a decision would be reported with count 0 and both flags "False", as if no prompt had
// been shown, and the default authorization source is back in use.
void TovGMAppsFlyerController::ResetForTesting() {
  DeeplinkCheckCompleted.Clear();
  _isAuthorizationInitiatedAtStart = false;
  _authorizationCount = 0;
  _isInitialAuthorization = false;
  Authorization() = AuthorizationSource{};
}

}  // namespace TovanGMAppsFlyer
