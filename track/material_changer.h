#pragma once
// MaterialChanger (creative builds): each press of its key gives every listed renderer the next
// material of the list (the first press shows the second one).

#if RUNNER_CREATIVE_TOOLS

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/material.h"
#include "platform/core/ref.h"
#include "platform/device/platform_event.h"
#include "platform/render/mesh_renderer.h"
#include "platform/resources/template_registry.h"

class MaterialChanger : public engine::Component {
 public:
  static void DescribeTemplate(engine::ComponentFields<MaterialChanger>& f) {
    f.Field("_materials", &MaterialChanger::_materials)
        .Field("_meshRenderers", &MaterialChanger::_meshRenderers)
        .Field("_keyCode", &MaterialChanger::_keyCode);
  }

  std::vector<std::shared_ptr<engine::Material>> _materials;
  std::vector<engine::Ref<engine::MeshRenderer>> _meshRenderers;
  engine::KeyCode _keyCode = engine::KeyCode::None;
  int _currentIndex = 0;

 protected:
  void Update() override;
};

#endif  // RUNNER_CREATIVE_TOOLS
