/*
 * Fades a tube's material while a collider tagged Player is inside and back to opaque when it
 * leaves. Start has to find the renderer and material first; without them Fade does nothing.
 */
#include "track/tube_transparency_behaviour.h"

#include "platform/tween/tween_module.h"

void TubeTransparencyBehaviour::Start() {
  const engine::GameObject* tube = _tube.Get();
  engine::MeshRenderer* renderer = tube != nullptr ? tube->GetComponent<engine::MeshRenderer>() : nullptr;
  // Kept as a reference so that Fade can notice a renderer that is gone before using the material
  // pointer.
  renderer_ = renderer;
  // Its own copy, so the other tubes sharing the material stay opaque.
  _tubeMaterial = renderer != nullptr ? &renderer->material() : nullptr;
}

void TubeTransparencyBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (other.CompareTag("Player")) Fade(kInsideAlpha);
}

void TubeTransparencyBehaviour::OnTriggerExit(engine::Collider& other) {
  if (other.CompareTag("Player")) Fade(1.0f);
}

void TubeTransparencyBehaviour::Fade(float alpha) {
  engine::MeshRenderer* renderer = renderer_.Get();
  if (renderer == nullptr || _tubeMaterial == nullptr) return;
  engine::Tweens(*this).MaterialAlpha(renderer, _tubeMaterial, alpha, kFadeSeconds);
}
