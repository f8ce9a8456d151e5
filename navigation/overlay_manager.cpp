/*
 * Opens and closes overlays one at a time on top of the shared manager cycle. Open refuses early,
 * lets the base make the view active, then hands the parameters to the view; the view's closing
 * report comes back through ContentClosed, which frees the slot for the next overlay.
 */
#include "navigation/overlay_manager.h"

#include <memory>

namespace TovanNavigation {

OverlayView* OverlayManager::ActiveOverlayView() {
  ContentBase* view = ActiveView.Get();
  if (view == nullptr) return nullptr;
  auto* overlay = dynamic_cast<OverlayView*>(view);
  if (overlay == nullptr) Log.Error("The active view of " + view->ContentType + " is not an overlay view");
  return overlay;
}

bool OverlayManager::RefuseWhileActive(const std::string& contentType) {
  ContentBase* active = ActiveView.Get();
  if (active == nullptr) return false;
  Log.Error("Can NOT open " + contentType + " overlay because " + active->ContentType + " is ALREADY active!");
  return true;
}

ContentBase* OverlayManager::Open(const std::string& contentType) {
  if (RefuseWhileActive(contentType)) return nullptr;
  return Open(std::make_shared<OverlayParams>(contentType));
}

ContentBase* OverlayManager::Open(const OverlayParamsPtr& p) {
  // Null parameters pass this check and the next one, so that Initialize reports them.
  if (p != nullptr && RefuseWhileActive(p->ContentType)) return nullptr;
  Log.Debug("Opening Overlay: " + (p != nullptr ? p->ContentType : std::string()));
  // Checked before Initialize, which would otherwise raise Opening and make a view active that
  // cannot be opened as an overlay.
  if (!DefinedAs<OverlayView>(p, "an overlay")) return nullptr;
  if (Initialize(p) == nullptr) return nullptr;
  OverlayView* view = ActiveOverlayView();
  if (view == nullptr) return nullptr;
  view->OpenOverlay(p);
  // Asked again rather than returning view: if the overlay has already closed during OpenOverlay,
  // the result is null.
  return ActiveOverlayView();
}

void OverlayManager::Close() {
  // Closing is raised first, while the view is still active and its type can be reported.
  ContentManagerBase::Close();
  if (OverlayView* view = ActiveOverlayView()) {
    Log.Debug("Closing Overlay: " + view->ContentType);
    view->Close();
  }
}

void OverlayManager::CloseButtonClicked() {
  OverlayView* view = ActiveOverlayView();
  if (view == nullptr) {
    Log.Error("ActivePopupView is NULL!");
    return;
  }
  view->CloseButtonClicked();
}

void OverlayManager::ContentClosed(bool isSuccess) {
  if (OverlayView* view = ActiveOverlayView()) {
    // Must be stored before the base call, which resets ActiveView.
    PreviousOverlayView = view;
    Log.Debug("Overlay Closed: " + view->ContentType);
  }
  ContentManagerBase::ContentClosed(isSuccess);
}

OverlayView* OverlayManager::GetOverlayView(const std::string& contentType) {
  const engine::Ref<ContentBase>* definition = Definitions().Find(contentType);
  // An unknown type, an empty reference and a view of another class all end as null here and share
  // one error line.
  auto* view = definition != nullptr ? dynamic_cast<OverlayView*>(definition->Get()) : nullptr;
  if (view == nullptr) Log.Error("Content type " + contentType + " is not defined as an overlay!");
  return view;
}

}  // namespace TovanNavigation
