#pragma once
// AsyncPopupView: a popup that loads its content before it shows, behind a loading overlay and
// within a time limit. A subclass says what InitializeContent loads and what
// CheckRequiredConditions checks.

#include <string>

#include "foundation/tov_log.h"
#include "navigation/popup_params.h"
#include "navigation/popup_view.h"
#include "platform/core/date_time.h"
#include "platform/routine/routine.h"

namespace TovanNavigation {

class AsyncPopupView : public PopupView {
 public:
  // The parameters of the current opening.
  AsyncPopupParamsPtr PopupParams;

  bool OpenPopup(const PopupParamsPtr& p) override;
  void ClosePopup() override;
  void ClosePopupNow() override;
  void OnOpened() override;
  void CloseButtonClicked() override;

 protected:
  // Whether the popup may open at all; the default says yes.
  virtual bool CheckRequiredConditions(const AsyncPopupParamsPtr& params);
  // Loads what the popup shows; the default waits one frame and ends.
  virtual engine::Routine InitializeContent();

  bool _contentInitialized = false;
  bool _popupOpened = false;
  engine::DateTime _toBeClosedAt;
  TovanLog::TovLog _log{"AsyncPopupView", TovanLog::DebugLevels::Info};

 private:
  static engine::Routine WaitTimer(engine::Ref<AsyncPopupView> self);
  void ContentLoaded(bool stopped);
  void OnLoadingPopupClosed(const std::string& contentType);
  void Show();
  // While the content still loads: stops its routine and the timer and closes the loading overlay.
  void AbandonLoading();
  [[nodiscard]] std::string LoadingOverlayType() const;

  engine::ScopedSubscription overlayClosed_;  // waiting for the loading overlay to close
};

}  // namespace TovanNavigation
