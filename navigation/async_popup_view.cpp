/*
 * Takes a popup through its opening in steps: prepare the parameters, show the loading overlay,
 * load the content beside a deadline timer, then close the overlay and show the popup. OpenPopup
 * starts both routines; ContentLoaded stops the timer, and OnLoadingPopupClosed shows the popup
 * once the overlay is gone. Two flags mark how far the opening has come, and both close methods
 * end a load still running before they close the popup.
 */
#include "navigation/async_popup_view.h"

#include <memory>

#include "foundation/coroutine_controller.h"
#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "navigation/overlay_params.h"

namespace TovanNavigation {

using TovanCoroutine::CoroutineController;

bool AsyncPopupView::CheckRequiredConditions(const AsyncPopupParamsPtr& /*params*/) { return true; }

engine::Routine AsyncPopupView::InitializeContent() { co_yield nullptr; }

std::string AsyncPopupView::LoadingOverlayType() const {
  return PopupParams != nullptr ? PopupParams->LoadingOverlayContentType : AsyncPopupParams::kDefaultLoadingOverlay;
}

bool AsyncPopupView::OpenPopup(const PopupParamsPtr& p) {
  _contentInitialized = false;
  _popupOpened = false;
  auto async = std::dynamic_pointer_cast<AsyncPopupParams>(p);
  // Plain parameters are copied into async ones with a wait of -1, which means no deadline below;
  // null stays null.
  PopupParams = async != nullptr ? async : (p != nullptr ? std::make_shared<AsyncPopupParams>(*p, -1) : nullptr);
  Initialize(PopupParams);  // not shown yet
  // Receives null when the caller passed plain parameters, even though PopupParams is set by then.
  if (!CheckRequiredConditions(async)) {
    Close();
    return false;
  }
  if (PopupParams != nullptr && PopupParams->ShowLoadingOverlay)
    if (OverlayManager* overlays = Nav::Overlay())
      overlays->Open(std::make_shared<OverlayParams>(PopupParams->LoadingOverlayContentType, false, false, false));
  const int limit = PopupParams != nullptr ? PopupParams->WaitTimeInSeconds : -1;
  _toBeClosedAt = limit == -1 ? engine::DateTime::MaxValue() : engine::DateTime::UtcNow().AddSeconds(limit);
  const engine::Ref<AsyncPopupView> self(this);
  CoroutineController::StartCoroutine(WaitTimer(self));
  // The callback may run after the view is gone, so it holds a Ref and checks it first.
  CoroutineController::StartCoroutine(InitializeContent(), false, [self](bool stopped) {
    if (AsyncPopupView* view = self.Get()) view->ContentLoaded(stopped);
  });
  return true;
}

engine::Routine AsyncPopupView::WaitTimer(engine::Ref<AsyncPopupView> self) {
  for (;;) {
    if (!self) co_return;
    // Checked about every 0.1 second of real time, so a limit of 5 closes the popup slightly after
    // 5 seconds.
    if (self->_toBeClosedAt < engine::DateTime::UtcNow()) break;
    co_yield engine::WaitForSecondsRealtime(0.1);
  }
  self->_log.Info("Waiting timer has finished. Closing popup!");
  self->ClosePopup();
}

void AsyncPopupView::AbandonLoading() {
  if (_contentInitialized) return;
  // The keyed controller knows each routine by its procedure: ask with a routine of the same one.
  const engine::Ref<AsyncPopupView> self(this);
  if (CoroutineController::IsCoroutineRunning(WaitTimer(self))) CoroutineController::StopCoroutine(WaitTimer(self));
  if (CoroutineController::IsCoroutineRunning(InitializeContent()))
    CoroutineController::StopCoroutine(InitializeContent());
  if (OverlayManager* overlays = Nav::Overlay(); overlays != nullptr && overlays->ActiveView) overlays->Close();
}

void AsyncPopupView::ContentLoaded(bool stopped) {
  // A stopped load must not show the popup; AbandonLoading stops it on the way to closing.
  if (stopped) return;
  const engine::Ref<AsyncPopupView> self(this);
  if (CoroutineController::IsCoroutineRunning(WaitTimer(self))) CoroutineController::StopCoroutine(WaitTimer(self));
  // Set before the overlay closes, because OnLoadingPopupClosed shows the popup only when this is
  // true.
  _contentInitialized = true;
  OverlayManager* overlays = Nav::Overlay();
  const bool overlayShown = PopupParams != nullptr && PopupParams->ShowLoadingOverlay;
  if (!overlayShown || overlays == nullptr || !overlays->ActiveView) {
    Show();
    return;
  }
  // Connected before Close, so a Closed event raised during that call is not missed.
  overlayClosed_ = overlays->Closed.Connect([self](const std::string& contentType) {
    if (AsyncPopupView* view = self.Get()) view->OnLoadingPopupClosed(contentType);
  });
  overlays->Close();
}

void AsyncPopupView::OnLoadingPopupClosed(const std::string& contentType) {
  if (contentType != LoadingOverlayType()) return;  // another overlay: keep waiting
  overlayClosed_.Reset();
  if (_contentInitialized) Show();
}

void AsyncPopupView::Show() {
  // The type needs its qualified name because the member PopupParams hides it here.
  PopupView::Open(std::static_pointer_cast<TovanNavigation::PopupParams>(PopupParams));
  SetCloseButtonVisibility(false);
  OpeningAnimation();
}

void AsyncPopupView::OnOpened() {
  PopupView::OnOpened();
  _popupOpened = true;
}

void AsyncPopupView::CloseButtonClicked() {
  if (_popupOpened) PopupView::CloseButtonClicked();
}

void AsyncPopupView::ClosePopup() {
  // Has to come before the flag is reset: otherwise a popup already loaded would count as still
  // loading, and the active overlay would be closed.
  AbandonLoading();
  Close();
  _contentInitialized = false;  // an overlay close still on its way must not show the popup
}

void AsyncPopupView::ClosePopupNow() {
  // Without this a load that ends after the close would show a popup the manager no longer has.
  AbandonLoading();
  PopupView::ClosePopupNow();
  _contentInitialized = false;
}

}  // namespace TovanNavigation
