#pragma once
// PlaceScreenTemplates: puts the publisher's view templates into a UI scene. A scene file can place
// a template but not name the view inside it as a manager's definition, so the views are
// instantiated here under the scene's popup and overlay roots and added to the managers'
// "Default" definitions under their content types. Call it before the managers start (in the
// frame the UI scene is made), so their view-class maps include these views.
//
//   TovanTemplates::PlaceScreenTemplates(*popupRoot, *overlayRoot, *Nav::Popup(), *Nav::Overlay());
//
// The templates are read through engine::Resources with its registry, which must know the
// navigation and screen template types. False, with an error line naming the template, when one
// does not load or lacks its view; the views placed before it stay.

#include <string>
#include <vector>

namespace engine {
class Transform;
}

namespace TovanNavigation {
class PopupManager;
class OverlayManager;
}  // namespace TovanNavigation

namespace TovanTemplates {

struct ScreenTemplate {
  std::string contentType;
  std::string path;       // the template, "Prefabs/Templates/..."
  bool isPopup = false;   // placed under the popup root and defined with the popup manager
};

// The five views, in the order they are placed.
[[nodiscard]] const std::vector<ScreenTemplate>& ScreenTemplates();

bool PlaceScreenTemplates(engine::Transform& popupRoot, engine::Transform& overlayRoot,
                          TovanNavigation::PopupManager& popups, TovanNavigation::OverlayManager& overlays);

}  // namespace TovanTemplates
