/*
 * Reports payments, attribution, push tokens, A/B groups and advertising ids to the server, each
 * in a coroutine of its own, and hands watched ads to the session reporter. A routine tests its
 * preconditions, builds a form on the common player fields, posts it, waits and judges the answer.
 * Attribution, push token and advertising id are tried again after a failed post, and flags in
 * TovGmConfig record their success; payments and A/B groups are posted once and report to a
 * callback. Waits and delays can outlive the reporter, so code that runs after one tests the weak
 * _lifetime token before it touches a member.
 */
#include "gm/tov_gm_reporting.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_config.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_session_reporting.h"
#include "gm/value_text.h"
#include "platform/net/http.h"

namespace TovanGM {
namespace {

using TovanCoroutine::CoroutineController;

TovanLog::TovLog& Log() { return TovGm::Log(); }

// The server gets flags as "1" and "0"; BoolText below serves the log lines only.
const char* Flag(bool value) { return value ? "1" : "0"; }
const char* BoolText(bool value) { return value ? "True" : "False"; }

// Every request of this reporter: the common fields, then the player.
engine::Form PlayerRequest() {
  // The player id is read as the form is built, so each routine checks TovGm::IsInitialized before
  // it calls this.
  engine::Form form = TovGm::CreateRequest();
  form.Add("playerId", std::to_string(TovGm::PlayerId()));
  return form;
}

engine::HttpCallPtr Post(std::string_view endpoint, const engine::Form& form, double timeoutSeconds) {
  return engine::Http::Post(TovGm::EndpointUrl(endpoint), form,
                            {.timeoutSeconds = timeoutSeconds, .chunked = false, .expect100 = false});
}

std::string FailureLine(const char* what, const engine::HttpResult& result) {
  return std::string(what) + "\nresponseCode: " + std::to_string(result.status) + "\nerror: " + result.error +
         "\ntext: " + TovGmHelper::LoggedAnswer(result.body);
}

}  // namespace

// Counts one payment as running for as long as the object lives. It can be moved but not copied,
// so a payment is counted once: construction takes the count from 0 to 1, the move into the
// coroutine leaves it at 1, Release brings it back to 0, and the destructor then finds nothing to
// do. Because the routine owns it, an early co_return gives the count back too.
class TovGmReporting::InFlight {
 public:
  InFlight(int& count, std::weak_ptr<int> alive) : _count(&count), _alive(std::move(alive)) { ++count; }
  InFlight(InFlight&& other) noexcept : _count(std::exchange(other._count, nullptr)), _alive(std::move(other._alive)) {}
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  InFlight& operator=(InFlight&&) = delete;
  ~InFlight() { Release(); }
  void Release() {
    // The counter is a member of the reporter, so the pointer must not be followed once the token
    // has expired. Clearing it makes a second Release harmless.
    if (_count != nullptr && !_alive.expired()) --*_count;
    _count = nullptr;
  }

