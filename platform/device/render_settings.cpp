/*
 * Keeps the sky in one function-local static shared by the whole process, null until a material is
 * set.
 */
#include "platform/device/render_settings.h"

#include <utility>

namespace engine {
namespace {

std::shared_ptr<Material>& Sky() {
  static std::shared_ptr<Material> sky;
  return sky;
}

}  // namespace

std::shared_ptr<Material> RenderSettings::skybox() { return Sky(); }
void RenderSettings::SetSkybox(std::shared_ptr<Material> material) { Sky() = std::move(material); }

}  // namespace engine
