/*
 * Registers the controller base as abstract, then the concrete controller as a component that
 * names that base.
 */
#include "gm/gm_template_types.h"

#include "gm/tov_gm_controller_base.h"

namespace TovanGM {

void RegisterGmTemplateTypes(engine::TemplateRegistry& registry) {
  registry.Abstract<TovGmControllerBase>("TovGmControllerBase");
  registry.Component<TovanGames::TovGmController, TovGmControllerBase>("TovGmController");
}

}  // namespace TovanGM
