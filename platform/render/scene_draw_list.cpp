// The scene list: one walk down the object trees from the roots, so that inactive subtrees are
// passed over whole, each object's world matrix is its parent's times its own (no walk back up
// per renderer), and the nearest animator above a renderer is known on the way down.

#include <algorithm>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/explodable.h"
#include "platform/anim/particle_system.h"
#include "platform/anim/skinned_mesh_renderer.h"
#include "platform/camera/camera.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/device/render_settings.h"
#include "platform/physics/box_collider.h"
#include "platform/render/draw_list.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/runner_pose.h"
#include "platform/render/scene_shapes.h"
#include "platform/render/scene_view.h"
#include "platform/render/text_mesh.h"

namespace engine {

namespace {

// How much the body-shape blend shapes widen a runner's body across (x and z) at weight 100.
// With the runner's own scale per state (0.85, 1, 1.25) this makes Skinny, Fit and Fat about
// 1 : 1.5 : 2.8 wide, which tells them apart from the running camera.
constexpr float kFatWidening = 0.9f;
constexpr float kMuscleWidening = 0.25f;
// The last share of a particle's life over which it fades out.
constexpr float kParticleFade = 0.25f;

// The exact type, for the final component types: cheaper than dynamic_cast on every component.
template <class T>
const T* As(const Component& c) {
  static_assert(std::is_final_v<T>);
  return typeid(c) == typeid(T) ? static_cast<const T*>(&c) : nullptr;
}

const Camera* UsableCamera(const GameObject& g) {
  for (const auto& c : g.components())
    if (const auto* camera = dynamic_cast<const Camera*>(c.get()); camera != nullptr && camera->isActiveAndEnabled())
      return camera;
  return nullptr;
}

// The same camera as Camera::main, for this world. The first tagged object nearly always holds
// it; only when it does not are all of them listed.
const Camera* MainCamera(const World& world) {
  const GameObject* first = world.FindWithTag(Camera::kMainCameraTag);
  if (first == nullptr) return nullptr;
  if (const Camera* camera = UsableCamera(*first)) return camera;
  for (const GameObject* g : world.FindGameObjectsWithTag(Camera::kMainCameraTag))
    if (const Camera* camera = UsableCamera(*g)) return camera;
  return nullptr;
}

float Widening(const SkinnedMeshRenderer& skin) {
  float k = 1;
  if (const int fat = skin.GetBlendShapeIndex("Fat"); fat >= 0)
    k *= 1 + kFatWidening * skin.GetBlendShapeWeight(fat) / SkinnedMeshRenderer::kMaxBlendShapeWeight;
  if (const int muscle = skin.GetBlendShapeIndex("Muscle"); muscle >= 0)
    k *= 1 + kMuscleWidening * skin.GetBlendShapeWeight(muscle) / SkinnedMeshRenderer::kMaxBlendShapeWeight;
  return k;
}

Color ColorOf(const std::shared_ptr<Material>& material) {
  // The shared pointer is the renderer's own copy once it has made one, so this reads either
  // without making a copy.
  return material != nullptr ? material->color() : Color::white();
}

class SceneBuilder {
 public:
  explicit SceneBuilder(SceneDrawList& out) : out_(out) {}

  // `parentWorld` is where the parent really is; `parentDrawn` where it is drawn, the pose of the
  // nearest animator above applied.
  void Visit(const GameObject& g, const Matrix4x4* parentWorld, const Matrix4x4* parentDrawn) {
    if (!g.activeInHierarchy() || g.IsBeingDestroyed()) return;
    const Transform& t = g.transform();
    const Matrix4x4 local = Matrix4x4::TRS(t.localPosition(), t.localRotation(), t.localScale());
    const Matrix4x4 world = parentWorld != nullptr ? *parentWorld * local : local;
    Matrix4x4 drawn = parentDrawn != nullptr ? *parentDrawn * local : local;

    const SkinnedMeshRenderer* skin = nullptr;
    const Debris* debris = nullptr;
    bool hasRenderer = false;
    bool hasAnimator = false;
    for (const auto& owned : g.components()) {
      const Component& c = *owned;
      if (c.IsBeingDestroyed()) continue;
      if (const auto* animator = As<Animator>(c)) {
        if (hasAnimator) continue;
        hasAnimator = true;
        // The nearest animator decides alone: one that plays nothing leaves the body as it is.
        drawn = world;
        if (animator->layerCount() > 0) {
          const AnimatorStateInfo state = animator->GetCurrentStateInfo(0);
          if (state.nameHash != 0) drawn = world * RunnerPose(state.nameHash, state.normalizedTime);
        }
      } else if (const auto* s = As<SkinnedMeshRenderer>(c)) {
        if (skin == nullptr) skin = s;
      } else if (As<MeshRenderer>(c) != nullptr) {
        hasRenderer = true;
      } else if (debris == nullptr && typeid(c) == typeid(Debris)) {
        debris = static_cast<const Debris*>(&c);
      }
    }

    for (const auto& owned : g.components()) {
      const Component& c = *owned;
      if (c.IsBeingDestroyed() || !c.enabled()) continue;
      if (const auto* r = As<MeshRenderer>(c)) {
        AddRenderer(*r, skin, drawn);
      } else if (const auto* p = As<ParticleSystem>(c)) {
        AddParticles(*p);
      } else if (const auto* text = As<TextMesh>(c)) {
        AddText(*text, drawn);
      }
    }
    // A piece with a renderer of its own is drawn by it.
    if (debris != nullptr && !hasRenderer) AddDebris(g, *debris, drawn);

    for (const Transform* child : t.children()) Visit(child->gameObject(), &world, &drawn);
  }

