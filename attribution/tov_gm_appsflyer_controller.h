#pragma once
// TovGMAppsFlyerController: the bridge to the attribution service. A single-instance component on
// a persistent scene object: when it starts it starts the SDK (developer key, ad-revenue module
// for the mediation type), listens to the ad controller's static events and, on the first
// session, reports "FirstSession". It is the SDK's conversion-data listener: on the install's
// first launch it strips the noisy keys from the conversion data and stores the rest in the
// back-end client's configuration, asks the back-end client to send the attribution once, and
// decides whether the session came from a deep link (DeeplinkCheckCompleted).
//
//   TovanGMAppsFlyer::TovGMAppsFlyerController::Report("ATTCustomOverlay",
//                                                      {{"Result", "Allow"}, {"Count", "3"}});
//
// Conversion data is outside input: text that is not a JSON object, members of the wrong kind
// or text beyond kMaxConversionDataBytes is logged and ignored, and the stored configuration is
// left as it was. Main thread only; the SDK calls back on the main thread.

#include <cstddef>
#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "foundation/singleton_behaviour.h"
#include "foundation/tov_log.h"
#include "gm/tov_gm_idfa_controller.h"
#include "platform/core/event.h"
#include "platform/resources/template_registry.h"
#include "platform/sdk/appsflyer/appsflyer_event_values.h"
#include "platform/sdk/appsflyer/appsflyer_listener.h"

namespace TovanGMAppsFlyer {

// Link settings; nothing at run time reads them.
struct AppsFlyerUniversalLinkingConfig {
  std::string SubDomain;
  bool isTargetingAndroid = false;
  std::string PathPrefix;

  // SubDomain followed by the service's link-domain suffix.
  [[nodiscard]] std::string Domain() const;

  static void DescribeTemplate(engine::FieldBuilder<AppsFlyerUniversalLinkingConfig>& f) {
    f.Field("SubDomain", &AppsFlyerUniversalLinkingConfig::SubDomain)
        .Field("isTargetingAndroid", &AppsFlyerUniversalLinkingConfig::isTargetingAndroid)
        .Field("PathPrefix", &AppsFlyerUniversalLinkingConfig::PathPrefix);
  }
};

class TovGMAppsFlyerController : public TovanUtils::SingletonBehaviour<TovGMAppsFlyerController>,
                                 public appsflyer::IAppsFlyerConversionData {
 public:
  // Conversion data longer than this is refused unread: real answers are a few kilobytes.
  static constexpr std::size_t kMaxConversionDataBytes = 64 * 1024;

  // Raised once per run, when the conversion data has been processed: true when it carried a
  // non-empty "af_status".
  static inline engine::Event<bool> DeeplinkCheckCompleted;

  // Sends the event through the SDK now; values keep their order.
  static void Report(const std::string& eventName, const appsflyer::EventValues& eventValues = {});

  // The developer key: a setting of the installation, never part of a template. Left empty, it
  // is read at start from where the SDK's settings say the installation keeps it (an environment
  // variable, else a file in the data folder); never written to a log.
  std::string _devToken;
  // Editor setting.
  AppsFlyerUniversalLinkingConfig _universalLinkingConfig;

  // The 19 conversion-data keys removed before storing, in order.
  [[nodiscard]] const std::vector<std::string>& ExcludedFieldList() const { return _excludedFieldList; }

  [[nodiscard]] bool IsDeeplinkCheckCompleted() const { return _isDeeplinkCheckCompleted; }
  // Setting true raises DeeplinkCheckCompleted(the status is not empty).
  void SetIsDeeplinkCheckCompleted(bool value);
  // The status is not exactly "Organic" (an empty or missing one counts as a deep link).
  [[nodiscard]] bool IsDeeplinkSession() const { return _afStatus != "Organic"; }
  // The conversion data's "af_status"; empty before it arrived or when it had none.
  [[nodiscard]] const std::string& AfStatus() const { return _afStatus; }

  // The consent-prompt values reported with "ATTNativeOverlay".
  [[nodiscard]] static bool IsAuthorizationInitiatedAtStart() { return _isAuthorizationInitiatedAtStart; }
  [[nodiscard]] static int AuthorizationCount() { return _authorizationCount; }
  [[nodiscard]] static bool IsInitialAuthorization() { return _isInitialAuthorization; }

  // The conversion-data listener, called by the SDK on the main thread.
  void onConversionDataSuccess(const std::string& conversionData) override;
  void onConversionDataFail(const std::string& error) override;
  void onAppOpenAttribution(const std::string& attributionData) override;
  void onAppOpenAttributionFailure(const std::string& error) override;

  static void DescribeTemplate(engine::ComponentFields<TovGMAppsFlyerController>& f);

  // Drops the static events' subscribers and the static consent values (tests).
  static void ResetForTesting();

 protected:
  void OnAwake() override { _isSetUp = true; }
  void Start() override;
  void OnDestroy() override;

 private:
  friend struct TovGMAppsFlyerControllerProbe;  // tests stand in for a platform that asks for consent

  void SetAttribution(const std::string& status);
  void OnAuthorizationStatusChanged(TovanGM::IDFAAuthorizationStatus status);
  void OnNativeUiAuthorizationInitiated(bool atStart, bool isInitial, int count);
  static void ReportAuthorizationEvent(const std::string& decision);

  void OnInterstitialStartAttempted();
  void OnAdStarted(TovanAd::AdFormat format);
  void OnAdRequestResult(TovanAd::AdFormat format, TovanAd::AdNetworkResult result);
  void OnRewardedVideoFinished(const std::string& videoSource, TovanAd::AdUserResult result);

  // Where the tracking authorization is read: the back-end client's controller, unless a test
  // stands in for a platform that asks.
  struct AuthorizationSource {
    bool (*isAuthorizationNeeded)() = &TovanGM::TovGmIDFAController::IsAuthorizationNeeded;
    TovanGM::IDFAAuthorizationStatus (*authorizationStatus)() = &TovanGM::TovGmIDFAController::AuthorizationStatus;
  };
  static AuthorizationSource& Authorization();
  static TovanLog::TovLog& Log();

  std::vector<std::string> _excludedFieldList{"click_time",     "is_branded_link",   "ts",
                                              "agency",         "http_referrer",     "af_cpi",
                                              "cost_cents_USD", "is_universal_link", "install_time",
                                              "iscache",        "af_click_lookback", "af_r",
                                              "clickid",        "is_first_launch",   "redirect_response_data",
                                              "orig_cost",      "match_type",        "retargeting_conversion_type",
                                              "af_message"};
  bool _isDeeplinkCheckCompleted = false;
  std::string _afStatus;
  bool _isSetUp = false;  // OnAwake ran: this is the single instance, not a duplicate
  bool _isStarted = false;

  static inline bool _isAuthorizationInitiatedAtStart = false;
  static inline int _authorizationCount = 0;
  static inline bool _isInitialAuthorization = false;

  engine::ScopedSubscription _onAuthorizationStatusChanged;
  engine::ScopedSubscription _onNativeUiAuthorizationInitiated;
  engine::ScopedSubscription _onInterstitialStartAttempted;
  engine::ScopedSubscription _onAdStarted;
  engine::ScopedSubscription _onRewardedVideoFinished;
  engine::ScopedSubscription _onAdRequestResult;
};

}  // namespace TovanGMAppsFlyer
