/*
 * Polls two keys each frame: one swaps the runner models before the race, the other steps through
 * scenery sets. The RaceStarted event sets _isRaceStarted, which blocks further swaps. All of it
 * is built only when RUNNER_CREATIVE_TOOLS is on.
 */
#include "track/creative_controller.h"

#if RUNNER_CREATIVE_TOOLS

#include "platform/core/transform.h"
#include "platform/device/backend_events_module.h"
#include "track/level_behaviour.h"
#include "track/player_controller.h"

void CreativeController::OnEnable() {
  raceStarted_ = LevelBehaviour::RaceStarted.Connect([this] { _isRaceStarted = true; });
}

void CreativeController::OnDisable() { raceStarted_.Reset(); }

void CreativeController::Update() {
  const engine::Input& input = world().Module<engine::BackendEventsModule>().input();
  if (input.GetKeyDown(engine::KeyCode::F6) && !_isRaceStarted) SwapCharacters();
  if (input.GetKeyDown(engine::KeyCode::F7)) CycleScenery();
}

// Models are swapped only before the run: a swap mid-run would leave the areas and the finish
// holding the old runner.
void CreativeController::SwapCharacters() {
  // Flips every entry before the cameras are aimed, so the next loop sees the final active states.
  // With one of two models active, they trade places.
  for (const auto& character : _characterArr)
    if (engine::GameObject* g = character.Get()) g->SetActive(!g->activeSelf());
  for (const auto& character : _characterArr) {
    engine::GameObject* g = character.Get();
    // Only an active model with a PlayerController is followed; if several qualify, the last one
    // wins.
    if (g == nullptr || !g->activeSelf() || g->GetComponent<PlayerController>() == nullptr) continue;
    engine::Transform* target = &g->transform();
    if (engine::VirtualCamera* cam = _followCam.Get()) cam->SetFollow(target);
    if (engine::VirtualCamera* cam = _endingCam.Get()) {
      cam->SetFollow(target);
      cam->SetLookAt(target);
    }
    if (engine::VirtualCamera* cam = _otherCam.Get()) cam->SetFollow(target);
  }
  CharTypeChanged.Invoke();
}

void CreativeController::CycleScenery() {
  ++_f5Count;
  const auto show = [](const engine::Ref<engine::GameObject>& set, bool on) {
    if (engine::GameObject* g = set.Get()) g->SetActive(on);
  };
  // The first press shows the sea, the second the buildings, the third neither and resets the
  // count, so the fourth shows the sea again.
  switch (_f5Count) {
    case 1:
      show(_sea, true);
      show(_buildings, false);
      break;
    case 2:
      show(_sea, false);
      show(_buildings, true);
      break;
    default:
      show(_sea, false);
      show(_buildings, false);
      _f5Count = 0;
      break;
  }
}

#endif  // RUNNER_CREATIVE_TOOLS
