#include "platform/window/ui_sprites.h"

#include <array>
#include <utility>

namespace engine {
namespace {

// The one table of sprite names: what the game's images may name.
constexpr std::array<std::pair<std::string_view, SpriteShape>, 7> kSprites{{
    {"Button", SpriteShape::Button},
    {"ButtonSelected", SpriteShape::ButtonSelected},
    {"Bar", SpriteShape::Bar},
    {"Hand", SpriteShape::Hand},
    {"SkinnyWhite", SpriteShape::SkinnyFigure},
    {"FitWhite", SpriteShape::FitFigure},
    {"FatWhite", SpriteShape::FatFigure},
}};

static_assert(static_cast<int>(SpriteShape::Plain) == 0 && static_cast<int>(SpriteShape::Button) == 1 &&
                  static_cast<int>(SpriteShape::ButtonSelected) == 2 && static_cast<int>(SpriteShape::Bar) == 3 &&
                  static_cast<int>(SpriteShape::Hand) == 4 && static_cast<int>(SpriteShape::SkinnyFigure) == 5 &&
                  static_cast<int>(SpriteShape::FitFigure) == 6 && static_cast<int>(SpriteShape::FatFigure) == 7,
              "the shader below numbers the shapes this way");

// Distances are in pixels of the sprite (p from its centre), so edges get one pixel of smoothing
// whatever the quad's size; shapes that must stay round (hand, figures) are laid out in units of
// the sprite's shorter side.
constexpr const char* kGlsl = R"glsl(
float SdRoundBox(vec2 p, vec2 halfSize, float radius) {
  vec2 q = abs(p) - halfSize + radius;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}
float SdCapsule(vec2 p, vec2 a, vec2 b, float radius) {
  vec2 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h) - radius;
}
float Coverage(float sd) { return clamp(0.5 - sd, 0.0, 1.0); }

float SdHand(vec2 q) {
  float palm = length(q - vec2(0.02, -0.16)) - 0.26;
  float finger = SdCapsule(q, vec2(-0.05, -0.05), vec2(-0.05, 0.38), 0.085);
  float thumb = SdCapsule(q, vec2(-0.18, -0.14), vec2(-0.33, 0.02), 0.07);
  return min(palm, min(finger, thumb));
}

float SdFigure(vec2 q, float bodyHalfWidth) {
  float head = length(q - vec2(0.0, 0.28)) - 0.11;
  float body = SdRoundBox(q - vec2(0.0, -0.02), vec2(bodyHalfWidth, 0.17), min(bodyHalfWidth, 0.09));
  return min(head, body);
}

vec4 SpriteColor(int shape, vec2 uv, vec2 size, vec4 tint) {
  vec2 p = (uv - 0.5) * size;
  vec2 halfSize = 0.5 * size;
  float side = max(min(size.x, size.y), 1.0);
  vec2 q = p / side;
  if (shape == 1) {  // Button
    return vec4(tint.rgb, tint.a * Coverage(SdRoundBox(p, halfSize, 0.2 * side)));
  }
  if (shape == 2) {  // ButtonSelected
    float sd = SdRoundBox(p, halfSize, 0.2 * side);
    float ring = clamp(0.5 + sd + 0.09 * side, 0.0, 1.0);
    vec3 body = mix(tint.rgb, vec3(1.0), 0.2);
    return vec4(mix(body, vec3(1.0), ring), tint.a * Coverage(sd));
  }
  if (shape == 3) {  // Bar
    return vec4(tint.rgb, tint.a * Coverage(SdRoundBox(p, halfSize, min(halfSize.x, halfSize.y))));
  }
  if (shape == 4) {  // Hand, with a dark outline so a white hand reads over a pale sky
    float sd = SdHand(q) * side;
    float outline = clamp(0.5 + sd + 0.025 * side, 0.0, 1.0);
    return vec4(mix(tint.rgb, tint.rgb * 0.25, outline), tint.a * Coverage(sd));
  }
  if (shape >= 5 && shape <= 7) {  // figures, thin to wide
    float bodyHalfWidth = shape == 5 ? 0.07 : (shape == 6 ? 0.14 : 0.25);
    return vec4(tint.rgb, tint.a * Coverage(SdFigure(q, bodyHalfWidth) * side));
  }
  return tint;
}
)glsl";

}  // namespace

SpriteShape SpriteShapeOf(std::string_view spriteName) {
  for (const auto& [name, shape] : kSprites)
    if (name == spriteName) return shape;
  return SpriteShape::Plain;
}

const char* SpriteShapesGlsl() { return kGlsl; }

}  // namespace engine
