#pragma once
// WallDestructArea: the start of the wall-smashing finale. The first runner to enter it (the
// CharController on the entering collider's object, or else on its parent) takes the finale:
//   - every other runner in the scene is frozen (its CharController disabled) and every other
//     animation driver plays crying;
//   - the body-state panel hides its buttons and selects Skinny;
//   - when the runner is the opponent, the level is lost at once (LevelBehaviour::Complete(false,
//     0)) while the opponent still charges through the walls;
//   - BlendShapeAmountPerWall = 100 / r (integer division), r drawn from engine::Random in
//     [4, wall count): the runner thins by that much of blend shape 0 at each wall and the level
//     ends at about the r-th wall. With 4 walls or fewer that range is empty: then r = the wall
//     count (at least 1) and the amount is 100 / r rounded up, so the last wall ends it (3 walls
//     take 34 each; 33 would leave the runner at 1 after the last one and the level unfinished);
//   - the runner turns Fat, is locked against stepwise changes and charges at 10 units per second;
//     any state change during the finale locks it and sets the 10 again.
// _isused is static: reset when an area is created, set at the first entry (and at an exit), so
// only the first runner to arrive starts the finale.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "track/character_state.h"

class CharController;

namespace engine {
class Collider;
}

class WallDestructArea : public engine::Component {
 public:
  static constexpr float kChargeSpeed = 10;  // units per second
  static constexpr int kFirstWallDraw = 4;   // the smallest r of the draw
  static constexpr int kFullShape = 100;     // the blend shape weight shared out over r walls

  static inline bool _isused = false;
  // Blend shape weight (0 to 100) each wall takes off the runner.
  static inline int BlendShapeAmountPerWall = 0;

  std::vector<engine::Ref<engine::GameObject>> _wallList;  // editor: the walls ahead

  // The runner that took the finale (absent before).
  [[nodiscard]] CharController* charController() const { return _charController.Get(); }

  // The blend shape weight each wall takes for `wallCount` walls, drawn as above.
  [[nodiscard]] static int AmountPerWall(int wallCount);

  static void DescribeTemplate(engine::ComponentFields<WallDestructArea>& f) {
    f.Field("_wallList", &WallDestructArea::_wallList);
  }

 protected:
  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  void OnStateChanged(CharacterState state);
  void FreezeOthers(CharController& runner);

  engine::Ref<CharController> _charController;
  engine::Ref<CharController> _subscribedRunner;
  engine::ScopedSubscription _stateChanged;
};
