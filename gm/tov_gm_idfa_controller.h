#pragma once
// TovGmIDFAController: whether the user must be asked for permission to track, and the answer.
// Only iOS asks; on the other platforms (Android, this build's) the status stays NotNecessary,
// no event is raised and every attempt finishes at once.

#include <functional>
#include <memory>

#include "foundation/tov_log.h"
#include "platform/core/event.h"

namespace TovanGM {

class RemoteInt;
class RemoteBool;

enum class IDFAAuthorizationStatus { NotNecessary = -1, NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class TovGmIDFAController {
 public:
  static inline engine::Event<IDFAAuthorizationStatus> AuthorizationStatusChanged;
  static inline engine::Event<bool, bool> IDFACustomUiAuthorizationInitiated;       // atStart, isInitial
  static inline engine::Event<bool, bool, int> IDFANativeUiAuthorizationInitiated;  // atStart, isInitial, count

  [[nodiscard]] static IDFAAuthorizationStatus AuthorizationStatus();

  [[nodiscard]] static bool IsAuthorizationNeeded();
  // Keeps the callback for the end of the attempt; here the attempt ends at once.
  static void TryToInitiateAuthorization(bool overrideInterval, bool atStart, std::function<void()> callback);
  // Runs the kept callback, if any, and forgets it.
  static void ExecuteCallback();
  static void TriggerRequestAuthorization(bool atStart, bool isInitial);
  static void RequestAuthorization(bool atStart, bool isInitial);
  // Makes the remote settings of the authorization flow.
  static void Initialize();

  [[nodiscard]] static bool IDFAAuthorizationRequested();
  [[nodiscard]] static int IDFAAuthorizationTotalTryCount();
  [[nodiscard]] static bool IDFAAuthorizationInGameInitialShown();

  static void ResetForTesting();

 private:
  static TovanLog::TovLog& Log();
};

}  // namespace TovanGM
