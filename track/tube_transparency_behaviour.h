#pragma once
// TubeTransparencyBehaviour: a trigger inside a tube. While the player's runner is in it the
// tube's material fades to half transparent (alpha 0.5 over 0.5 s), and back (alpha 1) when it
// leaves, so the runner stays visible.

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/material.h"
#include "platform/core/ref.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/resources/template_registry.h"

class TubeTransparencyBehaviour : public engine::Component {
 public:
  static constexpr float kFadeSeconds = 0.5f;  // seconds of game time per fade
  static constexpr float kInsideAlpha = 0.5f;   // 0 clear to 1 opaque

  static void DescribeTemplate(engine::ComponentFields<TubeTransparencyBehaviour>& f) {
    f.Field("_tube", &TubeTransparencyBehaviour::_tube);
  }

  engine::Ref<engine::GameObject> _tube;  // the object whose renderer draws the tube
  // That renderer's own material, taken at Start (null without a renderer).
  engine::Material* _tubeMaterial = nullptr;

 protected:
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  void Fade(float alpha);
  engine::Ref<engine::MeshRenderer> renderer_;  // owns _tubeMaterial; its fades end with it
};
