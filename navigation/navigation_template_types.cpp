/*
 * Registers the navigation enumerations, view bases, managers and scene components under the names
 * templates use for them. Entries with a base name it as a second type argument, and that base is
 * registered earlier in the list.
 */
#include "navigation/navigation_template_types.h"

#include "navigation/async_popup_view.h"
#include "navigation/blacken_manager.h"
#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "navigation/panel_manager.h"
#include "navigation/popup_manager.h"
#include "platform/resources/template_registry.h"

namespace TovanNavigation {

void RegisterNavigationTemplateTypes(engine::TemplateRegistry& registry) {
  registry.Enum<NavigationType>({{"Queue", NavigationType::Queue}, {"Stack", NavigationType::Stack}});
  registry.Enum<LocationType>({{"Bottom", LocationType::Bottom},
                               {"Left", LocationType::Left},
                               {"Top", LocationType::Top},
                               {"Right", LocationType::Right}});
  // Keep this ahead of the views below, which all build on it directly or through PopupView.
  registry.Abstract<ContentBase>("ContentBase");
  registry.Component<PanelView, ContentBase>("PanelView");
  registry.Component<PopupView, ContentBase>("PopupView");
  registry.Abstract<AsyncPopupView, PopupView>("AsyncPopupView");
  registry.Component<OverlayView, ContentBase>("OverlayView");
  registry.Abstract<ContentManagerBase>("ContentManagerBase");
  registry.Component<PanelManager, ContentManagerBase>("PanelManager");
  registry.Component<PopupManager, ContentManagerBase>("PopupManager");
  registry.Component<OverlayManager, ContentManagerBase>("OverlayManager");
  registry.Component<BlackenManager>("BlackenManager");
  // ZanNavigation has no entry of its own; Nav's DescribeTemplate lists the three references
  // inherited from it.
  registry.Component<Nav>("Nav");
}

}  // namespace TovanNavigation
