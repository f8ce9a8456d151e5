#pragma once
// The camera types in templates: "Camera", "VirtualCamera" and "CameraBrain".

namespace engine {

class TemplateRegistry;
void RegisterCameraTemplateTypes(TemplateRegistry& registry);

}  // namespace engine
