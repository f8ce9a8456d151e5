/*
 * Turns a frame's scene and UI lists into GL calls on an offscreen image, then copies that image
 * to the window. Draw is the hub: the Prepare steps translate the lists into runs, text items and
 * batches and upload their data, and the Draw steps replay them, meshes first, then world texts,
 * then UI. The two halves meet in member vectors that are refilled each frame, while the GL
 * buffers behind them are reused and only grow. Create has to succeed first, and the GL context
 * must stay current until the renderer is destroyed.
 */
#include "platform/window/gl_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/log.h"
#include "platform/window/ui_sprites.h"

namespace engine {
namespace {

// Uses the upper 3 x 3 part, so translation has no say. Callers need just the sign: a negative
// value means the matrix mirrors.
float Determinant3(const Matrix4x4& a) {
  const auto& m = a.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) - m[1][0] * (m[0][1] * m[2][2] - m[2][1] * m[0][2]) +
         m[2][0] * (m[0][1] * m[1][2] - m[1][1] * m[0][2]);
}

// A NaN compares false with any bound, so it is replaced before clamping. Infinity takes the
// fallback too, not the nearest bound: an infinite font size becomes 14, not the maximum.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Where a TextAnchor puts the block: its column (0 left .. 1 right) and row (0 lower .. 1 upper).
float AnchorColumn(TextAnchor a) {
  switch (a) {
    case TextAnchor::UpperLeft: case TextAnchor::MiddleLeft: case TextAnchor::LowerLeft: return 0.0f;
    case TextAnchor::UpperCenter: case TextAnchor::MiddleCenter: case TextAnchor::LowerCenter: return 0.5f;
    default: return 1.0f;
  }
}
// Rows count upward because y grows upward both in the world and in the UI's pixels.
float AnchorRow(TextAnchor a) {
  switch (a) {
    case TextAnchor::UpperLeft: case TextAnchor::UpperCenter: case TextAnchor::UpperRight: return 1.0f;
    case TextAnchor::MiddleLeft: case TextAnchor::MiddleCenter: case TextAnchor::MiddleRight: return 0.5f;
    default: return 0.0f;
  }
}
// Same 0, 0.5, 1 scale as AnchorColumn, so either can fill the line alignment of a text cache key.
float LineAlignOf(TextAlignment a) {
  return a == TextAlignment::Left ? 0.0f : (a == TextAlignment::Center ? 0.5f : 1.0f);
}

// Sizes from outside reach the text cache's key only as finite, bounded numbers, so a NaN can
// not make a block that never matches itself.
float SaneFontSize(float size) { return Mathf::Clamp(Finite(size, 14), 1.0f, static_cast<float>(FontSet::kMaxPixelSize)); }
float SaneScale(float scale) { return Mathf::Clamp(Finite(scale, 1), 0.01f, 100.0f); }
// Alpha is dropped from the colour that goes into a text key and applied at draw time instead, so
// a text that fades keeps one cached image rather than needing one per alpha value.
Color Opaque(Color c) { return {Mathf::Clamp01(Finite(c.r, 1)), Mathf::Clamp01(Finite(c.g, 1)), Mathf::Clamp01(Finite(c.b, 1)), 1}; }

}  // namespace

std::unique_ptr<GlRenderer> GlRenderer::Create(FontSet& fonts, std::string& error) {
  if (SDL_GL_GetCurrentContext() == nullptr) {
    error = "the renderer needs a current OpenGL context (open the window first)";
    return nullptr;
  }
  std::unique_ptr<GlRenderer> renderer(new GlRenderer(fonts));
  // On failure the half-built renderer is destroyed on return. That works because GL ignores the
  // name 0 in its delete calls, and unmade objects still hold 0.
  if (!renderer->Init(error)) return nullptr;
  return renderer;
}

