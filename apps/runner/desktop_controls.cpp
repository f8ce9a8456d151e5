/*
 * Turns key presses into the game's own input: number keys queue a pointer click on a body-state
 * button, and Escape goes to the navigation's back handling. Update polls the keys each frame.
 */
#include "apps/runner/desktop_controls.h"

#include "navigation/nav.h"
#include "platform/device/backend_events_module.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_input_module.h"
#include "track/transform_panel_behaviour.h"

namespace runner {

bool DesktopControls::PressStateButton(CharacterState state) {
  const engine::RectTransform* rect = TransformPanelBehaviour::FindButtonRect(world(), state);
  // A hidden panel's button is refused, and the key then does nothing.
  if (rect == nullptr || !rect->gameObject().activeInHierarchy()) return false;
  const auto corners = rect->GetWorldCorners();
  // Corners 0 and 2 are diagonal, so their average is the centre: (100, 40) and (300, 120) give
  // (200, 80).
  const engine::Vector2 middle{(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
  auto& input = world().Module<engine::UiInputModule>();
  input.QueuePointerDown(middle);
  input.QueuePointerUp(middle);
  return true;
}

void DesktopControls::Update() {
  const engine::Input& input = world().Module<engine::BackendEventsModule>().input();
  if (input.GetKeyDown(engine::KeyCode::Alpha1)) PressStateButton(CharacterState::Skinny);
  if (input.GetKeyDown(engine::KeyCode::Alpha2)) PressStateButton(CharacterState::Fit);
  if (input.GetKeyDown(engine::KeyCode::Alpha3)) PressStateButton(CharacterState::Fat);
  if (input.GetKeyDown(engine::KeyCode::Escape)) TovanNavigation::Nav::HandleEscapeButton();
}

}  // namespace runner
