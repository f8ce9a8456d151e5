/*
 * Registers the three camera component types with a template registry under fixed names; a
 * camera's field of view goes through its getter and setter.
 */
#include "platform/camera/camera_template_types.h"

#include "platform/camera/camera.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/resources/template_registry.h"

namespace engine {

void RegisterCameraTemplateTypes(TemplateRegistry& registry) {
  registry.Component<Camera>("Camera").Property("fieldOfView", &Camera::fieldOfView, &Camera::SetFieldOfView);
  registry.Component<VirtualCamera>("VirtualCamera");
  registry.Component<CameraBrain>("CameraBrain");
}

}  // namespace engine
