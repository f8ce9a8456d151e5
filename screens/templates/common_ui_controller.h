#pragma once
// CommonUiController: the glue between the back-end client and the navigation framework. It
// starts itself when the app loads (an engine::AppLoad step) and only subscribes: a required
// update registers the update popup as a stack popup; a request for the custom consent screen
// opens the consent overlay, at once when no overlay is active, else as soon as an overlay has
// closed. Process-wide state: the flags of the last consent request and the subscriptions.

#include "platform/core/event.h"

namespace TovanTemplates {

class CommonUiController {
 public:
  // The load-time step (registered as "TovanTemplates.CommonUiController"); calling it again
  // replaces the subscriptions rather than doubling them.
  static void Initialize();

  // The flags of the last consent request.
  [[nodiscard]] static bool OpenedAtStart() { return _openedAtStart; }
  [[nodiscard]] static bool IsInitial() { return _isInitial; }
  // A consent request waits for the active overlay to close.
  [[nodiscard]] static bool IsWaitingForOverlayToClose() { return static_cast<bool>(_overlayClosed); }

  // Back to a process that never loaded: no subscriptions, flags cleared.
  static void ResetForTesting();

 private:
  static void OnUpdateRequired();
  static void OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial);
  static void OnOverlayClosed(const std::string& contentType);
  static void OpenConsentOverlay();

  static inline bool _openedAtStart = false;
  static inline bool _isInitial = false;
  static inline engine::ScopedSubscription _updateRequired;
  static inline engine::ScopedSubscription _customUiAuthorizationInitiated;
  static inline engine::ScopedSubscription _overlayClosed;  // while a consent request waits
};

}  // namespace TovanTemplates
