/*
 * Turns sprite names into shapes and supplies the GLSL that draws those shapes by formula, with no
 * texture. SpriteShapeOf gives the shape for a name, and SpriteColor in the GLSL picks its branch
 * by that shape's number. Each branch finds a signed distance to the outline, negative inside, and
 * Coverage makes it the share of the pixel that is filled, which scales the tint's alpha. The C++
 * enum and the numbers in the GLSL text must therefore agree.
 */
#include "platform/window/ui_sprites.h"

#include <array>
#include <utility>

namespace engine {
namespace {

// The one table of sprite names: what the game's images may name.
constexpr std::array<std::pair<std::string_view, SpriteShape>, 10> kSprites{{
    {"Button", SpriteShape::Button},
    {"ButtonSelected", SpriteShape::ButtonSelected},
    {"Bar", SpriteShape::Bar},
    {"Hand", SpriteShape::Hand},
    {"SkinnyWhite", SpriteShape::SkinnyFigure},
    {"FitWhite", SpriteShape::FitFigure},
    {"FatWhite", SpriteShape::FatFigure},
    {"Coin", SpriteShape::Coin},
    {"Arrow", SpriteShape::Arrow},
    {"Gauge", SpriteShape::Gauge},
}};

// The GLSL is only a string to the C++ compiler, so this check stops the build when the enum is
// reordered. SpriteShape::Coin is 8, for example, and `shape == 8` calls Coin; an enumerator put
// in before it would otherwise draw coins as arrows. The figures also need 5, 6 and 7 to stay
// together, as one branch takes all three and picks a half-width of 0.07, 0.14 or 0.25. A new
// shape needs its own number here and a branch in SpriteColor, plus a row in kSprites if images
// are to name it.
static_assert(static_cast<int>(SpriteShape::Plain) == 0 && static_cast<int>(SpriteShape::Button) == 1 &&
                  static_cast<int>(SpriteShape::ButtonSelected) == 2 && static_cast<int>(SpriteShape::Bar) == 3 &&
                  static_cast<int>(SpriteShape::Hand) == 4 && static_cast<int>(SpriteShape::SkinnyFigure) == 5 &&
                  static_cast<int>(SpriteShape::FitFigure) == 6 && static_cast<int>(SpriteShape::FatFigure) == 7 &&
                  static_cast<int>(SpriteShape::Coin) == 8 && static_cast<int>(SpriteShape::Arrow) == 9 &&
                  static_cast<int>(SpriteShape::Gauge) == 10,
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

// Signed distance to the triangle a, b, c.
float SdTriangle(vec2 p, vec2 a, vec2 b, vec2 c) {
  vec2 e0 = b - a, e1 = c - b, e2 = a - c;
  vec2 v0 = p - a, v1 = p - b, v2 = p - c;
  vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
  vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
  vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
  float s = sign(e0.x * e2.y - e0.y * e2.x);
  vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                   vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
               vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -sqrt(d.x) * sign(d.y);
}

vec4 Coin(vec2 p, float side, vec4 tint) {
  float radius = 0.5 * side - 1.0;
  float r = length(p);
  float sd = r - radius;
  vec3 face = tint.rgb;
  // A lighter upper-left, as if lit from there.
  face = mix(face, vec3(1.0), 0.3 * clamp(dot(normalize(p + vec2(1e-4)), vec2(-0.6, 0.8)), 0.0, 1.0) * (r / radius));
  float rim = clamp(0.5 + r - 0.8 * radius, 0.0, 1.0);               // the outer band
  float ring = clamp(1.0 - abs(r - 0.62 * radius) / (0.05 * radius), 0.0, 1.0);  // an embossed line
  vec3 color = mix(face, tint.rgb * 0.68, rim);
  color = mix(color, tint.rgb * 0.8, ring);
  return vec4(color, tint.a * Coverage(sd));
}

vec4 Arrow(vec2 p, vec2 halfSize, vec4 tint) {
  float hubRadius = halfSize.x;
  vec2 hub = vec2(0.0, -halfSize.y + hubRadius);
  float needle = SdTriangle(p, hub + vec2(-0.6 * hubRadius, 0.0), hub + vec2(0.6 * hubRadius, 0.0),
                            vec2(0.0, halfSize.y - 1.0));
  float sd = min(needle, length(p - hub) - hubRadius + 1.0);
  float outline = clamp(0.5 + sd + max(2.0, 0.12 * hubRadius), 0.0, 1.0);
  float pin = Coverage(length(p - hub) - 0.35 * hubRadius);
  vec3 color = mix(tint.rgb, tint.rgb * 0.2, max(outline, pin));
  return vec4(color, tint.a * Coverage(sd));
}

vec4 GaugeSegment(vec2 p, vec2 halfSize, vec4 tint) {
  vec2 q = vec2(abs(p.x), p.y + halfSize.y);  // from the apex, folded about the middle line
  float outer = 2.0 * halfSize.y;
  float r = length(q);
  float ring = max(r - outer, 0.62 * outer - r);
  // The edge through the apex and the top corner; its outward normal is (cos, -sin) of its angle.
  float angle = atan(halfSize.x, outer);
  float side = dot(q, vec2(cos(angle), -sin(angle)));
  float sd = max(ring, side);
  float edge = clamp(0.5 + sd + max(2.0, 0.012 * outer), 0.0, 1.0);
  return vec4(mix(tint.rgb, tint.rgb * 0.55, edge), tint.a * Coverage(sd));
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
  if (shape == 8) return Coin(p, side, tint);
  if (shape == 9) return Arrow(p, halfSize, tint);
  if (shape == 10) return GaugeSegment(p, halfSize, tint);
  return tint;
}
)glsl";

}  // namespace

// Compares the whole name, case included, with each row in turn: "Coin" misses seven rows and
// matches the eighth, while "coin" matches none. Should a name stand in the table twice, the first
// row wins.
SpriteShape SpriteShapeOf(std::string_view spriteName) {
  for (const auto& [name, shape] : kSprites)
    if (name == spriteName) return shape;
  // An unknown or empty name is not reported. Plain is 0, which has no branch in SpriteColor, so
  // the sprite's whole rectangle is filled with the tint.
  return SpriteShape::Plain;
}

// The text holds functions only, with no version line and no main, so it has to be built into a
// shader that calls SpriteColor. `uv` runs from 0 to 1 across the sprite and `size` is in pixels.
// A 200 x 100 Button has a corner radius of 20; the middle of its right edge is at distance 0 and
// gets half coverage, its centre is at -50 and gets full. The colour comes back not multiplied by
// alpha, so blending has to do that. The pointer is to a constant that lasts as long as the
// program; don't free it.
const char* SpriteShapesGlsl() { return kGlsl; }

}  // namespace engine