bool GlRenderer::Init(std::string& error) {
  sceneProgram_ = GlProgram::Build("scene", SceneVertexShader(), SceneFragmentShader(), error);
  if (!sceneProgram_.valid()) return false;
  worldTextProgram_ = GlProgram::Build("world text", WorldTextVertexShader(), WorldTextFragmentShader(), error);
  if (!worldTextProgram_.valid()) return false;
  uiProgram_ = GlProgram::Build("UI", UiVertexShader(), UiFragmentShader(), error);
  if (!uiProgram_.valid()) return false;
  sceneViewProjection_ = sceneProgram_.Uniform("uViewProjection");
  sceneCamera_ = sceneProgram_.Uniform("uCamera");
  sceneLight_ = sceneProgram_.Uniform("uLightDirection");
  sceneAmbient_ = sceneProgram_.Uniform("uAmbient");
  textMvp_ = worldTextProgram_.Uniform("uModelViewProjection");
  textRect_ = worldTextProgram_.Uniform("uRect");
  textAlpha_ = worldTextProgram_.Uniform("uAlpha");
  textSampler_ = worldTextProgram_.Uniform("uText");
  uiViewport_ = uiProgram_.Uniform("uViewport");
  uiSampler_ = uiProgram_.Uniform("uText");

  meshes_ = std::make_unique<GlUnitMeshes>();
  glGenBuffers(1, &instanceBuffer_);

  // Corners in triangle strip order: (0,0), (1,0), (0,1), (1,1) make the two triangles of a unit
  // square, which the world text shader places by uRect.
  static constexpr float kCorners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenVertexArrays(1, &quadArray_);
  glGenBuffers(1, &quadBuffer_);
  glBindVertexArray(quadArray_);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kCorners), kCorners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);

  glGenVertexArrays(1, &uiArray_);
  glGenBuffers(1, &uiBuffer_);
  glBindVertexArray(uiArray_);
  // The buffer has no storage yet, which is fine: the pointers below record the buffer's name and
  // offsets, so UploadStream can reallocate it later without setting them again.
  glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_);
  const auto field = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };  // NOLINT
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), field(offsetof(UiVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), field(offsetof(UiVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), field(offsetof(UiVertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), field(offsetof(UiVertex, width)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, sizeof(UiVertex), field(offsetof(UiVertex, shape)));
  glBindVertexArray(0);

  // Bound while a UI batch has no text, so the sampler always has a complete texture.
  static constexpr std::uint8_t kWhite[] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kWhite);
  // The default minifying filter expects mipmaps; with the single level given here the texture
  // would be incomplete without this.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  GLint maxRenderbuffer = 0;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  // The smallest limit wins: a renderbuffer limit of 8192 with a viewport limit of 16384 x 16384
  // gives 8192. The floor of 1 keeps the bounds of std::clamp in Draw in order.
  maxTargetSize_ = std::max(1, std::min({static_cast<int>(maxRenderbuffer), static_cast<int>(maxViewport[0]),
                                         static_cast<int>(maxViewport[1]), 16384}));

  glGenFramebuffers(1, &framebuffer_);
  glGenRenderbuffers(1, &colorBuffer_);
  glGenRenderbuffers(1, &depthBuffer_);
  // GL holds an error until it is read, so one check here covers the calls above.
  const GLenum status = glGetError();
  if (status != GL_NO_ERROR) {
    error = "the renderer's GL objects could not be made (GL error " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

GlRenderer::~GlRenderer() {
  meshes_.reset();
  const GLuint buffers[] = {instanceBuffer_, quadBuffer_, uiBuffer_};
  glDeleteBuffers(3, buffers);
  const GLuint arrays[] = {quadArray_, uiArray_};
  glDeleteVertexArrays(2, arrays);
  glDeleteTextures(1, &whiteTexture_);
  const GLuint renderbuffers[] = {colorBuffer_, depthBuffer_};
  glDeleteRenderbuffers(2, renderbuffers);
  glDeleteFramebuffers(1, &framebuffer_);
}

// Reallocates the colour and depth storage only when the size changes. The stored size starts at 0
// x 0 and Draw asks for at least 1 x 1, so the first frame always allocates.
void GlRenderer::EnsureTarget(int width, int height) {
  if (width == targetWidth_ && height == targetHeight_) return;
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE && !warnedTarget_) {
    warnedTarget_ = true;
    Log::Error("GlRenderer: the offscreen image of " + std::to_string(width) + " x " + std::to_string(height) +
               " is not usable (status " + std::to_string(status) + ")");
  }
  // Recorded whatever the status, so an unusable size is not allocated again each frame. DrawUi,
  // Present and ReadFrame take the image's size from here.
  targetWidth_ = width;
  targetHeight_ = height;
}

// Capacity is in bytes and never shrinks. With 8000 bytes held and 8080 needed, the new capacity
// is 12000, so the next small increases need no reallocation. Reallocating discards the old
// contents, which is harmless because the caller passes the whole frame's data.
void GlRenderer::UploadStream(unsigned buffer, std::size_t& capacity, const void* data, std::size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) {
    // Grows by half again, so a growing level settles after a few frames.
    capacity = std::max(bytes, capacity + capacity / 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

void GlRenderer::Draw(const SceneDrawList& scene, const UiDrawList& ui, int renderWidth, int renderHeight,
                      int windowWidth, int windowHeight) {
  // The lists and counters of the previous frame are cleared before anything is prepared. Without
  // a camera, runs_ and worldTexts_ stay empty, so the scene steps return at once and the frame is
  // the clear colour plus the UI.
  stats_ = {};
  const int width = std::clamp(renderWidth, 1, maxTargetSize_);
  const int height = std::clamp(renderHeight, 1, maxTargetSize_);
  if ((width != renderWidth || height != renderHeight) && !warnedClamp_) {
    warnedClamp_ = true;
    Log::Warning("GlRenderer: a render size of " + std::to_string(renderWidth) + " x " + std::to_string(renderHeight) +
                 " is drawn at " + std::to_string(width) + " x " + std::to_string(height));
  }
  runs_.clear();
  worldTexts_.clear();
  if (scene.hasCamera) {
    PrepareMeshes(scene);
    PrepareWorldTexts(scene);
  }
  PrepareUi(ui);

  EnsureTarget(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width, height);
  // glClear obeys the scissor test and the colour and depth masks, so these are set before it; a
  // mask left off elsewhere would otherwise keep old pixels or old depth.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  const Color c = Opaque(scene.clearColor);
  glClearColor(c.r, c.g, c.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawMeshes(scene);
  DrawWorldTexts();
  DrawUi();
  // Comes after the last draw, since the text items and UI batches hold texture names obtained
  // from this cache during the Prepare steps.
  text_.EndFrame();
  frameReady_ = true;
  Present(windowWidth, windowHeight);
}

void GlRenderer::PrepareMeshes(const SceneDrawList& scene) {
  // Reset before the early return, so the split between opaque and transparent runs never carries
  // over from an earlier frame.
  opaqueRuns_ = 0;
  if (scene.opaque.empty() && scene.transparent.empty()) return;
  const float viewHandedness = Determinant3(scene.view);
  const auto instanceOf = [](const MeshDraw& d) {
    MeshInstance out;
    std::memcpy(out.model, &d.model.m[0][0], sizeof(out.model));
    out.color[0] = d.color.r;
    out.color[1] = d.color.g;
    out.color[2] = d.color.b;
    out.color[3] = d.color.a;
    return out;
  };
  // The product of the two determinants has the sign of the model-view's. A view of determinant -1
  // and a model scaled by (-1, 1, 1) give +1, so nothing is flipped. Planes are drawn without
  // culling, so they never count as mirrored and are not split into two runs.
  const auto mirrored = [viewHandedness](const MeshDraw& d) {
    return d.mesh != UnitMesh::Plane && viewHandedness * Determinant3(d.model) < 0;
  };
  // A mesh value above the known range falls back to the last mesh, which keeps the bucket index
  // inside the array.
  const auto meshIndex = [](UnitMesh m) { return std::min(static_cast<int>(m), GlUnitMeshes::kMeshCount - 1); };

  // Opaque draws in any order: gathered by mesh and handedness, one instanced call each.
  for (auto& bucket : opaqueBuckets_) bucket.clear();
  for (const MeshDraw& d : scene.opaque)
    opaqueBuckets_[static_cast<std::size_t>(meshIndex(d.mesh) * 2 + (mirrored(d) ? 1 : 0))].push_back(instanceOf(d));
  instances_.clear();
  // Undoes the bucket index of mesh * 2 + mirrored: bucket 5 is mesh 2, mirrored. The run's first
  // is taken before its instances are appended, so it points at the first of them.
  for (std::size_t b = 0; b < opaqueBuckets_.size(); ++b) {
    if (opaqueBuckets_[b].empty()) continue;
    runs_.push_back({static_cast<UnitMesh>(b / 2), (b % 2) == 1, instances_.size(), opaqueBuckets_[b].size()});
    instances_.insert(instances_.end(), opaqueBuckets_[b].begin(), opaqueBuckets_[b].end());
  }
  opaqueRuns_ = runs_.size();
  // Transparent draws keep the list's order; neighbours alike still share a call.
  for (const MeshDraw& d : scene.transparent) {
    const UnitMesh mesh = static_cast<UnitMesh>(meshIndex(d.mesh));
    const bool flip = mirrored(d);
    // Comparing the size with opaqueRuns_ keeps the first transparent draw from joining the last
    // opaque run, which is drawn unblended. Box, box, sphere, box become three runs of 2, 1 and 1,
    // because merging the last box would change the blending order.
    if (runs_.size() > opaqueRuns_ && runs_.back().mesh == mesh && runs_.back().mirrored == flip) {
      ++runs_.back().count;
    } else {
      runs_.push_back({mesh, flip, instances_.size(), 1});
    }
    instances_.push_back(instanceOf(d));
  }
  UploadStream(instanceBuffer_, instanceCapacity_, instances_.data(), instances_.size() * sizeof(MeshInstance));
}

void GlRenderer::DrawMeshes(const SceneDrawList& scene) {
  if (runs_.empty()) return;
  const Matrix4x4 viewProjection = scene.projection * scene.view;
  Vector3 light = scene.lightDirection.normalized();
  // A direction that normalises to zero would leave the scene without a light direction, so light
  // falls straight down instead.
  if (light == Vector3::zero()) light = Vector3::down();
  glUseProgram(sceneProgram_.id());
  glUniformMatrix4fv(sceneViewProjection_, 1, GL_FALSE, &viewProjection.m[0][0]);
  glUniform3f(sceneCamera_, scene.cameraPosition.x, scene.cameraPosition.y, scene.cameraPosition.z);
  glUniform3f(sceneLight_, light.x, light.y, light.z);
  glUniform1f(sceneAmbient_, Mathf::Clamp01(Finite(scene.ambient, 0.45f)));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glCullFace(GL_BACK);
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const MeshRun& run = runs_[i];
    // State is set at the first run and again at the first transparent one. With no opaque runs
    // opaqueRuns_ is 0, so run 0 goes straight to the blended branch; with no transparent runs the
    // index never reaches it.
    if (i == 0 || i == opaqueRuns_) {
      if (i == opaqueRuns_) {
        glEnable(GL_BLEND);
        // The image's alpha stays 1: blending changes its colour, not its opacity.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent meshes are still tested against the opaque depth but do not write their own,
        // so one cannot hide another that is drawn after it.
        glDepthMask(GL_FALSE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        // An opaque draw's alpha is not the image's.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      }
    }
    // A plane has no inside, so both its sides are shown. For the closed shapes the front winding
    // follows the run's handedness; with the wrong one the far inner faces would be drawn instead
    // of the near outer ones.
    if (run.mesh == UnitMesh::Plane) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glFrontFace(run.mirrored ? GL_CW : GL_CCW);
    }
    meshes_->Bind(run.mesh, instanceBuffer_, run.first * sizeof(MeshInstance));
    glDrawElementsInstanced(GL_TRIANGLES, meshes_->IndexCount(run.mesh), GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(run.count));
    ++stats_.sceneCalls;
  }
  // Undoes what the last run left: after an opaque one alpha writes are off, after a transparent
  // one depth writes are off, and the passes that follow expect neither.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(0);
}

void GlRenderer::PrepareWorldTexts(const SceneDrawList& scene) {
  if (scene.texts.empty()) return;
  const Matrix4x4 viewProjection = scene.projection * scene.view;
  for (const WorldTextDraw& t : scene.texts) {
    const float alpha = Mathf::Clamp01(Finite(t.color.a, 1));
    const float characterSize = Finite(t.characterSize, 0);
    // A size that is not finite was turned into 0 above, so it is skipped here along with
    // invisible texts, before an image is made for it.
    if (alpha <= 0 || characterSize <= 0) continue;
    const GlTextCache::Block* block = text_.Get(
        {t.text, static_cast<float>(FontSet::ClampSize(t.fontSize)), 1, Opaque(t.color), 0, LineAlignOf(t.alignment)},
        true);
    if (block == nullptr || block->lineSkip <= 0) continue;
    // characterSize world units for each line of the base size.
    const float unitsPerPixel = characterSize / static_cast<float>(block->lineSkip);
    // With characterSize 0.5 and a line skip of 20 pixels, a pixel is 0.025 units, so a block of
    // 200 x 40 pixels becomes 5 x 1 units.
    const float w = static_cast<float>(block->width) * unitsPerPixel;
    const float h = static_cast<float>(block->height) * unitsPerPixel;
    // The rectangle is shifted so that the anchor lies at the model's origin: a centred 5 x 1
    // block starts at (-2.5, -0.5).
    worldTexts_.push_back({block->texture, viewProjection * t.model,
                           {-AnchorColumn(t.anchor) * w, -AnchorRow(t.anchor) * h, w, h}, alpha});
  }
}

void GlRenderer::DrawWorldTexts() {
  if (worldTexts_.empty()) return;
  glUseProgram(worldTextProgram_.id());
  glUniform1i(textSampler_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(quadArray_);
  glEnable(GL_DEPTH_TEST);
  // Texts are hidden by meshes in front of them but write no depth, so the empty parts of one
  // text's rectangle cannot cut holes in another.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The source factor of one adds the shader's colour as it is, so the text colour must arrive
  // already multiplied by alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const WorldTextItem& t : worldTexts_) {
    glUniformMatrix4fv(textMvp_, 1, GL_FALSE, &t.modelViewProjection.m[0][0]);
    glUniform4fv(textRect_, 1, t.rect);
    glUniform1f(textAlpha_, t.alpha);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++stats_.textCalls;
  }
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

void GlRenderer::AddUiQuad(const UiQuad& q) {
  const std::array<Vector2, 4>& p = q.corners;
  // Twice the signed area: nothing to draw for a quad cut to nothing (a fill amount of 0).
  const float area = (p[2].x - p[0].x) * (p[3].y - p[1].y) - (p[3].x - p[1].x) * (p[2].y - p[0].y);
  // The cross product of the diagonals also turns non-finite when a corner is, so such quads are
  // dropped here before they reach the vertex buffer.
  if (!std::isfinite(area) || std::fabs(area) < 1e-6f) return;
  // The shape is drawn on the whole sprite, of which a cut quad shows a part.
  const float du = q.uvs[3].x - q.uvs[0].x, dv = q.uvs[1].y - q.uvs[0].y;
  // Corners run lower left, upper left, upper right, lower right. For a sprite filled to half its
  // width, 50 pixels across with du = 0.5 give a whole width of 100. A uv span near zero would
  // blow up the division, so the measured size is used then.
  const float across = Vector2::Distance(p[3], p[0]), up = Vector2::Distance(p[1], p[0]);
  const float width = std::fabs(du) > 1e-4f ? across / std::fabs(du) : across;
  const float height = std::fabs(dv) > 1e-4f ? up / std::fabs(dv) : up;
  const float shape = static_cast<float>(SpriteShapeOf(q.sprite));
  const auto vertex = [&](int i) {
    return UiVertex{p[i].x, p[i].y, q.uvs[i].x, q.uvs[i].y, q.color.r, q.color.g, q.color.b, q.color.a,
                    width, height, shape};
  };
  for (const int i : {0, 1, 2, 0, 2, 3}) uiVertices_.push_back(vertex(i));
  // A quad joins whichever batch is last, whatever its texture, so quads alone never add a draw
  // call. PrepareUi guarantees that a batch exists.
  uiBatches_.back().count += 6;
  ++stats_.uiQuads;
}

void GlRenderer::AddUiText(const UiTextDraw& t) {
  const float alpha = Mathf::Clamp01(Finite(t.color.a, 1));
  if (alpha <= 0 || t.text.empty()) return;
  const float rectWidth = Finite(t.max.x - t.min.x, 0), rectHeight = Finite(t.max.y - t.min.y, 0);
  const GlTextCache::Block* block =
      text_.Get({t.text, SaneFontSize(t.fontSize), SaneScale(t.scale), Opaque(t.color), std::max(rectWidth, 0.0f),
                 AnchorColumn(t.alignment)});
  if (block == nullptr) return;
  // Only a second text texture opens a new batch. Quad, text A, quad, text B make two batches: the
  // first three items, then text B. Quads stay in list order, so overlaps are kept.
  if (uiBatches_.back().texture != 0 && uiBatches_.back().texture != block->texture)
    uiBatches_.push_back({uiVertices_.size(), 0, 0});
  uiBatches_.back().texture = block->texture;
  const float w = static_cast<float>(block->width), h = static_cast<float>(block->height);
  // Whole pixels, so the glyphs land one texel a pixel and stay sharp.
  const float x = std::round(Finite(t.min.x, 0) + (rectWidth - w) * AnchorColumn(t.alignment));
  // The slack between rectangle and block is shared out by the anchor: 100 high with a block of 30
  // in a middle row puts the bottom 35 up. A block larger than its rectangle has negative slack
  // and, when centred, sticks out equally on both sides.
  const float bottom = std::round(Finite(t.min.y, 0) + (rectHeight - h) * AnchorRow(t.alignment));
  const float shape = static_cast<float>(kUiTextShape);
  // The tint is white because the text's colour is already in the cached image; only alpha comes
  // from here. The t coordinate is 1 at the bottom, as the image's first row is its top.
  const UiVertex ll{x, bottom, 0, 1, 1, 1, 1, alpha, w, h, shape};
  const UiVertex ul{x, bottom + h, 0, 0, 1, 1, 1, alpha, w, h, shape};
  const UiVertex ur{x + w, bottom + h, 1, 0, 1, 1, 1, alpha, w, h, shape};
  const UiVertex lr{x + w, bottom, 1, 1, 1, 1, 1, alpha, w, h, shape};
  uiVertices_.insert(uiVertices_.end(), {ll, ul, ur, ll, ur, lr});
  uiBatches_.back().count += 6;
  ++stats_.uiQuads;
}

void GlRenderer::PrepareUi(const UiDrawList& ui) {
  uiVertices_.clear();
  uiBatches_.clear();
  // The Add functions append to the last batch, so there has to be one before the first item.
  uiBatches_.push_back({});
  // Items are taken in list order, which is also the painting order, as the UI is drawn without a
  // depth test. Each index is checked against its own list, and a bad one is logged once in the
  // renderer's life.
  for (const UiDraw& item : ui.items) {
    const bool quad = item.kind == UiDraw::Kind::Quad;
    if ((quad && item.index >= ui.quads.size()) || (!quad && item.index >= ui.texts.size())) {
      if (!warnedUiIndex_)
        Log::Error("GlRenderer: a UI item points past its list (" + std::to_string(item.index) + "); it is skipped");
      warnedUiIndex_ = true;
      continue;
    }
    if (quad) {
      AddUiQuad(ui.quads[item.index]);
    } else {
      AddUiText(ui.texts[item.index]);
    }
  }
  if (!uiVertices_.empty())
    UploadStream(uiBuffer_, uiCapacity_, uiVertices_.data(), uiVertices_.size() * sizeof(UiVertex));
}

void GlRenderer::DrawUi() {
  if (uiVertices_.empty()) return;
  glUseProgram(uiProgram_.id());
  // Positions are in pixels of the offscreen image, not of the window, so the UI is scaled along
  // with the scene in Present.
  glUniform2f(uiViewport_, static_cast<float>(targetWidth_), static_cast<float>(targetHeight_));
  glUniform1i(uiSampler_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(uiArray_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const UiBatch& batch : uiBatches_) {
    if (batch.count == 0) continue;
    glBindTexture(GL_TEXTURE_2D, batch.texture != 0 ? batch.texture : whiteTexture_);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.first), static_cast<GLsizei>(batch.count));
    ++stats_.uiCalls;
  }
  glBindVertexArray(0);
}

void GlRenderer::Present(int windowWidth, int windowHeight) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The image is stretched over the whole window without keeping its proportions. At equal sizes
  // nearest filtering copies pixel for pixel; otherwise linear filtering smooths the scaling. A
  // window without area skips the copy, yet the frame can still be read by ReadFrame.
  if (windowWidth >= 1 && windowHeight >= 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    const bool same = windowWidth == targetWidth_ && windowHeight == targetHeight_;
    glBlitFramebuffer(0, 0, targetWidth_, targetHeight_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads the offscreen image, so the window's size and visibility do not matter. Before the first
// Draw it returns false and leaves out untouched.
bool GlRenderer::ReadFrame(Screenshot& out) {
  if (!frameReady_) return false;
  const int w = targetWidth_, h = targetHeight_;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Rows are w * 4 bytes, always a multiple of 4, so this alignment adds no padding and the rows
  // lie exactly one stride apart.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  out.width = w;
  out.height = h;
  out.rgba.resize(rows.size());
  // For a height of 3, output row 0 is copied from GL row 2, row 1 from 1 and row 2 from 0.
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  // GL's rows run from the bottom up.
  for (int y = 0; y < h; ++y)
    std::memcpy(&out.rgba[static_cast<std::size_t>(y) * stride],
                &rows[static_cast<std::size_t>(h - 1 - y) * stride], stride);
  return true;
}

}  // namespace engine
