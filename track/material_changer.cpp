/*
 * Steps through a material list by key press, keeping the listed renderers on the same material.
 */
#include "track/material_changer.h"

#if RUNNER_CREATIVE_TOOLS

#include "platform/core/world.h"
#include "platform/device/backend_events_module.h"

void MaterialChanger::Update() {
  if (_materials.empty() || _meshRenderers.empty()) return;
  if (!world().Module<engine::BackendEventsModule>().input().GetKeyDown(_keyCode)) return;
  ++_currentIndex;
  // The counter itself is not wrapped: with 3 materials the third press gives 3 % 3 = 0, the first
  // again.
  const auto& material = _materials[static_cast<std::size_t>(_currentIndex) % _materials.size()];
  for (const auto& renderer : _meshRenderers)
    if (engine::MeshRenderer* r = renderer.Get()) r->SetSharedMaterial(material);
}

#endif  // RUNNER_CREATIVE_TOOLS
