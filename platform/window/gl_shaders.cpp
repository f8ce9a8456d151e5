/*
 * Turns pairs of GLSL sources into linked programs and holds the sources of the scene, world text
 * and UI shaders. Build compiles both stages through Compile, links them and hands the result to a
 * GlProgram, which owns the GL name; id 0 stands for no program. A failure at any step puts the
 * driver's log into `error` and frees what was made so far. The functions that return sources only
 * build strings, while building, moving onto and destroying a live program call GL and need its
 * context current.
 */
#include "platform/window/gl_shaders.h"

#include <epoxy/gl.h>

#include <vector>

#include "platform/window/ui_sprites.h"

namespace engine {
namespace {

std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  if (length <= 1) return "no log given";
  std::vector<char> text(static_cast<std::size_t>(length));
  if (program) {
    glGetProgramInfoLog(object, length, nullptr, text.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, text.data());
  }
  // Reading up to the first null drops the terminator from the string; newlines inside the log
  // stay.
  std::string out(text.data());
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Returns 0 on failure, otherwise a shader the caller must delete. `error` is written only on
// failure, so text from an earlier call survives a success.
GLuint Compile(GLenum stage, const std::string& source, const std::string& name, std::string& error) {
  const GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  // Starts false so that a query that fails and writes nothing counts as a failed compile.
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = "the " + name + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") +
            " shader did not compile: " + InfoLog(shader, false);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GlProgram::~GlProgram() {
  if (id_ != 0) glDeleteProgram(id_);
}

// The old program is deleted before the new name is taken, and the source is zeroed so that only
// one object deletes it. Without the self check, assigning an object to itself would destroy its
// own program.
GlProgram& GlProgram::operator=(GlProgram&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) glDeleteProgram(id_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

GlProgram GlProgram::Build(const std::string& name, const std::string& vertexSource,
                           const std::string& fragmentSource, std::string& error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, name, error);
  if (vs == 0) return {};
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, name, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return {};
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // The linked program keeps its own executable, so the shaders can go whether or not the link
  // succeeded. A shader still attached would outlive its deletion until the program went too.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = "the " + name + " shaders did not link: " + InfoLog(program, true);
    glDeleteProgram(program);
    return {};
  }
  return GlProgram(program);
}

int GlProgram::Uniform(const char* name) const { return glGetUniformLocation(id_, name); }

// The four aModel attributes are the columns of the model matrix, since mat4 takes its vectors by
// column.
std::string SceneVertexShader() {
  return R"glsl(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aModel0;
layout(location = 2) in vec4 aModel1;
layout(location = 3) in vec4 aModel2;
layout(location = 4) in vec4 aModel3;
layout(location = 5) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uCamera;
out vec3 vFromCamera;
flat out vec4 vColor;
void main() {
  vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
  // Relative to the camera, so the derivatives the face normal comes from keep their precision
  // far from the world's origin.
  vFromCamera = world.xyz - uCamera;
  vColor = aColor;
  gl_Position = uViewProjection * world;
}
)glsl";
}

// With uAmbient 0.2 and a normal at a cosine of 0.5 to the light, the factor is 0.2 + 0.8 * 0.5 =
// 0.6. uLightDirection points the way the light travels and is not normalised here, so it must
// come in at unit length.
std::string SceneFragmentShader() {
  return R"glsl(#version 330 core
in vec3 vFromCamera;
flat in vec4 vColor;
uniform vec3 uLightDirection;
uniform float uAmbient;
out vec4 fragColor;
void main() {
  // The face's own normal: the position changes only within the face's plane from pixel to pixel.
  vec3 n = cross(dFdx(vFromCamera), dFdy(vFromCamera));
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
  // Seen faces face the camera (a plane from below too), whatever the screen's handedness.
  if (dot(n, vFromCamera) > 0.0) n = -n;
  float light = uAmbient + (1.0 - uAmbient) * max(0.0, dot(n, -uLightDirection));
  fragColor = vec4(vColor.rgb * light, vColor.a);
}
)glsl";
}

// uRect holds a corner and a size: (-2, -1, 4, 2) puts corner (1, 1) at (2, 1). The flipped v
// gives that upper corner v = 0, the image's first row.
std::string WorldTextVertexShader() {
  return R"glsl(#version 330 core
layout(location = 0) in vec2 aCorner;
uniform mat4 uModelViewProjection;
uniform vec4 uRect;
out vec2 vUv;
void main() {
  vUv = vec2(aCorner.x, 1.0 - aCorner.y);
  gl_Position = uModelViewProjection * vec4(uRect.xy + aCorner * uRect.zw, 0.0, 1.0);
}
)glsl";
}

std::string WorldTextFragmentShader() {
  return R"glsl(#version 330 core
in vec2 vUv;
uniform sampler2D uText;
uniform float uAlpha;
out vec4 fragColor;
void main() {
  fragColor = texture(uText, vUv) * uAlpha;
}
)glsl";
}

// Pixels map to clip space with y upwards: in an 800 x 600 viewport, (400, 600) becomes (0, 1).
// Adding 0.5 before the cast keeps a shape number that arrives as 99.99 from truncating to 99.
std::string UiVertexShader() {
  return R"glsl(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aSpriteSize;
layout(location = 4) in float aShape;
uniform vec2 uViewport;
out vec2 vUv;
out vec4 vColor;
flat out vec2 vSpriteSize;
flat out int vShape;
void main() {
  vUv = aUv;
  vColor = aColor;
  vSpriteSize = aSpriteSize;
  vShape = int(aShape + 0.5);
  gl_Position = vec4(aPosition / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";
}

// The shape functions go before main because GLSL needs SpriteColor declared before its use. Text
// textures carry their colour already premultiplied, so only the vertex alpha applies; sprite
// colours are multiplied by their alpha here, so both branches suit the same blending.
std::string UiFragmentShader() {
  return std::string(R"glsl(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in vec2 vSpriteSize;
flat in int vShape;
uniform sampler2D uText;
out vec4 fragColor;
)glsl") + SpriteShapesGlsl() +
         R"glsl(
void main() {
  if (vShape == )glsl" + std::to_string(kUiTextShape) + R"glsl() {
    fragColor = texture(uText, vUv) * vColor.a;
    return;
  }
  vec4 c = SpriteColor(vShape, vUv, vSpriteSize, vColor);
  fragColor = vec4(c.rgb * c.a, c.a);
}
)glsl";
}

}  // namespace engine
