#pragma once
// What one frame shows, as plain data: the world seen through the main camera (SceneDrawList)
// and the UI over it (UiDrawList). BuildSceneDrawList and BuildUiDrawList read a world into
// them; a drawing backend (the desktop window's OpenGL renderer) only turns them into pixels,
// so everything about what is shown, and where, is worked out and tested without a window.
//
//   engine::SceneDrawList scene;
//   engine::BuildSceneDrawList(world, engine::Screen::width(), engine::Screen::height(), scene);
//   engine::UiDrawList ui;
//   engine::BuildUiDrawList(world, ui);
//   renderer.Draw(scene, ui);
//
// Lists are reused from frame to frame (the builders clear them and keep their storage).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/text.h"

namespace engine {

class World;

// The unit meshes a backend keeps: each spans the box -0.5..0.5 on every axis before `model`.
//   Box       the cube.
//   Sphere    the sphere of diameter 1.
//   Cylinder  upright along Y, diameter 1, height 1, capped.
//   Plane     the square at y = 0 spanning x and z, facing +Y (drawn from both sides).
// Capsules reach the list as a cylinder and two spheres.
enum class UnitMesh : std::uint8_t { Box, Sphere, Cylinder, Plane };

struct MeshDraw {
  UnitMesh mesh = UnitMesh::Box;
  Matrix4x4 model;  // unit mesh to world
  Color color;      // linear 0..1; alpha below 1 is blended
};

// A text mesh in the world: the block of lines, `characterSize` world units a line, is placed by
// `model` (its origin at the anchor point, reading along +X with +Y up, facing -Z).
struct WorldTextDraw {
  std::string text;  // rich-text tags included
  Matrix4x4 model;
  float characterSize = 1;  // world units per line
  int fontSize = 64;        // pixels the glyphs are rasterised at
  Color color;
  TextAnchor anchor = TextAnchor::MiddleCenter;
  TextAlignment alignment = TextAlignment::Center;
};

struct SceneDrawList {
  // False when the world has no main camera: only the clear colour is drawn.
  bool hasCamera = false;
  Matrix4x4 view;        // world to eye: x right, y up, looking down -z (OpenGL's convention)
  Matrix4x4 projection;  // eye to clip, OpenGL's depth range -1..1
  Vector3 cameraPosition;
  Color clearColor{0.53f, 0.74f, 0.92f, 1};  // the sky material's colour when there is one
  Vector3 lightDirection{-0.35f, -0.85f, 0.4f};  // unit vector the light travels along, world space
  float ambient = 0.45f;                          // share of the colour lit by no light
  std::vector<MeshDraw> opaque;       // any order: the depth buffer sorts them
  std::vector<MeshDraw> transparent;  // back to front from the camera, drawn after the opaque
  std::vector<WorldTextDraw> texts;

  void Clear();
};

// Fills `out` from the world's main camera (its field of view and clip planes, for a surface of
// width x height pixels) and every enabled mesh renderer, particle and text mesh on an active
// object.
void BuildSceneDrawList(const World& world, int width, int height, SceneDrawList& out);

// ---- UI

// A filled quad in screen pixels (origin at the lower left, y up), corners lower-left,
// upper-left, upper-right, lower-right.
struct UiQuad {
  std::array<Vector2, 4> corners;
  Color color;
  std::string sprite;  // the image's sprite name; empty: a plain quad
  // Where each corner falls on the sprite (0..1, v up), in the corners' order: the whole sprite
  // unless a fill amount cut the quad, so a bar shows its left part rather than a squeezed whole.
  std::array<Vector2, 4> uvs{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
};

// A text in its rectangle (screen pixels), laid out by the backend with its font: lines broken
// at newlines and wrapped at the rectangle's width, the block placed by `alignment`.
struct UiTextDraw {
  std::string text;  // rich-text tags included (see rich_text.h)
  Vector2 min;       // lower-left corner of the rectangle, screen pixels
  Vector2 max;       // upper-right corner
  float fontSize = 14;  // screen pixels (the canvas scale applied)
  // The canvas scale: <size=N> tags are in the UI's reference pixels, N times this on screen
  // (pass it to ParseRichText).
  float scale = 1;
  Color color;
  TextAnchor alignment = TextAnchor::UpperLeft;
};

struct UiDraw {
  enum class Kind : std::uint8_t { Quad, Text };
  Kind kind = Kind::Quad;
  std::uint32_t index = 0;  // into quads or texts
};

struct UiDrawList {
  std::vector<UiDraw> items;  // back to front
  std::vector<UiQuad> quads;
  std::vector<UiTextDraw> texts;

  void Clear();
};

// Fills `out` with the world's canvases in draw order (see Canvas::GraphicsInDrawOrder): images
// as quads (tinted, cut to their fill amount, darkened while a pointer holds their button down,
// faded while their button is not interactable) and texts.
void BuildUiDrawList(const World& world, UiDrawList& out);

}  // namespace engine
