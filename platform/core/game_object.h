#pragma once
// GameObject: a named node of the world with a transform, a tag, a layer, an active flag and
// components. Made and owned by a World.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace engine {

class GameObject final : public Object {
 public:
  // Only a World makes game objects (World::CreateGameObject).
  class Key {
    friend class World;
    Key() = default;
  };
  GameObject(Key, World& world, std::string name, std::unique_ptr<Transform> transform);
  ~GameObject() override;

  [[nodiscard]] World& world() const { return *world_; }
  [[nodiscard]] Transform& transform() const { return *transform_; }

  [[nodiscard]] const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  [[nodiscard]] const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  [[nodiscard]] bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  [[nodiscard]] int layer() const { return layer_; }
  // Layers are 0 to 31; others are refused with a warning.
  void SetLayer(int layer);

  [[nodiscard]] bool activeSelf() const { return activeSelf_; }
  [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // True from the Destroy call on (the object itself goes at the end of the frame).
  [[nodiscard]] bool IsDestroyQueued() const { return destroyQueued_ || destroying_; }
  // Its destroy is being carried out (the teardown hooks are running or have run).
  [[nodiscard]] bool IsBeingDestroyed() const { return destroying_; }
  // Marked to survive scene loads (a root object only).
  [[nodiscard]] bool IsPersistent() const { return persistent_; }

  // Adds a component made with the given arguments. It is awoken and enabled at once when the
  // object is active in the hierarchy, otherwise on its first activation.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& component = *owned;
    Attach(std::move(owned));
    return component;
  }

  template <class T>
  [[nodiscard]] T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) return t;
    return nullptr;
  }
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first.
  template <class T>
  [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitSubtree(includeInactive, [&](const GameObject& g) {
      found = g.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitSubtree(includeInactive, [&](const GameObject& g) {
      for (T* t : g.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // This object first, then its ancestors.
  template <class T>
  [[nodiscard]] T* GetComponentInParent() const;

  [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Transform;
  friend class Component;

  void Attach(std::unique_ptr<Component> component);
  // Calls visit(object) for this object and its descendants until visit returns false.
  template <class Visit>
  bool VisitSubtree(bool includeInactive, Visit&& visit) const;
  // Recomputes activeInHierarchy for this subtree after a change above it, delivering hooks.
  void RefreshActive();

  World* world_;
  Transform* transform_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyQueued_ = false;
  bool destroying_ = false;
  bool persistent_ = false;
  std::size_t worldIndex_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

}  // namespace engine

#include "platform/core/transform.h"

namespace engine {

template <class Visit>
bool GameObject::VisitSubtree(bool includeInactive, Visit&& visit) const {
  if (!includeInactive && !activeInHierarchy_) return true;
  if (!visit(*this)) return false;
  for (Transform* child : transform_->children())
    if (!child->gameObject().VisitSubtree(includeInactive, visit)) return false;
  return true;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = transform_; t != nullptr; t = t->parent())
    if (T* found = t->gameObject().template GetComponent<T>(); found != nullptr) return found;
  return nullptr;
}

}  // namespace engine
