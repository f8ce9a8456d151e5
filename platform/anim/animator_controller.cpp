/*
 * Turns a controller description into the form an Animator runs, with names resolved to vector
 * indices, or refuses it with a complaint. Create moves the description in and Compile checks it:
 * parameters, then layer names, then each layer's states before its transitions, since transitions
 * and their conditions look up what came earlier. The first complaint ends the work. The template
 * codec at the end goes through Create too, and writes back the kept description, not the compiled
 * form.
 */
#include "platform/anim/animator_controller.h"

#include <cmath>
#include <unordered_map>
#include <utility>

namespace engine {
namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Names unique and non-empty, and no two of them on one id: ids are all the animator knows.
// Gives the complaint, or an empty string.
std::string CheckNames(const std::vector<std::string>& names, const std::string& what) {
  std::unordered_map<int, const std::string*> byHash;
  for (const std::string& name : names) {
    if (name.empty()) return "a " + what + " has no name";
    // An earlier entry with the same id stays in place, so a failed insert gives the name this one
    // clashes with.
    const auto [it, added] = byHash.emplace(StringToHash(name), &name);
    if (added) continue;
    if (*it->second == name) return "two " + what + "s are named " + Quoted(name);
    return "the " + what + "s " + Quoted(*it->second) + " and " + Quoted(name) + " have the same id";
  }
  return {};
}

int FindState(const AnimatorController::Layer& layer, const std::string& name) {
  for (std::size_t i = 0; i < layer.states.size(); ++i)
    if (layer.states[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::Create(AnimatorControllerDesc desc, std::string* error) {
  // The constructor is private, so make_shared can't be used here. A refused controller is
  // destroyed on return, and error is left alone on success.
  std::shared_ptr<AnimatorController> c(new AnimatorController());
  c->desc_ = std::move(desc);
  std::string why = c->Compile();
  if (why.empty()) return c;
  if (error != nullptr) *error = std::move(why);
  return nullptr;
}

std::string AnimatorController::Compile() {
  std::vector<std::string> names;
  for (const auto& p : desc_.parameters) names.push_back(p.name);
  if (std::string why = CheckNames(names, "parameter"); !why.empty()) return why;
  // A trigger's default is dropped: described as true, it still starts unset.
  for (const auto& p : desc_.parameters)
    parameters_.push_back({p.name, StringToHash(p.name), p.type, p.type == AnimatorParameterType::Bool && p.defaultValue});

  names.clear();
  for (const auto& l : desc_.layers) names.push_back(l.name);
  if (std::string why = CheckNames(names, "layer"); !why.empty()) return why;

  for (const AnimatorLayerDesc& ld : desc_.layers) {
    const std::string where = "layer " + Quoted(ld.name) + ": ";
    Layer layer;
    layer.name = ld.name;
    // Written as a negated range so that not-a-number is refused as well.
    if (!(ld.defaultWeight >= 0 && ld.defaultWeight <= 1))
      return where + "the weight " + std::to_string(ld.defaultWeight) + " is outside 0..1";
    layer.defaultWeight = ld.defaultWeight;

    // State names are compared within one layer, so two layers may each have an Idle.
    names.clear();
    for (const auto& s : ld.states) names.push_back(s.name);
    if (std::string why = CheckNames(names, "state"); !why.empty()) return where + why;
    for (const AnimatorStateDesc& sd : ld.states) {
      // GetCurrentStateInfo divides by this length, so 0 must not get through.
      if (!(std::isfinite(sd.length) && sd.length > 0))
        return where + "state " + Quoted(sd.name) + " has the length " + std::to_string(sd.length) +
               "; it must be above 0 seconds";
      layer.states.push_back({sd.name, StringToHash(sd.name), sd.length, sd.loop});
    }
    if (ld.defaultState.empty()) {
      layer.defaultState = layer.states.empty() ? -1 : 0;
    } else if ((layer.defaultState = FindState(layer, ld.defaultState)) < 0) {
      return where + "the default state " + Quoted(ld.defaultState) + " is not one of its states";
    }

    for (std::size_t i = 0; i < ld.transitions.size(); ++i) {
      const AnimatorTransitionDesc& td = ld.transitions[i];
      const std::string at = where + "transition " + std::to_string(i) + ": ";
      Transition t;
      // An empty from keeps the -1 that stands for any state.
      if (!td.from.empty() && (t.from = FindState(layer, td.from)) < 0) return at + "'from' names no state " + Quoted(td.from);
      // An empty name finds nothing, since CheckNames refused nameless states. So a target is
      // required, and a layer without states can have no transitions.
      if ((t.to = FindState(layer, td.to)) < 0) return at + "'to' names no state " + Quoted(td.to);
      // Not-a-number fails the comparison with 0 in Advance, so it would pass there for no exit
      // time.
      if (std::isnan(td.exitTime)) return at + "the exit time is not a number";
      t.exitTime = td.exitTime;
      t.toSelf = td.toSelf;
      for (const AnimatorConditionDesc& cd : td.conditions) {
        const int p = FindParameter(StringToHash(cd.parameter));
        // A misspelt name may share its id with a real parameter, so the name decides.
        if (p < 0 || parameters_[static_cast<std::size_t>(p)].name != cd.parameter)
          return at + "the condition names no parameter " + Quoted(cd.parameter);
        if (parameters_[static_cast<std::size_t>(p)].type == AnimatorParameterType::Trigger && !cd.value)
          return at + "the trigger " + Quoted(cd.parameter) + " can only be asked to be set";
        t.conditions.push_back({p, cd.value});
      }
      layer.transitions.push_back(std::move(t));
    }
    layers_.push_back(std::move(layer));
  }
  return {};
}

int AnimatorController::FindParameter(int hash) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].hash == hash) return static_cast<int>(i);
  return -1;
}

// A JSON null is a valid value and gives no controller. After a failed read out is null as well,
// so callers need the return value to tell the two apart.
bool FieldCodec<std::shared_ptr<const AnimatorController>>::Read(const Json& j, Stored& out, ReadContext& ctx) {
  out = nullptr;
  if (j.is_null()) return true;
  FieldCodec<AnimatorControllerDesc>::Stored fields;
  if (!FieldCodec<AnimatorControllerDesc>::Read(j, fields, ctx)) return false;
  // The description holds no references, so it needs no instance to be made.
  AnimatorControllerDesc desc = FieldCodec<AnimatorControllerDesc>::Make(fields, InstanceMap{});
  std::string error;
  out = AnimatorController::Create(std::move(desc), &error);
  if (out == nullptr) return ctx.Fail(error);
  return true;
}

Json FieldCodec<std::shared_ptr<const AnimatorController>>::Write(const Stored& v, WriteContext& ctx) {
  if (v == nullptr) return nullptr;
  return FieldCodec<AnimatorControllerDesc>::Write(v->desc(), ctx);
}

}  // namespace engine
