#include "platform/render/render_template_types.h"

#include "platform/render/mesh_renderer.h"
#include "platform/render/text_mesh.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/ui_template_types.h"

namespace engine {

// The fields sit behind setters that check them, so they are described here.
void RegisterRenderTemplateTypes(TemplateRegistry& registry) {
  registry.Enum<PrimitiveShape>({{"Box", PrimitiveShape::Box},
                                 {"Sphere", PrimitiveShape::Sphere},
                                 {"Capsule", PrimitiveShape::Capsule},
                                 {"Cylinder", PrimitiveShape::Cylinder},
                                 {"Plane", PrimitiveShape::Plane}});
  registry.Component<MeshRenderer>("MeshRenderer")
      .Property("shape", &MeshRenderer::shape, &MeshRenderer::SetShape)
      .Property("center", &MeshRenderer::center, &MeshRenderer::SetCenter)
      .Property("size", &MeshRenderer::size, &MeshRenderer::SetSize)
      .Property("material", &MeshRenderer::sharedMaterial, &MeshRenderer::SetSharedMaterial);

  // The same names as the UI text's anchor; registering them here too lets the drawing types be
  // read without the UI's.
  RegisterTextAnchorNames(registry);
  registry.Enum<TextAlignment>(
      {{"Left", TextAlignment::Left}, {"Center", TextAlignment::Center}, {"Right", TextAlignment::Right}});
  registry.Component<TextMesh>("TextMesh")
      .Property("text", &TextMesh::text, static_cast<void (TextMesh::*)(std::string)>(&TextMesh::SetText))
      .Property("characterSize", &TextMesh::characterSize, &TextMesh::SetCharacterSize)
      .Property("fontSize", &TextMesh::fontSize, &TextMesh::SetFontSize)
      .Property("color", &TextMesh::color, &TextMesh::SetColor)
      .Property("anchor", &TextMesh::anchor, &TextMesh::SetAnchor)
      .Property("alignment", &TextMesh::alignment, &TextMesh::SetAlignment);
}

}  // namespace engine
