#pragma once
// The UI's types in templates: "RectTransform" (a transform type), "Canvas", "Image", "Text" and
// "Button", with their editor fields.

namespace engine {

class TemplateRegistry;
void RegisterUiTemplateTypes(TemplateRegistry& registry);

}  // namespace engine
