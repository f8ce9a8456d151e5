#pragma once
// The boot scene's persistent objects that come from templates: the ads object ("Prefabs/Ads",
// made by GameAds) and the attribution bridge ("Prefabs/Attribution").
//
//   if (auto error = runner::InstantiateBootTemplate(world, "Prefabs/Attribution")) say(*error);

#include <optional>
#include <string>

#include "platform/core/world.h"

namespace runner {

// Makes the template's objects in `world` (awoken together); the reason when it can't be read.
std::optional<std::string> InstantiateBootTemplate(engine::World& world, const std::string& path);

// The attribution bridge on its persistent object; a line through `say` when it is missing.
template <class Say>
void MakeAttributionBridge(engine::World& world, const Say& say) {
  if (auto error = InstantiateBootTemplate(world, "Prefabs/Attribution"))
    say("attribution: no AppsFlyer bridge in this run (" + *error + ")");
}

}  // namespace runner
