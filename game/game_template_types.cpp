#include "game/game_template_types.h"

#include "game/confetti_behaviour.h"
#include "game/crossfade_behaviour.h"
#include "platform/resources/template_registry.h"

// Each type describes its editor fields itself; a confetti batch is a plain record inside
// _batches and needs no registration of its own.
void RegisterGameTemplateTypes(engine::TemplateRegistry& registry) {
  registry.Component<CrossfadeBehaviour>("CrossfadeBehaviour");
  registry.Component<ConfettiBehaviour>("ConfettiBehaviour");
}
