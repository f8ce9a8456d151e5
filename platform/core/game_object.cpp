#include "platform/core/game_object.h"

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace engine {

GameObject::GameObject(Key, World& world, std::string name, std::unique_ptr<Transform> transform)
    : world_(&world), name_(std::move(name)) {
  transform_ = transform.get();
  transform_->gameObject_ = this;
  components_.push_back(std::move(transform));
}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Warning("GameObject '" + name_ + "': layer " + std::to_string(layer) + " is not between 0 and 31");
    return;
  }
  layer_ = layer;
}

void GameObject::Attach(std::unique_ptr<Component> owned) {
  Component& component = *owned;
  component.gameObject_ = this;
  components_.push_back(std::move(owned));
  world_->Register(component);
  if (destroying_) return;
  if (activeInHierarchy_) {
    world_->DeliverAwake(component);
    if (component.enabled_ && !component.destroying_ && activeInHierarchy_) world_->DeliverEnable(component);
  }
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || destroying_) return;
  activeSelf_ = active;
  RefreshActive();
}

void GameObject::RefreshActive() {
  const Transform* parent = transform_->parent();
  const bool now = activeSelf_ && !destroying_ && (parent == nullptr || parent->gameObject().activeInHierarchy_);
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Hooks may add components: index, so additions are seen and nothing dangles. Delivery is
  // idempotent, so a component that was served on addition is not served twice.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.destroying_) continue;
    if (now) {
      world_->DeliverAwake(c);
      if (c.enabled_ && activeInHierarchy_) world_->DeliverEnable(c);
    } else {
      world_->DeliverDisable(c);
      for (auto& module : world_->modules_) module->OnComponentDeactivated(c);
    }
    if (activeInHierarchy_ != now) return;  // a hook flipped the object again; that call did the rest
  }
  // Children follow; copied, since hooks may re-parent.
  const std::vector<Transform*> children = transform_->children();
  for (Transform* child : children)
    if (child->parent() == transform_) child->gameObject().RefreshActive();
}

}  // namespace engine
