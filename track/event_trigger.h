#pragma once
// EventTrigger: a trigger that runs what the level designer bound to it whenever any collider
// enters it. A template binds a list of {target, action}; the actions form a small fixed set,
// named in the template and refused by name when unknown:
//   "SetActive"  target.SetActive(active)
//   "Destroy"    the target object is destroyed (at the end of the frame)
//   "Play"       the ParticleSystem on the target plays (its children's too)
//   "Stop"       the ParticleSystem on the target stops emitting (its children's too)
//   "Explode"    the Explodable on the target explodes at once
//   "EnableCharController"  the CharacterRailSlideArea on the target gives its runner the mover
//                back (put on the floor where a flung runner lands)
// A binding whose target is absent, or lacks the component its action needs, is skipped with a
// warning; the others still run, in list order. Code may also listen to Triggered.
//
//   "_onTriggerEvents": [{"target": {"ref": "confetti"}, "action": "Play"},
//                        {"target": {"ref": "gate"}, "action": "SetActive", "active": false}]

#include <vector>

#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

namespace engine {
class Collider;
}

enum class TriggerAction { SetActive, Destroy, Play, Stop, Explode, EnableCharController };

struct TriggerEventBinding {
  engine::Ref<engine::GameObject> target;
  TriggerAction action = TriggerAction::SetActive;
  bool active = true;  // SetActive only

  static void DescribeTemplate(engine::FieldBuilder<TriggerEventBinding>& f) {
    f.Field("target", &TriggerEventBinding::target)
        .Field("action", &TriggerEventBinding::action)
        .Field("active", &TriggerEventBinding::active);
  }
};

class EventTrigger : public engine::Component {
 public:
  std::vector<TriggerEventBinding> _onTriggerEvents;  // editor

  // Raised after the bindings ran, with the collider that entered.
  engine::Event<engine::Collider&> Triggered;

  // Runs every binding once, in order.
  void Invoke();

  static void DescribeTemplate(engine::ComponentFields<EventTrigger>& f) {
    f.Field("_onTriggerEvents", &EventTrigger::_onTriggerEvents);
  }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void Run(const TriggerEventBinding& binding) const;
};
