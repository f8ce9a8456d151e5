#pragma once
// AnimatorController: the state machines an Animator runs, an asset shared by every animator that
// uses it. It is made from a description (in code, or a template record) and checked in full when
// made, so a controller that exists never names a parameter or state it lacks.
//
// The model:
//   parameters   booleans and triggers, each known by the hash of its name (StringToHash)
//   layers       a name, a default weight (0 to 1), states and transitions of its own. Every layer
//                runs its state machine at the same time; the weight only says how much of it the
//                renderer blends in, so a layer at weight 0 keeps playing.
//   states       a name, a length in seconds, looping or playing once. A layer starts in its
//                default state (the first one unless named).
//   transitions  after a layer's time has moved on, its transitions are checked in the order
//                listed and the first one that may fire does; at most one per layer per update.
//                  from        a state of the layer, or empty for any state
//                  to          the state it enters, from its beginning
//                  conditions  all must hold: a boolean equal to `value`, or a trigger that is set
//                  exitTime    a fraction of the state's length (1 = all of it); while a state
//                              that plays once has played less than that, the transition waits.
//                              A looping state is left at once. Negative: no exit time.
//                  toSelf      whether an any-state transition may restart the state playing
//                              (never otherwise, so a gait whose boolean stays on does not
//                              restart every frame)
//                Triggers that fired a transition in any layer are reset once every layer has
//                been checked, so one trigger moves all the layers that listen to it. A trigger
//                that nothing uses stays set until something does, or ResetTrigger.
//
// A runner's gaits: booleans "IsRunning", "IsCrawling", ... with any-state transitions to their
// looping states (exit time 1, so a jump in progress ends first), and triggers "TriggerJumping",
// ... with any-state transitions to one-shot states, which cut in at once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/field_codec.h"

namespace engine {

static_assert(sizeof(int) == 4, "parameter and state ids are 32-bit");

// Parameter and state ids: the 32-bit FNV-1a hash of the name's bytes (offset basis 2166136261,
// prime 16777619), read as a signed int. It depends on nothing but the bytes, so ids are the same
// in every build and may be computed at compile time or stored.
[[nodiscard]] constexpr int StringToHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (const char c : name) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

enum class AnimatorParameterType : std::uint8_t { Bool, Trigger };

struct AnimatorParameterDesc {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  bool defaultValue = false;  // booleans only
  static void DescribeTemplate(FieldBuilder<AnimatorParameterDesc>& f) {
    f.Field("name", &AnimatorParameterDesc::name)
        .Field("type", &AnimatorParameterDesc::type)
        .Field("default", &AnimatorParameterDesc::defaultValue);
  }
};

struct AnimatorConditionDesc {
  std::string parameter;
  bool value = true;  // for a trigger: must be true (set)
  static void DescribeTemplate(FieldBuilder<AnimatorConditionDesc>& f) {
    f.Field("parameter", &AnimatorConditionDesc::parameter).Field("value", &AnimatorConditionDesc::value);
  }
};

struct AnimatorStateDesc {
  std::string name;
  float length = 1;  // seconds
  bool loop = true;
  static void DescribeTemplate(FieldBuilder<AnimatorStateDesc>& f) {
    f.Field("name", &AnimatorStateDesc::name).Field("length", &AnimatorStateDesc::length).Field("loop", &AnimatorStateDesc::loop);
  }
};

struct AnimatorTransitionDesc {
  std::string from;  // empty: any state
  std::string to;
  std::vector<AnimatorConditionDesc> conditions;
  float exitTime = -1;  // a share of the state's length (1: all of it); negative: none
  bool toSelf = false;
  static void DescribeTemplate(FieldBuilder<AnimatorTransitionDesc>& f) {
    f.Field("from", &AnimatorTransitionDesc::from)
        .Field("to", &AnimatorTransitionDesc::to)
        .Field("conditions", &AnimatorTransitionDesc::conditions)
        .Field("exitTime", &AnimatorTransitionDesc::exitTime)
        .Field("toSelf", &AnimatorTransitionDesc::toSelf);
  }
};

struct AnimatorLayerDesc {
  std::string name;
  float defaultWeight = 1;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorStateDesc> states;
  std::vector<AnimatorTransitionDesc> transitions;
  static void DescribeTemplate(FieldBuilder<AnimatorLayerDesc>& f) {
    f.Field("name", &AnimatorLayerDesc::name)
        .Field("weight", &AnimatorLayerDesc::defaultWeight)
        .Field("defaultState", &AnimatorLayerDesc::defaultState)
        .Field("states", &AnimatorLayerDesc::states)
        .Field("transitions", &AnimatorLayerDesc::transitions);
  }
};

struct AnimatorControllerDesc {
  std::string name;
  std::vector<AnimatorParameterDesc> parameters;
  std::vector<AnimatorLayerDesc> layers;
  static void DescribeTemplate(FieldBuilder<AnimatorControllerDesc>& f) {
    f.Field("name", &AnimatorControllerDesc::name)
        .Field("parameters", &AnimatorControllerDesc::parameters)
        .Field("layers", &AnimatorControllerDesc::layers);
  }
};

class AnimatorController {
 public:
  struct Parameter {
    std::string name;
    int hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    bool defaultValue = false;
  };
  struct Condition {
    int parameter = 0;  // index into parameters()
    bool value = true;
  };
  struct State {
    std::string name;
    int hash = 0;
    float length = 1;  // seconds
    bool loop = true;
  };
  struct Transition {
    int from = -1;  // index into the layer's states; -1: any state
    int to = 0;
    std::vector<Condition> conditions;
    float exitTime = -1;  // a share of the state's length; negative: none
    bool toSelf = false;
  };
  struct Layer {
    std::string name;
    float defaultWeight = 1;
    int defaultState = -1;  // -1 only when the layer has no states
    std::vector<State> states;
    std::vector<Transition> transitions;
  };

  // Checks the description; gives nullptr and sets `error` (one line naming the layer, state or
  // transition) when it is not consistent: empty or repeated names, names whose ids collide,
  // lengths not above 0, weights outside 0..1, transitions naming unknown states or parameters,
  // a trigger condition asking for false, an exit time that is not a number.
  static std::shared_ptr<const AnimatorController> Create(AnimatorControllerDesc desc, std::string* error = nullptr);

  [[nodiscard]] const AnimatorControllerDesc& desc() const { return desc_; }
  [[nodiscard]] const std::string& name() const { return desc_.name; }
  [[nodiscard]] const std::vector<Parameter>& parameters() const { return parameters_; }
  [[nodiscard]] const std::vector<Layer>& layers() const { return layers_; }
  // Index into parameters(), or -1.
  [[nodiscard]] int FindParameter(int hash) const;

 private:
  AnimatorController() = default;
  // Fills the parameters and layers from desc_; gives the complaint, or an empty string.
  std::string Compile();
  AnimatorControllerDesc desc_;
  std::vector<Parameter> parameters_;
  std::vector<Layer> layers_;
};

// In a template the controller is a record (see anim_template_types.h), checked as it is read and
// shared by every instance, as an asset is.
template <>
struct FieldCodec<std::shared_ptr<const AnimatorController>> {
  using Stored = std::shared_ptr<const AnimatorController>;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx);
  static Stored Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(const Stored& v, WriteContext& ctx);
};

}  // namespace engine
