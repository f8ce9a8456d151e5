/*
 * Checks the layer first, then needs both a live ramp and a CharController on the object that owns
 * the collider; without either, the entry does nothing.
 */
#include "track/ramp_down_end_behaviour.h"

#include "platform/physics/collider.h"
#include "platform/physics/layer_mask.h"
#include "track/char_controller.h"
#include "track/character_ramp_area.h"

void RampDownEndBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().layer() != engine::LayerMask::NameToLayer("Character")) return;
  CharacterRampArea* ramp = _characterRampArea.Get();
  CharController* runner = other.gameObject().GetComponent<CharController>();
  if (ramp != nullptr && runner != nullptr) ramp->UnsubscribeRunner(*runner);
}
