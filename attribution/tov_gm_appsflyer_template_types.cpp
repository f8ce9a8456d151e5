/*
 * Ties the controller class to the name string it is registered under in the caller's registry.
 */
#include "attribution/tov_gm_appsflyer_template_types.h"

#include "attribution/tov_gm_appsflyer_controller.h"

namespace TovanGMAppsFlyer {

void RegisterAppsFlyerTemplateTypes(engine::TemplateRegistry& registry) {
  registry.Component<TovGMAppsFlyerController>("TovGMAppsFlyerController");
}

}  // namespace TovanGMAppsFlyer
