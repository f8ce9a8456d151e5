/*
 * Keeps one dimming background behind the front-most popup or overlay and hangs chosen scene
 * objects on it so that they stay above the dimming. Awake records where those objects belong and
 * connects to both managers, whose events drive the rest. A view opening or closing first re-sorts
 * the objects through Lift, then the background is moved, kept or hidden. An open overlay takes
 * precedence over popups.
 */
#include "navigation/blacken_manager.h"

#include <algorithm>
#include <cctype>

#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "navigation/popup_manager.h"
#include "platform/core/game_object.h"

namespace TovanNavigation {
namespace {

bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string ActiveType(ContentManagerBase* manager) {
  return manager != nullptr && manager->ActiveView ? manager->ActiveView->ContentType : std::string();
}

}  // namespace

void BlackenManager::Awake() {
  // Recorded before the events are connected: once Lift has moved an object its parent is the
  // background, and its home would be lost.
  for (NonBlockedObjectInfo& info : _nonBlockedObjects)
    info.OriginalParent = info.Object ? info.Object->parent() : nullptr;
  if (OverlayManager* overlays = Nav::Overlay()) {
    overlayOpening_ = overlays->Opening.Connect([this](const std::string& t) { OnOverlayOpening(t); });
    overlayClosed_ = overlays->Closed.Connect([this](const std::string& t) { OnOverlayClosed(t); });
  }
  if (PopupManager* popups = Nav::Popup()) {
    popupOpening_ = popups->Opening.Connect([this](const std::string& t) { OnPopupOpening(t); });
    popupClosed_ = popups->Closed.Connect([this](const std::string& t) { OnPopupClosed(t); });
    allPopupsClosed_ = popups->AllPopupsClosed.Connect([this] { OnAllPopupsClosed(); });
  }
}

void BlackenManager::ShowBackgroundUnder(engine::Transform* root) {
  engine::Transform* background = _backgroundObject.Get();
  if (background == nullptr) return;
  if (!background->gameObject().activeSelf()) background->gameObject().SetActive(true);
  // The first child of the root is drawn behind everything else under it.
  if (root != nullptr) background->SetParent(root, true);
  background->SetAsFirstSibling();
}

void BlackenManager::HideBackground() {
  if (engine::Transform* background = _backgroundObject.Get()) background->gameObject().SetActive(false);
}

void BlackenManager::OnOverlayOpening(const std::string& contentType) {
  if (engine::Transform* background = _backgroundObject.Get())
    if (!background->gameObject().activeSelf()) background->gameObject().SetActive(true);
  Lift({"", contentType});
  ShowBackgroundUnder(_overlayRoot.Get());
}

void BlackenManager::OnPopupOpening(const std::string& contentType) {
  Lift({contentType, ""});
  // An open overlay holds the background under its own root, so a popup opening meanwhile must not
  // pull it away.
  if (OverlayManager* overlays = Nav::Overlay(); overlays != nullptr && overlays->ActiveView) return;
  ShowBackgroundUnder(_popupRoot.Get());
}

void BlackenManager::OnOverlayClosed(const std::string& /*contentType*/) {
  // The manager clears its active view before it raises Closed, so the empty state resolves to the
  // popup alone. Lifted objects go home before the background is hidden, as children of an
  // inactive object vanish with it.
  Lift({});
  PopupManager* popups = Nav::Popup();
  if (popups == nullptr || !popups->ActiveView) {
    HideBackground();
    return;
  }
  ShowBackgroundUnder(_popupRoot.Get());
}

void BlackenManager::OnPopupClosed(const std::string& /*contentType*/) {
  Lift({});  // the background stays: between two waiting popups it does not flicker
}

void BlackenManager::OnAllPopupsClosed() {
  if (OverlayManager* overlays = Nav::Overlay(); overlays != nullptr && overlays->ActiveView) return;
  HideBackground();
}

// A type passed in wins over the manager's active view because Opening is raised before ActiveView
// is set; a blank one is filled in from the manager.
void BlackenManager::Lift(const ViewState& state) {
  const std::string overlay = Blank(state.Overlay) ? ActiveType(Nav::Overlay()) : state.Overlay;
  const std::string popup = Blank(state.Popup) ? ActiveType(Nav::Popup()) : state.Popup;
  engine::Transform* background = _backgroundObject.Get();
  for (NonBlockedObjectInfo& info : _nonBlockedObjects) {
    engine::Transform* object = info.Object.Get();
    if (object == nullptr) continue;
    // Popup types count only while no overlay is up: with popup A active and LoadingOverlay
    // opening, an object listed for A alone fails this test.
    if ((Blank(overlay) && Contains(info.ContentTypes, popup)) || Contains(info.ContentTypes, overlay)) {
      if (background != nullptr) object->SetParent(background, true);
      return;  // the objects after it are not visited
    }
    object->SetParent(info.OriginalParent.Get(), true);
    // Restored objects go to the front of the child list, not to their old index: A then B under
    // one parent end up as B, A.
    object->SetAsFirstSibling();
  }
}

}  // namespace TovanNavigation
