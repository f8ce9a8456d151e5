/*
 * Fills a registry with the component types that templates can name. One function adds the game
 * flow's two controllers; the other calls the platform's registration and then those of the game's
 * modules, ending with the first function, so a single call prepares a registry for whole scenes.
 */
#include "game/flow/game_flow_template_types.h"

#include "ads/ads_template_types.h"
#include "attribution/tov_gm_appsflyer_template_types.h"
#include "game/flow/game_controller.h"
#include "game/flow/in_game_controller.h"
#include "game/game_template_types.h"
#include "gm/gm_template_types.h"
#include "navigation/navigation_template_types.h"
#include "platform/setup/platform_template_types.h"
#include "screens/screens_template_types.h"
#include "screens/templates/screen_template_types.h"
#include "track/track_template_types.h"

void RegisterGameFlowTemplateTypes(engine::TemplateRegistry& registry) {
  // Templates refer to the type by this string, so changing it breaks the templates that still use
  // the old name.
  registry.Component<GameController>("GameController");
  registry.Component<InGameController>("InGameController");
}

void RegisterWholeGameTemplateTypes(engine::TemplateRegistry& registry) {
  engine::RegisterPlatformTemplateTypes(registry);
  RegisterTrackTemplateTypes(registry);
  TovanAd::RegisterAdsTemplateTypes(registry);
  TovanNavigation::RegisterNavigationTemplateTypes(registry);
  TovanTemplates::RegisterScreenTemplateTypes(registry);
  TovanGMAppsFlyer::RegisterAppsFlyerTemplateTypes(registry);
  TovanGM::RegisterGmTemplateTypes(registry);
  RegisterGameTemplateTypes(registry);
  RegisterScreensTemplateTypes(registry);
  RegisterGameFlowTemplateTypes(registry);
}
