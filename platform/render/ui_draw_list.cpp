// The UI's part of a frame: every graphic of the world's canvases, back to front, as quads and
// texts in screen pixels.

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/draw_list.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_input_module.h"

namespace engine {
namespace {

// How much a button's image darkens while held down or switched off, and how far it fades
// when switched off.
constexpr float kShade = 0.78f;
constexpr float kDisabledAlpha = 0.5f;

Vector2 XY(Vector3 v) { return {v.x, v.y}; }

// The image's colour as its button shows it: darker while a pointer holds it down, darker and
// faded while it is not interactable. A disabled button component is no button.
Color ButtonLook(const Image& image, Color color, const UiInputModule* input) {
  const auto* button = image.GetComponent<Button>();
  if (button == nullptr || !button->isActiveAndEnabled()) return color;
  const bool off = !button->interactable();
  if (!off && (input == nullptr || !input->IsHolding(image.gameObject()))) return color;
  color.r *= kShade;
  color.g *= kShade;
  color.b *= kShade;
  if (off) color.a *= kDisabledAlpha;
  return color;
}

// Keeps the share `amount` of the quad from its left edge (Horizontal) or its bottom edge
// (Vertical), cutting along the quad's own sides so a turned bar is cut as it lies.
void Fill(UiQuad& quad, FillMethod method, float amount) {
  auto& c = quad.corners;  // lower-left, upper-left, upper-right, lower-right
  auto& uv = quad.uvs;
  if (method == FillMethod::Horizontal) {
    c[2] = Vector2::Lerp(c[1], c[2], amount);
    c[3] = Vector2::Lerp(c[0], c[3], amount);
    uv[2] = Vector2::Lerp(uv[1], uv[2], amount);
    uv[3] = Vector2::Lerp(uv[0], uv[3], amount);
  } else if (method == FillMethod::Vertical) {
    c[1] = Vector2::Lerp(c[0], c[1], amount);
    c[2] = Vector2::Lerp(c[3], c[2], amount);
    uv[1] = Vector2::Lerp(uv[0], uv[1], amount);
    uv[2] = Vector2::Lerp(uv[3], uv[2], amount);
  }
}

void AddImage(const Image& image, const UiInputModule* input, UiDrawList& out) {
  const Color color = ButtonLook(image, image.color(), input);
  if (color.a <= 0) return;  // an invisible input catcher
  const bool filled = image.fillMethod() != FillMethod::None;
  if (filled && image.fillAmount() <= 0) return;
  UiQuad quad;
  const auto corners = image.rectTransform()->GetWorldCorners();
  for (std::size_t i = 0; i < corners.size(); ++i) quad.corners[i] = XY(corners[i]);
  if (filled) Fill(quad, image.fillMethod(), image.fillAmount());
  quad.color = color;
  quad.sprite = image.sprite();
  out.items.push_back({UiDraw::Kind::Quad, static_cast<std::uint32_t>(out.quads.size())});
  out.quads.push_back(std::move(quad));
}

void AddText(const Text& text, UiDrawList& out) {
  if (text.text().empty() || text.color().a <= 0) return;
  const RectTransform& rt = *text.rectTransform();
  UiTextDraw draw;
  const auto corners = rt.GetWorldCorners();
  draw.min = draw.max = XY(corners[0]);
  for (const Vector3& corner : corners) {
    draw.min = {std::min(draw.min.x, corner.x), std::min(draw.min.y, corner.y)};
    draw.max = {std::max(draw.max.x, corner.x), std::max(draw.max.y, corner.y)};
  }
  // The length of the text's own y axis on screen: the canvas scale, and any scaling of the
  // elements above it (a pulsing caption grows with its parent).
  draw.scale = rt.TransformVector({0, 1, 0}).magnitude();
  draw.fontSize = static_cast<float>(text.fontSize()) * draw.scale;
  draw.text = text.text();
  draw.color = text.color();
  draw.alignment = text.alignment();
  out.items.push_back({UiDraw::Kind::Text, static_cast<std::uint32_t>(out.texts.size())});
  out.texts.push_back(std::move(draw));
}

}  // namespace

void UiDrawList::Clear() {
  items.clear();
  quads.clear();
  texts.clear();
}

void BuildUiDrawList(const World& world, UiDrawList& out) {
  out.Clear();
  // Without an input module nothing was ever pressed; looking it up must not make one.
  const UiInputModule* input = world.FindModule<UiInputModule>();
  for (const Graphic* graphic : Canvas::GraphicsInDrawOrder(world)) {
    if (const auto* image = dynamic_cast<const Image*>(graphic)) AddImage(*image, input, out);
    else if (const auto* text = dynamic_cast<const Text*>(graphic)) AddText(*text, out);
  }
}

}  // namespace engine
