#pragma once
// TovGmReporting: reports facts about the player to the tracking server: purchases
// ("payment"), the AppsFlyer attribution ("updatePlayerAppsFlyerAttributes"), the push token
// ("updatePlayerPushAttributes"), an A/B test assignment ("updatePlayerAbTestAttributes") and
// the advertising id ("updatePlayerAdvertiserId"). It also owns the session reporter and hands
// it the ads wrapper's ad events.
//
// The attribution, push token and advertising id go once per install: each has a stored flag in
// TovGmConfig that is set only after the server took the report, so a kill before that sends it
// again (the server takes a repeat). Those three retry every 10 seconds of real time without
// limit; payments and A/B test reports are sent once per call and never retried.
//
// The receipt, the push token and the push service id are never written to a log.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/tov_log.h"
#include "gm/ad_format.h"
#include "gm/impression_data.h"
#include "gm/tov_gm_helper.h"
#include "gm/tov_gm_idfa_controller.h"
#include "platform/core/event.h"
#include "platform/routine/routine.h"

namespace TovanGM {

class TovGmSessionReporting;

class TovGmReporting {
 public:
  // Called with the outcome and the parsed answer (null when there was none to parse).
  using PaymentCallback = std::function<void(bool success, const GmDictionary* answer)>;

  static constexpr float _retryInterval = 10;  // seconds of real time
  static constexpr double kRequestTimeoutSeconds = 10;

  TovGmReporting();
  ~TovGmReporting();
  TovGmReporting(const TovGmReporting&) = delete;
  TovGmReporting& operator=(const TovGmReporting&) = delete;

  // Passed unchanged to the session reporter.
  void SaveAdWatched(const ImpressionData& impressionData);
  void SaveAdWatched(TovanAd::AdFormat adFormat);

  // Reports a purchase once the handshake is done. `price` goes only when given, `currency` only
  // when not null. Each call is reported on its own, also while an earlier one is in flight.
  void Payment(bool isSubscription, const std::string& receipt, bool userInitiated, std::optional<double> price,
               const std::optional<std::string>& currency, PaymentCallback callback);
  [[nodiscard]] bool IsPaymentInProgress() const { return _paymentsInProgress > 0; }

  // Sends the stored conversion data, unless it was sent already.
  void UpdatePlayerAttribution();
  // Sends the push token once per install; the push service id is not sent.
  void UpdatePushToken(const std::string& pushToken, const std::string& oneSignalId);
  // Reports an A/B test assignment; the callback gets whether the server took it (status 200).
  // Nothing is called back before the handshake.
  void UpdateAbTestAttributes(std::int32_t abTestId, std::int32_t abTestGroup, std::function<void(bool)> callback);
  // Sends the stored advertising id; `skipAdvertisingIdUpdated` sends it even if it went before.
  void UpdatePlayerAdvertisingId(bool skipAdvertisingIdUpdated);

  // The config's advertising id answer carried a real id: reported on the first session only.
  void OnAdvertisingIdReceived();
  // The user answered the tracking question: once authorized the id goes again.
  void OnAuthorizationStatusChanged(IDFAAuthorizationStatus status);

  [[nodiscard]] TovGmSessionReporting& SessionReporting() { return *_tovGmSessionReporting; }

  // The last successful attribution answer; null before one.
  [[nodiscard]] static const GmDictionary& AppsFlyerAttributionParameters() { return _appsFlyerAttributionParameters; }

  // The "price" field: the shortest culture-independent decimal that reads back as the value,
  // never in exponent form.
  [[nodiscard]] static std::string PriceText(double price);

  // Forgets the attribution answer, as at process start.
  static void ResetForTesting();

 private:
  // Counts a payment as in progress from its start until its routine is gone, however it ends.
  class InFlight;
  // Each routine gets the reporter's lifetime at its start and checks it after every wait: a
  // routine may outlive the reporter that made it.
  engine::Routine PaymentRoutine(std::weak_ptr<int> alive, InFlight inFlight, bool isSubscription, std::string receipt,
                                 bool userInitiated, std::optional<double> price, std::optional<std::string> currency,
                                 PaymentCallback callback);
  engine::Routine UpdatePlayerAdjustAttributionRoutine(std::weak_ptr<int> alive);
  engine::Routine UpdatePushTokenRoutine(std::weak_ptr<int> alive, std::string pushToken, std::string oneSignalId);
  engine::Routine UpdateAbTestAttributesRoutine(std::weak_ptr<int> alive, std::int32_t abTestId,
                                                std::int32_t abTestGroup, std::function<void(bool)> callback);
  engine::Routine UpdatePlayerAdvertisingIdRoutine(std::weak_ptr<int> alive, bool skipAdvertisingIdUpdated);
  // Runs the action after the retry interval, unless this reporter is gone by then.
  void Retry(std::function<void()> action);

  static inline GmDictionary _appsFlyerAttributionParameters;

  std::unique_ptr<TovGmSessionReporting> _tovGmSessionReporting;
  int _paymentsInProgress = 0;
  // Payments and A/B test reports each run under a key of their own: under one shared key a
  // second report while the first is in flight would be refused, lost without a callback.
  std::uint64_t _reportSequence = 0;
  engine::ScopedSubscription _advertisingIdSubscription;
  engine::ScopedSubscription _authorizationSubscription;
  // Delayed actions and routines hold this weakly, so none touches a reporter that is gone.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace TovanGM
