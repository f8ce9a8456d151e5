/*
 * Walks a fixed table of view templates: each is loaded, instantiated under the root for its kind,
 * searched for its view component and added to the matching manager. The first failure ends the
 * walk, so the entries after it are not placed.
 */
#include "screens/templates/place_screen_templates.h"

#include "foundation/tov_log.h"
#include "navigation/content_base.h"
#include "navigation/content_manager_base.h"
#include "navigation/content_params.h"
#include "navigation/overlay_manager.h"
#include "navigation/popup_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "screens/templates/ad_content_types.h"

namespace TovanTemplates {

const std::vector<ScreenTemplate>& ScreenTemplates() {
  using TovanNavigation::CommonContentTypes;
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<ScreenTemplate> templates = {
      {CommonContentTypes::UpdateRequiredPopup, "Prefabs/Templates/UpdateRequiredPopup", true},
      {CommonContentTypes::LoadingOverlay, "Prefabs/Templates/LoadingOverlay", false},
      {CommonContentTypes::NoInternetOverlay, "Prefabs/Templates/NoInternetOverlay", false},
      {AdContentTypes::AdsNotReadyOverlay, "Prefabs/Templates/AdsNotReadyOverlay", false},
      {CommonContentTypes::IDFAAuthorizationOverlay, "Prefabs/Templates/IDFAAuthorizationOverlay", false},
  };
  return templates;
}

bool PlaceScreenTemplates(engine::Transform& popupRoot, engine::Transform& overlayRoot,
                          TovanNavigation::PopupManager& popups, TovanNavigation::OverlayManager& overlays) {
  for (const ScreenTemplate& t : ScreenTemplates()) {
    const auto loaded = engine::Resources::TryLoad(t.path);
    if (loaded.value == nullptr) {
      engine::Log::Error("PlaceScreenTemplates: " + loaded.error);
      return false;
    }
    // The same flag picks the parent here and the manager below, and the two must agree:
    // UpdateRequiredPopup goes to popupRoot and popups, LoadingOverlay to overlayRoot and
    // overlays.
    engine::GameObject* view = engine::Instantiate(*loaded.value, t.isPopup ? &popupRoot : &overlayRoot);
    auto* content = view != nullptr ? view->GetComponent<TovanNavigation::ContentBase>() : nullptr;
    if (content == nullptr) {
      engine::Log::Error("PlaceScreenTemplates: " + t.path + " has no view at its root");
      return false;
    }
    // The cast gives both branches the common base type, so one AddDefinition call serves either
    // manager.
    TovanNavigation::ContentManagerBase& manager =
        t.isPopup ? static_cast<TovanNavigation::ContentManagerBase&>(popups) : overlays;
    manager.AddDefinition(t.contentType, content, TovanNavigation::ContentManagerBase::kDefaultVariation);
  }
  return true;
}

}  // namespace TovanTemplates
