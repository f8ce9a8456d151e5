/*
 * Turns two templates into live objects in a world. Both templates are loaded before anything is
 * instantiated, then each is made inside its own AwakeBatch, which holds back waking until its
 * block closes. Within that gap the code finds the components it needs and writes the caller's
 * settings into them. The boot batch closes before the UI batch opens, so the back-end objects are
 * awake when the game's components wake.
 */
#include "apps/runner/game_scenes.h"

#include "game/flow/game_controller.h"
#include "game/flow/in_game_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "navigation/overlay_manager.h"
#include "navigation/popup_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "screens/templates/place_screen_templates.h"

namespace runner {
namespace {

// The object of the made ones (or below them) with the given name.
engine::Transform* FindNamed(const std::vector<engine::GameObject*>& roots, const std::string& name) {
  // A root's own name is tested before its descendants, and roots go in order, so with duplicate
  // names the first root's match wins.
  for (engine::GameObject* root : roots) {
    if (root->name() == name) return &root->transform();
    if (engine::Transform* found = root->transform().Find(name)) return found;
  }
  return nullptr;
}

// Returns the first match in root order, or null when no root has one. The pointer is borrowed:
// the world owns the component.
template <class T>
T* FindIn(const std::vector<engine::GameObject*>& roots) {
  for (engine::GameObject* root : roots)
    if (T* found = root->GetComponentInChildren<T>(true)) return found;
  return nullptr;
}

}  // namespace

bool BuildGameScenes(engine::World& world, const GameSceneSettings& settings,
                     const std::function<void(const std::string&)>& say, std::string& error) {
  const std::string adsSettings = engine::Resources::Root() + "/ads.json";
  // The SDK writes why on the log; the ads objects still come, and the policy finds no ads.
  if (!mediation::MediationSdk::LoadSettings(adsSettings))
    say("ads: no ads in this run (" + adsSettings + " could not be used)");

  // Loading both templates up front means an unreadable UI scene fails here, while the world is
  // still without boot objects.
  const engine::Resources::LoadResult boot = engine::Resources::TryLoad(kBootScene);
  if (boot.value == nullptr) {
    error = boot.error;
    return false;
  }
  const engine::Resources::LoadResult ui = engine::Resources::TryLoad(kUiScene);
  if (ui.value == nullptr) {
    error = ui.error;
    return false;
  }

  // This is a static, so it is set before the boot objects exist and is already in place when they
  // wake.
  TovanGM::TovGm::TovGmTrackerUrl = settings.trackerUrl;
  {
    // The batch must outlive the assignments below: the components wake when it closes, and values
    // written later would miss their start-up.
    engine::AwakeBatch batch(world);
    const std::vector<engine::GameObject*> roots = engine::InstantiateAll(*boot.value, nullptr, &world);
    auto* client = FindIn<TovanGM::TovGmControllerBase>(roots);
    if (client == nullptr) {
      error = engine::Resources::FileOf(kBootScene) + ": no back-end boot component (TovGmController)";
      return false;
    }
    client->_gameId = settings.gameId;
    client->_secretKey = settings.secretKey;
  }
  {
    engine::AwakeBatch batch(world);
    const std::vector<engine::GameObject*> roots = engine::InstantiateAll(*ui.value, nullptr, &world);
    auto* inGame = FindIn<InGameController>(roots);
    auto* popups = FindIn<TovanNavigation::PopupManager>(roots);
    auto* overlays = FindIn<TovanNavigation::OverlayManager>(roots);
    engine::Transform* popupRoot = FindNamed(roots, "Popups");
    engine::Transform* overlayRoot = FindNamed(roots, "Overlays");
    // GameController is only checked for presence, as nothing is set on it here. The other five
    // pointers are used below, so they must be non-null from here on.
    if (inGame == nullptr || FindIn<GameController>(roots) == nullptr || popups == nullptr || overlays == nullptr ||
        popupRoot == nullptr || overlayRoot == nullptr) {
      error = engine::Resources::FileOf(kUiScene) +
              ": the UI scene needs a GameController, an InGameController, the popup and overlay managers and the "
              "\"Popups\" and \"Overlays\" roots";
      return false;
    }
    // Written inside the batch, so the level list is there when InGameController wakes.
    inGame->_levelList = settings.levelList;
    // The publisher's views join the managers' definitions before the managers start.
    if (!TovanTemplates::PlaceScreenTemplates(*popupRoot, *overlayRoot, *popups, *overlays)) {
      error = "the publisher's screen templates could not be placed (the log says which)";
      return false;
    }
  }
  return true;
}

}  // namespace runner
