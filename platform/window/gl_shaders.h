#pragma once
// The renderer's GLSL programs and how they are built. A compile or link failure is a line naming
// the program with the driver's log, so a broken driver or shader says why instead of drawing
// black.
//
//   std::string error;
//   engine::GlProgram scene = engine::GlProgram::Build("scene", engine::SceneVertexShader(),
//                                                      engine::SceneFragmentShader(), error);
//   if (!scene.valid()) log(error);

#include <string>

namespace engine {

class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(GlProgram&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  GlProgram& operator=(GlProgram&& other) noexcept;
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  // An invalid program, with `error` set, when a stage does not compile or the program does not link.
  [[nodiscard]] static GlProgram Build(const std::string& name, const std::string& vertexSource,
                                       const std::string& fragmentSource, std::string& error);

  [[nodiscard]] bool valid() const { return id_ != 0; }
  [[nodiscard]] unsigned id() const { return id_; }
  // -1 for a uniform the program does not have (or the compiler dropped).
  [[nodiscard]] int Uniform(const char* name) const;

 private:
  explicit GlProgram(unsigned id) : id_(id) {}
  unsigned id_ = 0;
};

// Instanced unit meshes, shaded flat by face: attributes as GlUnitMeshes lays them out.
[[nodiscard]] std::string SceneVertexShader();
[[nodiscard]] std::string SceneFragmentShader();
// A textured quad in the world (texts): premultiplied texture times an alpha.
[[nodiscard]] std::string WorldTextVertexShader();
[[nodiscard]] std::string WorldTextFragmentShader();
// The UI in screen pixels: sprite shapes (see ui_sprites.h) and text textures in one program, so
// a frame's UI is one buffer drawn in few calls.
[[nodiscard]] std::string UiVertexShader();
[[nodiscard]] std::string UiFragmentShader();

// The UI shader's shape number for a text quad (beyond every SpriteShape).
inline constexpr int kUiTextShape = 100;

}  // namespace engine
