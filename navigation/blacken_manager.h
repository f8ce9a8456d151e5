#pragma once
// BlackenManager: the dimming background behind the top-most popup or overlay, and the UI
// elements lifted above it while particular popups or overlays are shown. It works from the
// overlay and popup managers' events, which it hears from its creation to its destruction.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/template_registry.h"

namespace TovanNavigation {

struct NonBlockedObjectInfo {
  engine::Ref<engine::Transform> Object;
  engine::Ref<engine::Transform> OriginalParent;  // recorded when the manager is created
  std::vector<std::string> ContentTypes;          // the popups and overlays it stays above the dimming for

  static void DescribeTemplate(engine::FieldBuilder<NonBlockedObjectInfo>& f) {
    f.Field("Object", &NonBlockedObjectInfo::Object).Field("ContentTypes", &NonBlockedObjectInfo::ContentTypes);
  }
};

// The content types being opened; either may be empty.
struct ViewState {
  std::string Popup;
  std::string Overlay;
};

class BlackenManager : public engine::Component {
 public:
  engine::Ref<engine::Transform> _popupRoot;
  engine::Ref<engine::Transform> _overlayRoot;
  engine::Ref<engine::Transform> _backgroundObject;
  std::vector<NonBlockedObjectInfo> _nonBlockedObjects;

  static void DescribeTemplate(engine::ComponentFields<BlackenManager>& f) {
    f.Field("_popupRoot", &BlackenManager::_popupRoot)
        .Field("_overlayRoot", &BlackenManager::_overlayRoot)
        .Field("_backgroundObject", &BlackenManager::_backgroundObject)
        .Field("_nonBlockedObjects", &BlackenManager::_nonBlockedObjects);
  }

 protected:
  void Awake() override;

 private:
  void OnOverlayOpening(const std::string& contentType);
  void OnPopupOpening(const std::string& contentType);
  void OnOverlayClosed(const std::string& contentType);
  void OnPopupClosed(const std::string& contentType);
  void OnAllPopupsClosed();
  void Lift(const ViewState& state);
  void ShowBackgroundUnder(engine::Transform* root);
  void HideBackground();

  // The managers' events, heard until this manager goes (or the managers do).
  engine::ScopedSubscription overlayOpening_, overlayClosed_, popupOpening_, popupClosed_, allPopupsClosed_;
};

}  // namespace TovanNavigation
