/*
 * Sizes a root canvas to the screen and lists a world's graphics from back to front. Enabling the
 * canvas, a screen resize and an accepted reference resolution all lead to FitToScreen, which does
 * nothing for nested canvases. The draw list is rebuilt from the hierarchy on each call, so moving
 * or disabling an object needs no notification here.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/screen.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace engine {

bool Canvas::isRootCanvas() const {
  // Starts at the parent so that this canvas does not find itself. The enabled state is not
  // consulted, so a disabled canvas above still makes this one nested.
  for (const Transform* t = transform().parent(); t != nullptr; t = t->parent())
    if (t->gameObject().GetComponent<Canvas>() != nullptr) return false;
  return true;
}

Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  // Does not stop at the first canvas: the last one found on the way up is the outermost.
  for (const Transform* t = transform().parent(); t != nullptr; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>(); c != nullptr) root = c;
  return root;
}

RectTransform* Canvas::rectTransform() const { return dynamic_cast<RectTransform*>(&transform()); }

void Canvas::OnEnable() {
  if (rectTransform() == nullptr) {
    Log::Error("Canvas: '" + name() +
               "' has no RectTransform, so nothing under it is drawn; make its object with "
               "CreateGameObject<RectTransform>");
    return;
  }
  // The handler captures this, so the subscription must not outlive the enabled canvas; OnDisable
  // drops it.
  if (!screenSubscription_) screenSubscription_ = Screen::SizeChanged.Connect([this] { FitToScreen(); });
  // Catches up with a resize that happened while the canvas was not subscribed.
  FitToScreen();
}

void Canvas::OnDisable() { screenSubscription_.Reset(); }

void Canvas::SetReferenceResolution(Vector2 resolution) {
  const bool off = resolution == Vector2::zero();
  const bool valid = std::isfinite(resolution.x) && std::isfinite(resolution.y) && resolution.x > 0 && resolution.y > 0;
  if (!off && !valid) {
    std::ostringstream text;
    text << "Canvas: '" << name() << "' ignores the reference resolution " << resolution
         << "; both sides must be positive, or both zero to turn scaling off";
    Log::Warning(text.str());
    return;
  }
  referenceResolution_ = resolution;
  // A disabled canvas only stores the value; OnEnable applies it later.
  if (isActiveAndEnabled()) FitToScreen();
}

void Canvas::FitToScreen() {
  RectTransform* rt = rectTransform();
  if (rt == nullptr || !isRootCanvas()) return;
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  float s = 1;
  // The smaller ratio wins so that neither side of the reference area overflows. A 540 x 1200
  // screen with a 1080 x 1920 reference gives min(0.5, 0.625) = 0.5, and a rectangle of 1080 x
  // 2400 units.
  if (referenceResolution_ != Vector2::zero())
    s = std::min(w / referenceResolution_.x, h / referenceResolution_.y);
  // Anchors that span nothing make the size delta the size, whatever the parent; place and
  // orient in world space in case a parent is moved.
  rt->Apply(Vector2::zero(), Vector2::zero(), {0.5f, 0.5f}, {w / s, h / s});
  rt->SetPosition({w * 0.5f, h * 0.5f, 0});
  rt->SetRotation(Quaternion::identity());
  // The canvas must end up at world scale s, so the parent's scale is divided out: s = 0.5 under a
  // parent scaled by 2 needs a local scale of 0.25. A zero parent scale cannot be cancelled and is
  // skipped to avoid dividing by zero.
  const Vector3 parentScale = rt->parent() != nullptr ? rt->parent()->lossyScale() : Vector3::one();
  auto over = [](float target, float parent) { return parent != 0.0f ? target / parent : target; };
  rt->SetLocalScale({over(s, parentScale.x), over(s, parentScale.y), over(1, parentScale.z)});
}

namespace {

struct DrawEntry {
  int order;
  Graphic* graphic;
};

void Collect(const GameObject& object, const Canvas& root, int order, std::vector<DrawEntry>& out) {
  if (!object.activeInHierarchy()) return;
  // The root is exempt because the caller has already checked it and passed its order. As order is
  // a by-value parameter, an override reaches this subtree but not the siblings.
  if (const auto* c = object.GetComponent<Canvas>(); c != nullptr && c != &root) {
    if (!c->enabled()) return;
    if (c->overrideSorting()) order = c->sortingOrder();
  }
  for (Graphic* g : object.GetComponents<Graphic>())
    if (g->isActiveAndEnabled() && g->rectTransform() != nullptr) out.push_back({order, g});
  for (const Transform* child : object.transform().children()) Collect(child->gameObject(), root, order, out);
}

}  // namespace

std::vector<Graphic*> Canvas::GraphicsInDrawOrder(const World& world) {
  std::vector<Canvas*> roots;
  for (Canvas* c : world.FindObjectsOfType<Canvas>())
    if (c->isActiveAndEnabled() && c->isRootCanvas() && c->rectTransform() != nullptr) roots.push_back(c);
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  // Sorting the entries of all roots together lets a nested override cross roots: a subtree at
  // order 5 under a root at 0 is drawn over a root at 3.
  std::vector<DrawEntry> entries;
  for (const Canvas* root : roots) Collect(root->gameObject(), *root, root->sortingOrder(), entries);
  // Stable: within one sorting order, the hierarchy walk's order stands.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DrawEntry& a, const DrawEntry& b) { return a.order < b.order; });
  std::vector<Graphic*> out;
  out.reserve(entries.size());
  for (const DrawEntry& e : entries) out.push_back(e.graphic);
  return out;
}

}  // namespace engine
