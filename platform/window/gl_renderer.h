#pragma once
// GlRenderer: turns a frame's draw lists into pixels with OpenGL 3.3 core. The scene is drawn
// into an offscreen image of the render size (the Screen's), with a depth buffer, flat-shaded by
// face from one directional light and an ambient share; transparent draws follow in the list's
// order, blended, then the texts in the world; the UI goes on top in screen pixels; the image
// is then scaled to fill the window's drawable size. Needs the GL context current for its whole
// life (SdlWindow::Open makes it so).
//
//   std::string error;
//   auto renderer = engine::GlRenderer::Create(fonts, error);
//   if (!renderer) log(error);
//   renderer->Draw(scene, ui, engine::Screen::width(), engine::Screen::height(), window.width(), window.height());
//   window.Swap();
//
// Speed: opaque draws are one instanced call per unit mesh (and per handedness), the UI is one
// buffer drawn in a call per text texture change, text images are cached (GlTextCache); after
// the first frames nothing GL is created unless a new text shows.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"
#include "platform/window/font_set.h"
#include "platform/window/gl_meshes.h"
#include "platform/window/gl_shaders.h"
#include "platform/window/gl_text.h"
#include "platform/window/screenshot.h"

namespace engine {

class GlRenderer {
 public:
  // What the last Draw did, for tests and benchmarks.
  struct FrameStats {
    int sceneCalls = 0;  // GL draw calls of the meshes (opaque and transparent)
    int textCalls = 0;   // world texts drawn
    int uiCalls = 0;     // GL draw calls of the UI
    int uiQuads = 0;     // UI quads and texts drawn
  };

  // Null, with a line, when no GL context is current or a shader fails to build.
  [[nodiscard]] static std::unique_ptr<GlRenderer> Create(FontSet& fonts, std::string& error);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws the frame at renderWidth x renderHeight pixels and scales it into the window's default
  // framebuffer of windowWidth x windowHeight (nothing is shown for a window of no size). Sizes
  // are clamped to 1 and to what the driver can make. The caller swaps.
  void Draw(const SceneDrawList& scene, const UiDrawList& ui, int renderWidth, int renderHeight, int windowWidth,
            int windowHeight);

  // The last frame drawn, at its render size (RGBA, rows top to bottom). False before the first.
  bool ReadFrame(Screenshot& out);

  [[nodiscard]] const FrameStats& lastFrame() const { return stats_; }
  [[nodiscard]] const GlTextCache& textCache() const { return text_; }

 private:
  explicit GlRenderer(FontSet& fonts) : fonts_(fonts), text_(fonts) {}

  bool Init(std::string& error);
  void EnsureTarget(int width, int height);
  // Everything a frame uploads (instances, text textures, the UI's vertices) goes before its
  // first draw: a software driver flushes the drawing queued so far when a buffer or texture it
  // may read changes, or when mipmaps are drawn.
  void PrepareMeshes(const SceneDrawList& scene);
  void PrepareWorldTexts(const SceneDrawList& scene);
  void PrepareUi(const UiDrawList& ui);
  void DrawMeshes(const SceneDrawList& scene);
  void DrawWorldTexts();
  void DrawUi();
  void AddUiQuad(const UiQuad& quad);
  void AddUiText(const UiTextDraw& text);
  void Present(int windowWidth, int windowHeight);
  void UploadStream(unsigned buffer, std::size_t& capacity, const void* data, std::size_t bytes);

  struct UiVertex {
    float x, y;          // screen pixels, origin lower left
    float u, v;          // sprite uv (v up), or text texture coordinates (t down)
    float r, g, b, a;    // tint
    float width, height; // the whole sprite's size in pixels, for its shape
    float shape;         // SpriteShape, or kUiTextShape
  };
  struct UiBatch {
    std::size_t first = 0;  // vertex
    std::size_t count = 0;
    unsigned texture = 0;   // 0: no text in it yet, any texture will do
  };
  struct WorldTextItem {
    unsigned texture = 0;
    Matrix4x4 modelViewProjection;
    float rect[4] = {0, 0, 0, 0};  // x, y, width, height in the text's own units
    float alpha = 1;
  };
  // One instanced call's worth of consecutive instances.
  struct MeshRun {
    UnitMesh mesh = UnitMesh::Box;
    bool mirrored = false;  // the model-view flips handedness: front faces wind the other way
    std::size_t first = 0;
    std::size_t count = 0;
  };

  FontSet& fonts_;
  GlTextCache text_;
  GlProgram sceneProgram_, worldTextProgram_, uiProgram_;
  std::unique_ptr<GlUnitMeshes> meshes_;

  unsigned instanceBuffer_ = 0;
  std::size_t instanceCapacity_ = 0;
  unsigned quadArray_ = 0, quadBuffer_ = 0;  // the unit quad of world texts
  unsigned uiArray_ = 0, uiBuffer_ = 0;
  std::size_t uiCapacity_ = 0;
  unsigned whiteTexture_ = 0;

  unsigned framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0;
  int maxTargetSize_ = 4096;
  bool warnedClamp_ = false;
  bool warnedTarget_ = false;
  bool frameReady_ = false;

  // Kept from frame to frame so the steady state allocates nothing.
  std::array<std::vector<MeshInstance>, 2 * GlUnitMeshes::kMeshCount> opaqueBuckets_;
  std::vector<MeshInstance> instances_;
  std::vector<MeshRun> runs_;
  std::size_t opaqueRuns_ = 0;  // runs_ before this are opaque
  std::vector<WorldTextItem> worldTexts_;
  std::vector<UiVertex> uiVertices_;
  std::vector<UiBatch> uiBatches_;
  bool warnedUiIndex_ = false;

  // Uniform locations.
  int sceneViewProjection_ = -1, sceneCamera_ = -1, sceneLight_ = -1, sceneAmbient_ = -1;
  int textMvp_ = -1, textRect_ = -1, textAlpha_ = -1, textSampler_ = -1;
  int uiViewport_ = -1, uiSampler_ = -1;

  FrameStats stats_;
};

}  // namespace engine
