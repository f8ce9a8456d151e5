#pragma once
// RampDownEndBehaviour: the trigger at the bottom of a ramp. A runner's collider on the
// "Character" layer entering it ends that runner's subscription to the ramp's state-change
// handler, so a change of state after the ramp no longer rolls or stands the runner up.
//
//   {"type": "RampDownEndBehaviour", "_characterRampArea": {"ref": "ramp"}}

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

class CharacterRampArea;

class RampDownEndBehaviour : public engine::Component {
 public:
  engine::Ref<CharacterRampArea> _characterRampArea;  // editor: the ramp it closes

  static void DescribeTemplate(engine::ComponentFields<RampDownEndBehaviour>& f) {
    f.Field("_characterRampArea", &RampDownEndBehaviour::_characterRampArea);
  }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;
};
