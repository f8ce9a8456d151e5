/*
 * Keeps the running side of an animator: one value per controller parameter and one state, time
 * and weight per layer, in vectors that follow the controller's own order. Game code writes
 * parameters through the setters; Advance, called by AnimModule for enabled animators, then moves
 * each layer's time on and lets the parameters pick transitions. SetController has to rebuild
 * these vectors together, because indices stored in the controller are used on them without a
 * range check. Failed parameter lookups end in a warning and change nothing.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/anim/anim_module.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace engine {
namespace {

// Frame times add up in doubles; an exit at exactly a state's end must not slip a frame.
constexpr double kTimeSlack = 1e-6;

const char* KindName(AnimatorParameterType type) {
  return type == AnimatorParameterType::Trigger ? "a trigger" : "a boolean";
}

}  // namespace

void Animator::Warn(const std::string& text) const { Log::Warning("Animator '" + name() + "': " + text); }

// Runs in full even when given the controller already in use, so it also serves as a restart. Null
// leaves the vectors empty: layerCount is 0 and parameter calls warn.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  values_.clear();
  consumed_.clear();
  layers_.clear();
  if (controller_ == nullptr) return;
  for (const auto& p : controller_->parameters()) values_.push_back(p.defaultValue ? 1 : 0);
  consumed_.assign(values_.size(), 0);
  for (const auto& layer : controller_->layers()) {
    layers_.push_back({layer.defaultState, 0, layer.defaultWeight});
    if (layer.states.empty()) Warn("layer '" + layer.name + "' has no states; it plays nothing");
  }
}

// ---- parameters ------------------------------------------------------------------------------

int Animator::Find(int id, const char* operation) const {
  const int index = controller_ != nullptr ? controller_->FindParameter(id) : -1;
  if (index < 0)
    Warn(std::string(operation) + ": no parameter has the id " + std::to_string(id) +
         (controller_ == nullptr ? " (there is no controller)" : ""));
  return index;
}

int Animator::Find(std::string_view name, const char* operation) const {
  int index = controller_ != nullptr ? controller_->FindParameter(StringToHash(name)) : -1;
  // An unknown name can hash to the id of a real parameter, so the names are compared as well.
  if (index >= 0 && controller_->parameters()[static_cast<std::size_t>(index)].name != name) index = -1;
  if (index < 0)
    Warn(std::string(operation) + ": no parameter is named '" + std::string(name) + "'" +
         (controller_ == nullptr ? " (there is no controller)" : ""));
  return index;
}

bool Animator::IsKind(int index, AnimatorParameterType type, const char* operation) const {
  // Find has already warned about a missing parameter, so this adds no second warning.
  if (index < 0) return false;
  const auto& p = controller_->parameters()[static_cast<std::size_t>(index)];
  if (p.type == type) return true;
  Warn(std::string(operation) + ": '" + p.name + "' is " + KindName(p.type) + ", not " + KindName(type));
  return false;
}

void Animator::SetBool(int id, bool value) {
  const int i = Find(id, "SetBool");
  if (IsKind(i, AnimatorParameterType::Bool, "SetBool")) values_[static_cast<std::size_t>(i)] = value ? 1 : 0;
}

void Animator::SetBool(std::string_view name, bool value) {
  const int i = Find(name, "SetBool");
  if (IsKind(i, AnimatorParameterType::Bool, "SetBool")) values_[static_cast<std::size_t>(i)] = value ? 1 : 0;
}

bool Animator::GetBool(int id) const {
  const int i = Find(id, "GetBool");
  return i >= 0 && values_[static_cast<std::size_t>(i)] != 0;
}

bool Animator::GetBool(std::string_view name) const {
  const int i = Find(name, "GetBool");
  return i >= 0 && values_[static_cast<std::size_t>(i)] != 0;
}

// The trigger is a flag, not a count: set twice before an update, it still acts as one.
void Animator::SetTrigger(int id) {
  const int i = Find(id, "SetTrigger");
  if (IsKind(i, AnimatorParameterType::Trigger, "SetTrigger")) values_[static_cast<std::size_t>(i)] = 1;
}

void Animator::SetTrigger(std::string_view name) {
  const int i = Find(name, "SetTrigger");
  if (IsKind(i, AnimatorParameterType::Trigger, "SetTrigger")) values_[static_cast<std::size_t>(i)] = 1;
}

void Animator::ResetTrigger(int id) {
  const int i = Find(id, "ResetTrigger");
  if (IsKind(i, AnimatorParameterType::Trigger, "ResetTrigger")) values_[static_cast<std::size_t>(i)] = 0;
}

void Animator::ResetTrigger(std::string_view name) {
  const int i = Find(name, "ResetTrigger");
  if (IsKind(i, AnimatorParameterType::Trigger, "ResetTrigger")) values_[static_cast<std::size_t>(i)] = 0;
}

// ---- layers ----------------------------------------------------------------------------------

bool Animator::LayerInRange(int layer, const char* operation) const {
  if (layer >= 0 && layer < layerCount()) return true;
  Warn(std::string(operation) + ": there is no layer " + std::to_string(layer) + " (it has " +
       std::to_string(layerCount()) + ")");
  return false;
}

// Gives no warning for an unknown name, unlike the calls that take an index, so it can be used to
// test for a layer.
int Animator::GetLayerIndex(std::string_view name) const {
  if (controller_ == nullptr) return -1;
  const auto& layers = controller_->layers();
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string Animator::GetLayerName(int layer) const {
  if (!LayerInRange(layer, "GetLayerName")) return {};
  return controller_->layers()[static_cast<std::size_t>(layer)].name;
}

float Animator::GetLayerWeight(int layer) const {
  if (!LayerInRange(layer, "GetLayerWeight")) return 0;
  return layers_[static_cast<std::size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (!LayerInRange(layer, "SetLayerWeight")) return;
  LayerState& l = layers_[static_cast<std::size_t>(layer)];
  // Comparisons with not-a-number are false, so clamp would hand it on as the new weight.
  if (std::isnan(weight)) {
    Warn("SetLayerWeight: the weight of layer " + std::to_string(layer) + " is not a number; it stays " +
         std::to_string(l.weight));
    return;
  }
  l.weight = std::clamp(weight, 0.0f, 1.0f);
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) const {
  if (!LayerInRange(layer, "GetCurrentStateInfo")) return {};
  const LayerState& l = layers_[static_cast<std::size_t>(layer)];
  if (l.state < 0) return {};
  const auto& s = controller_->layers()[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l.state)];
  AnimatorStateInfo info;
  info.nameHash = s.hash;
  info.length = s.length;
  info.loop = s.loop;
  // The length is above 0, as the controller's checks demand. With a length of 0.8, 2 seconds
  // played give 2.5 when looping; for a state that plays once, that 2.5 is cut to 1.
  const double played = l.time / s.length;
  info.normalizedTime = static_cast<float>(s.loop ? played : std::min(played, 1.0));
  return info;
}

// ---- running ---------------------------------------------------------------------------------

void Animator::OnEnable() {
  World& w = world();
  // AnimModule passes a step of 0 in the frame stored here, so the new animator gains no time in
  // it, though its transitions are still checked. With -1 the first update gets the full step.
  enabledFrame_ = w.InFrame() ? w.time().FrameCount() : -1;
  AnimModule::Add(w.Module<AnimModule>().animators_, *this);
}

void Animator::OnDisable() {
  if (auto* module = world().FindModule<AnimModule>()) AnimModule::Remove(module->animators_, *this);
}

bool Animator::ConditionsHold(const AnimatorController::Transition& t) const {
  for (const auto& c : t.conditions)
    if ((values_[static_cast<std::size_t>(c.parameter)] != 0) != c.value) return false;
  return true;
}

void Animator::Advance(double dt) {
  if (controller_ == nullptr) return;
  const auto& layers = controller_->layers();
  bool usedTrigger = false;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    LayerState& l = layers_[i];
    if (l.state < 0) continue;
    // Not wrapped at the state's length: looping states need the total for normalizedTime, and an
    // exit time above 1 needs a one-shot state to run on past its end.
    l.time += dt;
    const AnimatorController::Layer& layer = layers[i];
    for (const AnimatorController::Transition& t : layer.transitions) {
      if (t.from >= 0 && t.from != l.state) continue;
      if (t.from < 0 && t.to == l.state && !t.toSelf) continue;
      if (!ConditionsHold(t)) continue;
      const auto& current = layer.states[static_cast<std::size_t>(l.state)];
      // For a one-shot state of 1.2 seconds, exit time 1 waits while the time is below about 1.2,
      // and exit time 0.5 while it is below about 0.6. A waiting transition does not block the
      // ones listed after it.
      if (t.exitTime >= 0 && !current.loop && l.time + kTimeSlack < static_cast<double>(t.exitTime) * current.length)
        continue;
      for (const auto& c : t.conditions)
        if (controller_->parameters()[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::Trigger) {
          consumed_[static_cast<std::size_t>(c.parameter)] = 1;
          usedTrigger = true;
        }
      l.state = t.to;
      // Time beyond the exit point is dropped: leaving a 1.2 second state at 1.21 starts the next
      // one at 0, not 0.01.
      l.time = 0;
      break;
    }
  }
  // Only now, so every layer listening to a trigger saw it in this update.
  if (!usedTrigger) return;
  // A layer held back by an exit time loses the trigger too if another layer used it in this
  // update. The marks are cleared along with the values, ready for the next update.
  for (std::size_t p = 0; p < consumed_.size(); ++p)
    if (consumed_[p] != 0) {
      values_[p] = 0;
      consumed_[p] = 0;
    }
}

}  // namespace engine