 private:
  int* _count;
  std::weak_ptr<int> _alive;
};

TovGmReporting::TovGmReporting() {
  _advertisingIdSubscription = TovGmConfig::AdvertisingIdReceived.Connect([this] { OnAdvertisingIdReceived(); });
  // Authorization is watched only while it is still undetermined; the handler drops the
  // subscription at the first change.
  if (TovGmIDFAController::AuthorizationStatus() == IDFAAuthorizationStatus::NotDetermined) {
    _authorizationSubscription = TovGmIDFAController::AuthorizationStatusChanged.Connect(
        [this](IDFAAuthorizationStatus status) { OnAuthorizationStatusChanged(status); });
  }
  _tovGmSessionReporting = std::make_unique<TovGmSessionReporting>();
}

// Defaulted here, where TovGmSessionReporting is a complete type, which deleting it through its
// unique_ptr requires.
TovGmReporting::~TovGmReporting() = default;

void TovGmReporting::ResetForTesting() { _appsFlyerAttributionParameters = nullptr; }

void TovGmReporting::SaveAdWatched(const ImpressionData& impressionData) {
  _tovGmSessionReporting->SaveAdWatched(impressionData);
}

void TovGmReporting::SaveAdWatched(TovanAd::AdFormat adFormat) { _tovGmSessionReporting->SaveAdWatched(adFormat); }

// Runs the action once after _retryInterval, unless the reporter is gone by then, so actions may
// capture a plain this. Neither the number of tries nor the delay changes: an action that fails
// again simply calls Retry again.
void TovGmReporting::Retry(std::function<void()> action) {
  std::weak_ptr<int> alive = _lifetime;
  CoroutineController::DoAfterGivenTime(_retryInterval, [alive, action = std::move(action)] {
    if (!alive.expired()) action();
  });
}

std::string TovGmReporting::PriceText(double price) {
  if (price == 0) return "0";  // no "-0"
  // Fixed notation at the shortest length that reads back as the same value: a decimal as the
  // server reads it, whatever the magnitude.
  char text[400];
  // The buffer holds any finite double, so the error code needs no test: the longest texts have a
  // little over 320 characters, such as 5e-324 with its 324 decimals. Fixed notation writes
  // 0.00001 as "0.00001", not "1e-05".
  const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), price, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

// ---- Payment -------------------------------------------------------------------------------

void TovGmReporting::Payment(bool isSubscription, const std::string& receipt, bool userInitiated,
                             std::optional<double> price, const std::optional<std::string>& currency,
                             PaymentCallback callback) {
  std::weak_ptr<int> alive = _lifetime;
  // The action may run long after Payment has returned, so it captures copies of the arguments. An
  // empty receipt is therefore also reported to the callback only after initialization.
  TovGm::DoAfterInitialized([this, alive, isSubscription, receipt, userInitiated, price, currency, callback] {
    if (alive.expired()) return;
    if (receipt.empty()) {
      Log().Error("Receipt is EMPTY!", "Payment");
      if (callback) callback(false, nullptr);
      return;
    }
    Log().Debug("Payment is started", "Payment");
    // The payment counts as running from here, before the routine takes its first step. The
    // sequence number gives each payment a routine name of its own.
    CoroutineController::StartCoroutine(PaymentRoutine(_lifetime, InFlight(_paymentsInProgress, _lifetime), isSubscription,
                                                       receipt, userInitiated, price, currency, callback),
                                        "PaymentRoutine#" + std::to_string(++_reportSequence));
  });
}

// Takes its arguments by value, because the coroutine frame outlives the call that started it. A
// payment is approved only by status 200 together with a good server result, and a failed one is
// not posted again. The answer passed to the callback is a local of this routine: a callback that
// needs it later must copy it.
engine::Routine TovGmReporting::PaymentRoutine(std::weak_ptr<int> alive, InFlight inFlight, bool isSubscription,
                                               std::string receipt, bool userInitiated, std::optional<double> price,
                                               std::optional<std::string> currency, PaymentCallback callback) {
  if (alive.expired()) co_return;
  if (!TovGm::IsInitialized()) {
    Log().Error("Tovan GM is NOT initialized yet!", "PaymentRoutine");
    co_return;
  }
  // A price that is no number would reach the server as text it cannot read; the purchase is
  // still reported, without it.
  if (price && !std::isfinite(*price)) {
    Log().Error("Payment price is not a finite number; it is not sent", "PaymentRoutine");
    price.reset();
  }
  const std::string priceText = price ? TovGmReporting::PriceText(*price) : std::string();
  Log().Debug("Payment:\nIsSubscription: " + std::string(BoolText(isSubscription)) + "\nPrice: " + priceText +
                  "\nCurrency: " + currency.value_or("") + "\nIsNewPayment: " + BoolText(userInitiated),
              "PaymentRoutine");
  engine::Form form = PlayerRequest();
  form.Add("isSubscription", Flag(isSubscription));
  form.Add("receipt", receipt);
  // An absent price or currency leaves its field out of the form instead of sending it empty.
  if (price) form.Add("price", priceText);
  if (currency) form.Add("currency", *currency);
  form.Add("userInitiated", Flag(userInitiated));
  // Payments use the default time-out of the HTTP options; the other reports here use
  // kRequestTimeoutSeconds.
  const engine::HttpCallPtr call = Post("payment", form, engine::HttpPostOptions{}.timeoutSeconds);
  Log().Debug("Sending PAYMENT request", "PaymentRoutine");
  co_yield engine::WaitForHttp(call);
  // The reporter may be destroyed while the request is out. The routine then ends without calling
  // back, even if the server took the payment.
  if (alive.expired()) co_return;

  const engine::HttpResult& result = call->result();
  // Released before the callbacks, so one that looks at the count or starts another payment no
  // longer finds this one running.
  inFlight.Release();
  if (result.status != 200) {
    Log().Error("Payment REJECTED! responseCode: " + std::to_string(result.status) +
                    " errorCode: " + TovGmHelper::LoggedAnswer(result.body),
                "PaymentRoutine");
    if (callback) callback(false, nullptr);
    co_return;
  }
  GmDictionary answer;
  if (TovGmHelper::GetServerResult(result.body, answer)) {
    if (callback) callback(true, &answer);
    Log().Info("Payment APPROVED!", "PaymentRoutine");
    co_return;
  }
  // Status 200 but no approval: the callback gets the server's answer for its details, or nullptr
  // when none was read from the body.
  if (callback) callback(false, answer.is_null() ? nullptr : &answer);
}

// ---- Attribution ---------------------------------------------------------------------------

void TovGmReporting::UpdatePlayerAttribution() {
  CoroutineController::StartCoroutine(UpdatePlayerAdjustAttributionRoutine(_lifetime));
}

// Does not wait for initialization or for conversion data: if either is missing it logs and ends
// without a retry, so the caller has to start it again. Only a post that fails is repeated.
engine::Routine TovGmReporting::UpdatePlayerAdjustAttributionRoutine(std::weak_ptr<int> alive) {
  if (alive.expired()) co_return;
  constexpr const char* kTag = "UpdatePlayerAdjustAttributionRoutine";
  if (!TovGm::IsInitialized()) {
    Log().Error("Tovan GM is NOT initialized yet!", kTag);
    co_return;
  }
  const std::optional<std::string> conversionData = TovGmConfig::ConversionData();
  if (!conversionData || conversionData->empty()) {
    Log().Error("Conversion Data is EMPTY!", kTag);
    co_return;
  }
  if (TovGmConfig::IsAttributionUpdated()) {
    Log().Error("Player Attribution data is ALREADY updated!", kTag);
    co_return;
  }
  engine::Form form = PlayerRequest();
  form.Add("conversionData", *conversionData);
  const engine::HttpCallPtr call = Post("updatePlayerAppsFlyerAttributes", form, kRequestTimeoutSeconds);
  Log().Debug("Sending UpdatePlayerAppsFlyerAttributes request", kTag);
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;

  const engine::HttpResult& result = call->result();
  GmDictionary answer;
  // Both the status and the server result must be good; a refusal inside a 200 answer leads to the
  // retry as well.
  if (result.status == 200 && TovGmHelper::GetServerResult(result.body, answer)) {
    _appsFlyerAttributionParameters = answer;
    // The sources go before the flag: a kill between the two leaves the flag unset, so the report
    // is sent again and its answer written again. The other way round the sources would be lost.
    // A member that is absent or null leaves the stored value as it was.
    const auto store = [&answer](const char* member, void (*set)(const std::optional<std::string>&)) {
      const auto it = answer.find(member);
      if (it != answer.end() && !it->is_null()) set(ValueText(*it));
    };
    store("refSource", &TovGmConfig::SetRefSource);
    store("refCampaign", &TovGmConfig::SetRefCampaign);
    store("refAdGroup", &TovGmConfig::SetRefAdGroup);
    store("refCreative", &TovGmConfig::SetRefCreative);
    TovGmConfig::SetIsAttributionUpdated(true);
    Log().Debug("Player Attribution data is updated successfully:\nRefSource:" + TovGmConfig::RefSource().value_or("") +
                    "\nRefCampaign:" + TovGmConfig::RefCampaign().value_or("") +
                    "\nRefAdGroup:" + TovGmConfig::RefAdGroup().value_or("") +
                    "\nRefCreative:" + TovGmConfig::RefCreative().value_or(""),
                kTag);
    co_return;
  }
  Log().Error(FailureLine("UpdatePlayerAppsFlyerAttribution FAILED!", result), kTag);
  // The retry starts from the top, so it reads the conversion data afresh and stops if the
  // attribution has been marked as updated in the meantime.
  Retry([this] { UpdatePlayerAttribution(); });
}

// ---- Push token ----------------------------------------------------------------------------

void TovGmReporting::UpdatePushToken(const std::string& pushToken, const std::string& oneSignalId) {
  Log().Debug("Push token update is requested", "UpdatePushToken");
  std::weak_ptr<int> alive = _lifetime;
  TovGm::DoAfterInitialized([this, alive, pushToken, oneSignalId] {
    if (alive.expired()) return;
    CoroutineController::StartCoroutine(UpdatePushTokenRoutine(_lifetime, pushToken, oneSignalId));
  });
}

engine::Routine TovGmReporting::UpdatePushTokenRoutine(std::weak_ptr<int> alive, std::string pushToken, std::string oneSignalId) {
  if (alive.expired()) co_return;
  constexpr const char* kTag = "UpdatePushTokenRoutine";
  if (pushToken.empty()) {
    Log().Error("Push token can NOT be empty", kTag);
    co_return;
  }
  // The flag does not tell tokens apart: while it is set, a different token is not sent either.
  if (TovGmConfig::IsPushTokenSent()) {
    Log().Error("PushToken is ALREADY updated!", kTag);
    co_return;
  }
  if (!TovGm::IsInitialized()) {
    Log().Error("Tovan GM is NOT initialized yet!", kTag);
    co_return;
  }
  engine::Form form = PlayerRequest();
  form.Add("pushToken", pushToken);
  const engine::HttpCallPtr call = Post("updatePlayerPushAttributes", form, kRequestTimeoutSeconds);
  Log().Debug("Sending the push token", kTag);
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;

  const engine::HttpResult& result = call->result();
  GmDictionary answer;
  if (result.status == 200 && TovGmHelper::GetServerResult(result.body, answer)) {
    Log().Debug("Push Token is updated successfully", kTag);
    TovGmConfig::SetIsPushTokenSent(true);
    co_return;
  }
  Log().Error(FailureLine("Push Attributes Update FAILED!", result), kTag);
  // Goes back through UpdatePushToken, so the retry waits for initialization again and passes the
  // same checks.
  Retry([this, pushToken, oneSignalId] { UpdatePushToken(pushToken, oneSignalId); });
}

// ---- A/B test ------------------------------------------------------------------------------

void TovGmReporting::UpdateAbTestAttributes(std::int32_t abTestId, std::int32_t abTestGroup,
                                            std::function<void(bool)> callback) {
  CoroutineController::StartCoroutine(UpdateAbTestAttributesRoutine(_lifetime, abTestId, abTestGroup, std::move(callback)),
                                      "UpdateAbTestAttributesRoutine#" + std::to_string(++_reportSequence));
}

// Makes a single attempt and leaves any repetition to the caller, who learns the outcome from the
// callback. It does not wait for initialization: started too early, it only logs, so start it
// after TovGm is initialized.
engine::Routine TovGmReporting::UpdateAbTestAttributesRoutine(std::weak_ptr<int> alive, std::int32_t abTestId,
                                                              std::int32_t abTestGroup,
                                                              std::function<void(bool)> callback) {
  if (alive.expired()) co_return;
  constexpr const char* kTag = "UpdateAbTestAttributesRoutine";
  if (!TovGm::IsInitialized()) {
    Log().Error("Tovan GM is NOT initialized yet!", kTag);
    co_return;
  }
  engine::Form form = PlayerRequest();
  form.Add("abTestId", std::to_string(abTestId));
  form.Add("abTestGroup", std::to_string(abTestGroup));
  const engine::HttpCallPtr call = Post("updatePlayerAbTestAttributes", form, kRequestTimeoutSeconds);
  Log().Debug("Sending updatePlayerAbTestAttributes request", kTag);
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;

  // The status alone decides; the body of the answer is not read.
  const bool success = call->result().status == 200;
  if (success) {
    Log().Debug("AB Test Attributes is updated successfully", kTag);
  } else {
    Log().Error("AB Test update FAILED!", kTag);
  }
  if (callback) callback(success);
}

// ---- Advertising id ------------------------------------------------------------------------

void TovGmReporting::OnAdvertisingIdReceived() {
  std::weak_ptr<int> alive = _lifetime;
  // Waits for initialization before it reads the configuration. The id is reported from here in
  // the first session only, and passing false lets the updated flag stop a second report.
  TovGmControllerBase::DoAfterInitialized([this, alive] {
    if (alive.expired()) return;
    const TovGmConfig* config = TovGm::Config();
    if (config != nullptr && config->IsFirstSession()) {
      UpdatePlayerAdvertisingId(false);
    } else {
      Log().Debug("Not First Session, Skip Advertiser Id Update", "OnAdvertisingIdReceived");
    }
  });
}

void TovGmReporting::OnAuthorizationStatusChanged(IDFAAuthorizationStatus status) {
  // The first change ends the watch, whatever it brings. On authorization, true bypasses the
  // updated flag, so the id is sent even if one was reported before.
  _authorizationSubscription.Reset();
  if (status == IDFAAuthorizationStatus::Authorized) UpdatePlayerAdvertisingId(true);
}

void TovGmReporting::UpdatePlayerAdvertisingId(bool skipAdvertisingIdUpdated) {
  CoroutineController::StartCoroutine(UpdatePlayerAdvertisingIdRoutine(_lifetime, skipAdvertisingIdUpdated));
}

engine::Routine TovGmReporting::UpdatePlayerAdvertisingIdRoutine(std::weak_ptr<int> alive, bool skipAdvertisingIdUpdated) {
  if (alive.expired()) co_return;
  constexpr const char* kTag = "UpdatePlayerAdvertisingIdRoutine";
  const std::optional<std::string> advertisingId = TovGmConfig::AdvertisingId();
  // With no id, or the placeholder for an empty one, there is nothing to report, so the routine
  // ends without a log line or a retry.
  if (!advertisingId || advertisingId->empty() || *advertisingId == TovGmConfig::kEmptyAdvertisingId) co_return;
  if (!TovGm::IsInitialized()) {
    Log().Error("Tovan GM is NOT initialized yet!", kTag);
    // Unlike the other routines, this one queues itself again when it comes too early. The lambda
    // holds copies, since the coroutine frame ends right after this.
    TovGm::DoAfterInitialized([this, alive, skipAdvertisingIdUpdated] {
      if (!alive.expired()) UpdatePlayerAdvertisingId(skipAdvertisingIdUpdated);
    });
    co_return;
  }
  if (!skipAdvertisingIdUpdated && TovGmConfig::IsAdvertisingIdUpdated()) {
    Log().Info("Advertising Id is ALREADY Sent!", kTag);
    co_return;
  }
  engine::Form form = PlayerRequest();
  form.Add("advertiserId", *advertisingId);
  const engine::HttpCallPtr call = Post("updatePlayerAdvertiserId", form, kRequestTimeoutSeconds);
  Log().Debug("Sending updatePlayerAdvertiserId request", kTag);
  co_yield engine::WaitForHttp(call);
  if (alive.expired()) co_return;

  if (call->result().status == 200) {
    Log().Debug("Player Advertising Id is updated successfully", kTag);
    TovGmConfig::SetIsAdvertisingIdUpdated(true);
    co_return;
  }
  Log().Error("Player Advertising Id could NOT be updated! Retrying...", kTag);
  // The argument is carried into the retry: with false instead, a flag set by an earlier report
  // would stop the resend that authorization asked for.
  Retry([this, skipAdvertisingIdUpdated] { UpdatePlayerAdvertisingId(skipAdvertisingIdUpdated); });
}

}  // namespace TovanGM
