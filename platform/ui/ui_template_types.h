#pragma once
// The UI's types in templates: "RectTransform" (a transform type), "Canvas", "Image", "Text" and
// "Button", with their editor fields.

namespace engine {

class TemplateRegistry;
void RegisterUiTemplateTypes(TemplateRegistry& registry);
// The names of TextAnchor alone ("UpperLeft" … "LowerRight"), for other types that anchor text.
void RegisterTextAnchorNames(TemplateRegistry& registry);

}  // namespace engine
