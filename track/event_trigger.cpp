/*
 * Turns a collider's entry into the bound actions, then tells the listeners in code. Invoke hands
 * the bindings one by one to Run, which looks up the target and the component it needs only at
 * that moment, so an earlier action can affect a later one. A binding that cannot run ends its own
 * Run call and no more.
 */
#include "track/event_trigger.h"

#include <string>

#include "platform/anim/explodable.h"
#include "platform/anim/particle_system.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "track/character_rail_slide_area.h"

namespace {

const char* ActionName(TriggerAction action) {
  switch (action) {
    case TriggerAction::SetActive: return "SetActive";
    case TriggerAction::Destroy: return "Destroy";
    case TriggerAction::Play: return "Play";
    case TriggerAction::Stop: return "Stop";
    case TriggerAction::Explode: return "Explode";
    case TriggerAction::EnableCharController: return "EnableCharController";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new action lacks a name here.
  return "?";
}

}  // namespace

void EventTrigger::OnTriggerEnter(engine::Collider& other) {
  Invoke();
  Triggered.Invoke(other);
}

void EventTrigger::Invoke() {
  // A copy: an action may destroy this trigger's own object or change the list.
  const std::vector<TriggerEventBinding> bindings = _onTriggerEvents;
  for (const TriggerEventBinding& binding : bindings) Run(binding);
}

void EventTrigger::Run(const TriggerEventBinding& binding) const {
  engine::GameObject* target = binding.target.Get();
  // Returns nothing, which lets the checks below log and leave Run in one statement.
  auto skip = [&](const char* why) {
    engine::Log::Warning("EventTrigger '" + name() + "': " + ActionName(binding.action) + " skipped, " + why);
  };
  // Tested before the switch, so the cases may use target without a check of their own.
  if (target == nullptr) return skip("its target is absent");
  switch (binding.action) {
    case TriggerAction::SetActive:
      target->SetActive(binding.active);
      return;
    case TriggerAction::Destroy:
      engine::Destroy(target);
      return;
    case TriggerAction::Play:
    // Play and Stop need the same component, so they share one lookup and one warning.
    case TriggerAction::Stop: {
      auto* particles = target->GetComponent<engine::ParticleSystem>();
      if (particles == nullptr) return skip("the target has no ParticleSystem");
      if (binding.action == TriggerAction::Play) {
        particles->Play();
      } else {
        particles->Stop();
      }
      return;
    }
    case TriggerAction::Explode: {
      auto* explodable = target->GetComponent<engine::Explodable>();
      if (explodable == nullptr) return skip("the target has no Explodable");
      explodable->Explode(0);
      return;
    }
    case TriggerAction::EnableCharController: {
      auto* slide = target->GetComponent<CharacterRailSlideArea>();
      if (slide == nullptr) return skip("the target has no CharacterRailSlideArea");
      slide->EnableCharController();
      return;
    }
  }
}
