/*
 * Describes the UI classes to a TemplateRegistry by tying each type to a name, and each of its
 * fields to a getter and setter pair, so that a template's values pass through the setters. The
 * shared base Graphic comes before the two components that name it, and each enum's names come
 * before the component with a field of that enum. Nothing is kept here: the registry passed in
 * receives everything.
 */
#include "platform/ui/ui_template_types.h"

#include "platform/resources/template_registry.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace engine {

// The UI classes keep their fields behind setters, so their fields are described here.
void RegisterTextAnchorNames(TemplateRegistry& registry) {
  registry.Enum<TextAnchor>({{"UpperLeft", TextAnchor::UpperLeft},
                             {"UpperCenter", TextAnchor::UpperCenter},
                             {"UpperRight", TextAnchor::UpperRight},
                             {"MiddleLeft", TextAnchor::MiddleLeft},
                             {"MiddleCenter", TextAnchor::MiddleCenter},
                             {"MiddleRight", TextAnchor::MiddleRight},
                             {"LowerLeft", TextAnchor::LowerLeft},
                             {"LowerCenter", TextAnchor::LowerCenter},
                             {"LowerRight", TextAnchor::LowerRight}});
}

// The quoted names are the ones templates are written with. Renaming a C++ member only changes the
// pointer beside its name, but changing a quoted name leaves templates that use the old one
// without a match.
void RegisterUiTemplateTypes(TemplateRegistry& registry) {
  // Applied in this order: the layout first, the anchored position last.
  registry.TransformType<RectTransform>("RectTransform")
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition);

  registry.Component<Canvas>("Canvas")
      .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
      .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting)
      .Property("referenceResolution", &Canvas::referenceResolution, &Canvas::SetReferenceResolution);

  // Holds the two fields Image and Text have in common; both name Graphic as their base below, so
  // neither lists color or raycastTarget again.
  registry.Abstract<Graphic>("Graphic")
      .Property("color", &Graphic::color, &Graphic::SetColor)
      .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget);

  registry.Enum<FillMethod>({{"None", FillMethod::None}, {"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}});
  // The cast picks the SetSprite overload that takes a std::string by value; a plain
  // &Image::SetSprite would be ambiguous between overloads. SetText below needs the same.
  registry.Component<Image, Graphic>("Image")
      .Property("sprite", &Image::sprite, static_cast<void (Image::*)(std::string)>(&Image::SetSprite))
      .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
      .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod);

  RegisterTextAnchorNames(registry);
  registry.Component<Text, Graphic>("Text")
      .Property("text", &Text::text, static_cast<void (Text::*)(std::string)>(&Text::SetText))
      .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
      .Property("alignment", &Text::alignment, &Text::SetAlignment);

  registry.Component<Button>("Button").Property("interactable", &Button::interactable, &Button::SetInteractable);
}

}  // namespace engine
