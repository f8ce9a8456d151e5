#pragma once
// The UI's sprites, drawn from their names: the game ships no image files, so each sprite an
// image names is a shape the UI shader draws by signed distance, tinted by the quad's colour.
//   "Button"          a rounded square
//   "ButtonSelected"  the same, a little brighter, with a thick white ring
//   "Bar"             a pill
//   "Hand"            a round palm with a raised finger and a thumb
//   "SkinnyWhite", "FitWhite", "FatWhite"
//                     a figure (head and body), thin, medium and wide, in the quad's colour
//   "Coin"            a disc with a darker rim, an inner ring and a highlight (gold in a gold tint)
//   "Arrow"           a gauge needle pointing up from a round hub at the bottom of the quad; the
//                     hub's centre is half the quad's width above its bottom edge (put the pivot
//                     there to turn the needle about it)
//   "Gauge"           one segment of a dial: the ring between 62% and 100% of the quad's height
//                     around the middle of its bottom edge, cut by the two lines from there to
//                     the top corners (a segment of angle a is 2·h·tan(a/2) wide), with a darker
//                     edge so that neighbouring segments stay apart
// Any other name, or none, is the plain rectangle.
//
//   const engine::SpriteShape shape = engine::SpriteShapeOf(quad.sprite);

#include <cstdint>
#include <string_view>

namespace engine {

enum class SpriteShape : std::uint8_t {
  Plain,
  Button,
  ButtonSelected,
  Bar,
  Hand,
  SkinnyFigure,
  FitFigure,
  FatFigure,
  Coin,
  Arrow,
  Gauge,
};

[[nodiscard]] SpriteShape SpriteShapeOf(std::string_view spriteName);

// GLSL (3.30) defining `vec4 SpriteColor(int shape, vec2 uv, vec2 size, vec4 tint)`: the straight
// (not premultiplied) colour of the sprite at uv (0..1, v up) on a sprite of `size` pixels, its
// alpha the shape's coverage times the tint's. The shape numbers are SpriteShape's.
[[nodiscard]] const char* SpriteShapesGlsl();

}  // namespace engine
