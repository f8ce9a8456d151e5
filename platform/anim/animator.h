#pragma once
// Animator: runs an AnimatorController's layers for one object. Game code sets boolean and
// trigger parameters by id (StringToHash of the name) or by name, weighs the layers, and reads
// which state plays in each layer and for how long.
//
// When it moves: once a frame, in the tween phase (after Update and the routines, before
// LateUpdate; see AnimModule), by the frame's scaled time. So a parameter set in Update or in a
// routine takes effect in that same frame, and LateUpdate sees the new state. An animator enabled
// during a frame starts moving in the next one. While it is disabled (or its object inactive) its
// states stand still and no transition fires; parameters can still be set and keep their values.
//
// Mistakes are warnings with a defined result, never a crash: an unknown parameter or one of the
// other kind reads false and is not changed; a layer index out of range reads weight 0, an empty
// name and an empty state, and is not changed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator_controller.h"
#include "platform/core/component.h"

namespace engine {

struct AnimatorStateInfo {
  int nameHash = 0;  // StringToHash of the state's name; 0 when the layer plays nothing
  float length = 0;  // seconds
  // How much of the state has played: 0 at its start, 1 at its end. A looping state goes on
  // counting (2.5 = two and a half times through); one that plays once stops at 1.
  float normalizedTime = 0;
  bool loop = false;
  [[nodiscard]] bool IsName(std::string_view name) const { return nameHash != 0 && nameHash == StringToHash(name); }
};

class Animator final : public Component {
 public:
  // The id of a parameter or state name (see StringToHash in animator_controller.h).
  [[nodiscard]] static constexpr int StringToHash(std::string_view name) { return engine::StringToHash(name); }

  [[nodiscard]] const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }
  // Starts over: parameters take their defaults, layers their default states and weights. A layer
  // without states is reported once here; it plays nothing.
  void SetController(std::shared_ptr<const AnimatorController> controller);

  void SetBool(int id, bool value);
  void SetBool(std::string_view name, bool value);
  // For a trigger: whether it is set.
  [[nodiscard]] bool GetBool(int id) const;
  [[nodiscard]] bool GetBool(std::string_view name) const;
  // Stays set until a transition uses it (see AnimatorController) or it is reset.
  void SetTrigger(int id);
  void SetTrigger(std::string_view name);
  void ResetTrigger(int id);
  void ResetTrigger(std::string_view name);

  [[nodiscard]] int layerCount() const { return static_cast<int>(layers_.size()); }
  // -1 for a name no layer has.
  [[nodiscard]] int GetLayerIndex(std::string_view name) const;
  [[nodiscard]] std::string GetLayerName(int layer) const;
  [[nodiscard]] float GetLayerWeight(int layer) const;
  // Clamped to 0..1 without a word (a tween may overshoot); not-a-number is refused.
  void SetLayerWeight(int layer, float weight);

  [[nodiscard]] AnimatorStateInfo GetCurrentStateInfo(int layer) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimModule;
  struct LayerState {
    int state = -1;   // index into the layer's states; -1: none
    double time = 0;  // seconds in the state
    float weight = 1;
  };

  // Moves every layer on by dt seconds and takes the transitions that may fire.
  void Advance(double dt);
  [[nodiscard]] bool ConditionsHold(const AnimatorController::Transition& t) const;
  // Index of the parameter, or -1 after a warning that names the operation.
  [[nodiscard]] int Find(int id, const char* operation) const;
  [[nodiscard]] int Find(std::string_view name, const char* operation) const;
  [[nodiscard]] bool IsKind(int index, AnimatorParameterType type, const char* operation) const;
  [[nodiscard]] bool LayerInRange(int layer, const char* operation) const;
  void Warn(const std::string& text) const;

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<std::uint8_t> values_;    // per parameter: the boolean, or whether the trigger is set
  std::vector<std::uint8_t> consumed_;  // per parameter: a trigger used in this update
  std::vector<LayerState> layers_;
  std::size_t moduleSlot_ = static_cast<std::size_t>(-1);
  std::int64_t enabledFrame_ = -1;  // the frame it was enabled in, when enabled during one
};

}  // namespace engine