  void Finish() {
    out_.texts.resize(texts_);
    const Vector3 eye = out_.cameraPosition;
    auto distance = [eye](const MeshDraw& d) {
      return (Vector3{d.model.m[3][0], d.model.m[3][1], d.model.m[3][2]} - eye).sqrMagnitude();
    };
    std::sort(out_.transparent.begin(), out_.transparent.end(),
              [&](const MeshDraw& a, const MeshDraw& b) { return distance(a) > distance(b); });
  }

 private:
  // Null for a colour that shows nothing.
  std::vector<MeshDraw>* ListFor(Color color) {
    if (!(color.a > 0)) return nullptr;
    return color.a < 1 ? &out_.transparent : &out_.opaque;
  }

  void AddRenderer(const MeshRenderer& r, const SkinnedMeshRenderer* skin, const Matrix4x4& drawn) {
    const Color color = ColorOf(r.sharedMaterial());
    std::vector<MeshDraw>* list = ListFor(color);
    if (list == nullptr) return;
    Vector3 center = r.center();
    Vector3 size = r.size();
    if (skin != nullptr) {
      // Widened in its own space before the shape is placed, so a capsule stays round.
      const float k = Widening(*skin);
      center = {center.x * k, center.y, center.z * k};
      size = {size.x * k, size.y, size.z * k};
    }
    AppendShapeDraws(r.shape(), center, size, drawn, color, *list);
  }

  void AddParticles(const ParticleSystem& system) {
    for (const Particle& p : system.particles()) {
      if (!(p.size > 0)) continue;
      Color color = p.color;
      const float left = p.lifetime - p.age;
      const float fade = kParticleFade * p.lifetime;
      if (fade > 0 && left < fade) color.a *= Mathf::Clamp01(left / fade);
      std::vector<MeshDraw>* list = ListFor(color);
      if (list == nullptr) continue;
      MeshDraw d{UnitMesh::Box, {}, color};
      d.model.m[0][0] = d.model.m[1][1] = d.model.m[2][2] = p.size;
      d.model.m[3][0] = p.position.x;
      d.model.m[3][1] = p.position.y;
      d.model.m[3][2] = p.position.z;
      list->push_back(d);
    }
  }

  void AddDebris(const GameObject& g, const Debris& debris, const Matrix4x4& drawn) {
    Color color = Color::white();
    if (const GameObject* source = debris.source.Get())
      if (const auto* r = source->GetComponent<MeshRenderer>()) color = ColorOf(r->sharedMaterial());
    std::vector<MeshDraw>* list = ListFor(color);
    if (list == nullptr) return;
    Vector3 center{}, size{1, 1, 1};  // without a box: the unit cube, as the pieces are cut
    if (const auto* box = g.GetComponent<BoxCollider>()) {
      center = box->center();
      size = box->size();
    }
    list->push_back({UnitMesh::Box, PlaceUnitMesh(drawn, center, size), color});
  }

  void AddText(const TextMesh& text, const Matrix4x4& drawn) {
    // Slots of the last frame are written over, so their strings keep their storage.
    if (texts_ == out_.texts.size()) out_.texts.emplace_back();
    WorldTextDraw& d = out_.texts[texts_++];
    d.text = text.text();
    d.model = drawn;
    d.characterSize = text.characterSize();
    d.fontSize = text.fontSize();
    d.color = text.color();
    d.anchor = text.anchor();
    d.alignment = text.alignment();
  }

  SceneDrawList& out_;
  std::size_t texts_ = 0;
};

}  // namespace

void SceneDrawList::Clear() {
  const SceneDrawList defaults;
  hasCamera = false;
  view = defaults.view;
  projection = defaults.projection;
  cameraPosition = defaults.cameraPosition;
  clearColor = defaults.clearColor;
  lightDirection = defaults.lightDirection;
  ambient = defaults.ambient;
  opaque.clear();
  transparent.clear();
  texts.clear();
}

void BuildSceneDrawList(const World& world, int width, int height, SceneDrawList& out) {
  std::vector<WorldTextDraw> texts = std::move(out.texts);
  out.Clear();
  if (const auto sky = RenderSettings::skybox()) {
    out.clearColor = sky->color();
    out.clearColor.a = 1;  // the window behind shows nothing through the sky
  }
  const Camera* camera = MainCamera(world);
  if (camera == nullptr) return;  // only the sky: nothing is seen without a camera
  out.texts = std::move(texts);

  const Transform& eye = camera->transform();
  out.hasCamera = true;
  out.cameraPosition = eye.position();
  out.view = SceneViewMatrix(out.cameraPosition, eye.rotation());
  const float aspect = width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  out.projection = ScenePerspective(camera->fieldOfView(), aspect, camera->nearClipPlane(), camera->farClipPlane());

  SceneBuilder builder(out);
  for (const GameObject* root : world.RootObjects()) builder.Visit(*root, nullptr, nullptr);
  builder.Finish();
}

}  // namespace engine
