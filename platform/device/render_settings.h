#pragma once
// RenderSettings: scene-wide drawing settings: the sky the renderer clears to. It shares
// ownership of the sky material, so a level may go while its sky is still showing. A material
// owned elsewhere can be passed with a non-owning shared_ptr (the aliasing constructor).

#include <memory>

#include "platform/core/material.h"

namespace engine {

class RenderSettings {
 public:
  // Null: no sky (the renderer clears to its background colour).
  [[nodiscard]] static std::shared_ptr<Material> skybox();
  static void SetSkybox(std::shared_ptr<Material> material);
};

}  // namespace engine
