/*
 * Fills the caller's registry by passing it to each subsystem's own registration function in turn;
 * a new subsystem's template types need their call added here.
 */
#include "platform/setup/platform_template_types.h"

#include "platform/anim/anim_template_types.h"
#include "platform/camera/camera_template_types.h"
#include "platform/physics/physics_template_types.h"
#include "platform/render/render_template_types.h"
#include "platform/ui/ui_template_types.h"

namespace engine {

void RegisterPlatformTemplateTypes(TemplateRegistry& registry) {
  RegisterUiTemplateTypes(registry);
  RegisterCameraTemplateTypes(registry);
  RegisterPhysicsTemplateTypes(registry);
  RegisterAnimTemplateTypes(registry);
  RegisterRenderTemplateTypes(registry);
}

}  // namespace engine
