#pragma once
// CreativeController: keys for recording promotional footage (creative builds only).
//   F6  before the race starts: swaps the runner models of _characterArr (each active/inactive
//       in turn); the cameras follow the active player model; raises CharTypeChanged.
//   F7  cycles the scenery: sea only, buildings only, neither.

#if RUNNER_CREATIVE_TOOLS

#include <vector>

#include "platform/camera/virtual_camera.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

class CreativeController : public engine::Component {
 public:
  // The runner models were swapped.
  static inline engine::Event<> CharTypeChanged;

  static void ResetForTesting() { CharTypeChanged.Clear(); }

  static void DescribeTemplate(engine::ComponentFields<CreativeController>& f) {
    f.Field("_sea", &CreativeController::_sea)
        .Field("_buildings", &CreativeController::_buildings)
        .Field("_followCam", &CreativeController::_followCam)
        .Field("_endingCam", &CreativeController::_endingCam)
        .Field("_otherCam", &CreativeController::_otherCam)
        .Field("_characterArr", &CreativeController::_characterArr);
  }

  engine::Ref<engine::GameObject> _sea;
  engine::Ref<engine::GameObject> _buildings;
  engine::Ref<engine::VirtualCamera> _followCam;
  engine::Ref<engine::VirtualCamera> _endingCam;
  engine::Ref<engine::VirtualCamera> _otherCam;
  std::vector<engine::Ref<engine::GameObject>> _characterArr;
  int _f5Count = 0;  // presses of the scenery key, 0 to 2
  bool _isRaceStarted = false;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void SwapCharacters();
  void CycleScenery();

  engine::ScopedSubscription raceStarted_;
};

#endif  // RUNNER_CREATIVE_TOOLS
