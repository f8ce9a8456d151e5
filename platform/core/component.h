#pragma once
// Component: behaviour attached to a game object. The world calls its hooks at fixed moments of
// the frame (see World::Step for the order):
//   Awake       once, when the component first exists on an object that is active in the hierarchy
//   OnEnable    each time it becomes enabled and active; OnDisable is its mirror
//   Start       once, before the first Update it receives (only while enabled)
//   FixedUpdate every fixed step; Update and LateUpdate every frame (enabled and started only)
//   OnDestroy   once, when the destroy takes effect at the end of the frame (only if awoken)
// Contact and application hooks are delivered by the physics module and the app loop.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;
struct Collision;
struct ControllerColliderHit;

class Component : public Object {
 public:
  ~Component() override = default;

  [[nodiscard]] GameObject& gameObject() const { return *gameObject_; }
  [[nodiscard]] Transform& transform() const;
  [[nodiscard]] World& world() const;
  [[nodiscard]] const std::string& name() const;
  [[nodiscard]] bool CompareTag(std::string_view tag) const;

  [[nodiscard]] bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy, and not yet destroyed.
  [[nodiscard]] bool isActiveAndEnabled() const;
  // Its destroy is being carried out (hooks of the teardown are running or have run).
  [[nodiscard]] bool IsBeingDestroyed() const { return destroying_; }

  template <class T>
  [[nodiscard]] T* GetComponent() const;

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The frame hooks of a type that has none of its own tell the world so on their first call, and
  // the world calls them no more (most components of a level have no frame hooks). An override
  // never calls these.
  virtual void FixedUpdate() { noFixedUpdate_ = true; }
  virtual void Update() { noUpdate_ = true; }
  virtual void LateUpdate() { noLateUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnControllerColliderHit(const ControllerColliderHit& /*hit*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

 private:
  friend class World;
  friend class GameObject;
  friend struct ComponentMessages;

  GameObject* gameObject_ = nullptr;
  std::size_t worldIndex_ = 0;  // position in the world's update list
  bool enabled_ = true;
  bool awoken_ = false;
  bool awakeQueued_ = false;  // waiting for an awake batch to close
  bool started_ = false;
  bool startQueued_ = false;
  bool onEnableDelivered_ = false;  // OnEnable was called and OnDisable not yet
  bool destroyQueued_ = false;
  bool destroying_ = false;
  bool noFixedUpdate_ = false;  // its type has no FixedUpdate of its own
  bool noUpdate_ = false;       // no Update of its own
  bool noLateUpdate_ = false;   // no LateUpdate of its own
};

// How platform modules (physics, input) deliver hooks to components. Each call catches what the
// hook throws and writes it to the log as an exception entry.
struct ComponentMessages {
  static void TriggerEnter(Component& c, Collider& other);
  static void TriggerStay(Component& c, Collider& other);
  static void TriggerExit(Component& c, Collider& other);
  static void CollisionEnter(Component& c, const Collision& collision);
  static void ControllerColliderHit(Component& c, const ControllerColliderHit& hit);
};

}  // namespace engine
