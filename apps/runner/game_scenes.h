#pragma once
// The whole game made in a world, from its templates, in the start-up order of the game: the boot
// scene's persistent SDK objects ("Scenes/Boot": the back-end boot component, the ads pair, the
// AppsFlyer bridge), then the UI scene ("Scenes/UI": the three navigation managers with their
// panels, the publisher's popup and overlays placed into them, the controls, the screen cover, the
// coin counter, and last the game's components, whose creation opens the loading panel and waits
// for the back-end client).
//
// The editor values that live in data/settings.json (game id, level list) and the secret key,
// which lives outside the repository, are set on the made components before they wake.
//
//   runner::GameSceneSettings scene{settings.gameId, secretKey, url, settings.levelList};
//   std::string error;
//   if (!runner::BuildGameScenes(world, scene, say, error)) fail(error);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/world.h"

namespace runner {

struct GameSceneSettings {
  std::int32_t gameId = 0;
  // Empty: the client boots without one; the tracker refuses it and the game starts offline.
  std::string secretKey;
  std::string trackerUrl;
  std::vector<std::string> levelList;
};

inline constexpr const char* kBootScene = "Scenes/Boot";
inline constexpr const char* kUiScene = "Scenes/UI";

// Reads the mediation SDK's settings ("ads.json" beside the templates; without them the game has
// no ads and says so through `say`), then makes both scenes. False with a line naming the
// template when one can't be read or lacks what the game needs; the world may then hold a part.
bool BuildGameScenes(engine::World& world, const GameSceneSettings& settings,
                     const std::function<void(const std::string&)>& say, std::string& error);

}  // namespace runner
