/*
 * Finds the scene's popup, panel and overlay managers on demand and applies the back-button policy
 * through them. The lookups share static caches, and the time of the last press on the main menu
 * is kept between calls.
 */
#include "navigation/nav.h"

#include "navigation/content_params.h"
#include "navigation/overlay_manager.h"
#include "navigation/panel_manager.h"
#include "navigation/popup_manager.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/ui/button.h"

namespace TovanNavigation {
namespace {

template <class T>
T* Lookup(engine::Ref<T>& cache) {
  // A Ref to a destroyed manager gives null, so a new scene's manager is searched for on the next
  // call. A failed search is not remembered and is repeated each time.
  if (T* cached = cache.Get()) return cached;
  engine::World* world = engine::World::Current();
  cache = world != nullptr ? world->FindObjectOfType<T>() : nullptr;
  return cache.Get();
}

}  // namespace

PopupManager* Nav::Popup() { return Lookup(_popup); }
PanelManager* Nav::Panel() { return Lookup(_panel); }
OverlayManager* Nav::Overlay() { return Lookup(_overlay); }

void Nav::DescribeTemplate(engine::ComponentFields<Nav>& f) {
  f.Field("PanelManager", &Nav::PanelManager).Field("PopupManager", &Nav::PopupManager).Field("OverlayManager", &Nav::OverlayManager);
}

void Nav::HandleEscapeButton() {
  if (TovanNavigation::PopupManager* popups = Popup())
    if (PopupView* view = popups->ActivePopupView(); view != nullptr && view->CloseButton) popups->Close();
  TovanNavigation::PanelManager* panels = Panel();
  if (panels == nullptr || !panels->ActiveView) return;
  if (panels->ActiveView->ContentType != CommonContentTypes::MainMenuPanel) {
    panels->ChangePanel(std::string(CommonContentTypes::MainMenuPanel));
    return;
  }
  const engine::DateTime now = engine::DateTime::UtcNow();
  // Presses at 0 and 700 ms quit. Presses at 0 and 1000 ms do not, and the second starts a new
  // window. The initial MinValue keeps the first press outside it.
  if ((now - _lastQuitRequested).TotalMilliseconds() < 1000) {
    engine::Application::Quit();
    return;
  }
  _lastQuitRequested = now;
}

void Nav::ResetForTesting() {
  _popup.Reset();
  _panel.Reset();
  _overlay.Reset();
  _lastQuitRequested = engine::DateTime::MinValue();
}

}  // namespace TovanNavigation
