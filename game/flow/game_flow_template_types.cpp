#include "game/flow/game_flow_template_types.h"

#include "game/flow/game_controller.h"
#include "game/flow/in_game_controller.h"

void RegisterGameFlowTemplateTypes(engine::TemplateRegistry& registry) {
  registry.Component<GameController>("GameController");
  registry.Component<InGameController>("InGameController");
}
