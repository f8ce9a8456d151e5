#pragma once
// A world stepped one fixed step per frame, helpers that build colliders, bodies and movers, and
// a probe component that writes down the contact hooks its object receives.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "tests/support/expect_near.h"
#include "tests/support/world_fixture.h"

namespace physics_test {

using engine::Vector3;

// Writes "<its object> <hook> <other object>" for every contact hook, and keeps the records.
class Probe : public engine::Component {
 public:
  std::vector<std::string>* out = nullptr;
  std::vector<engine::Collision> collisions;
  std::vector<engine::ControllerColliderHit> hits;
  std::vector<Vector3> moverPositionAtHit;  // where the mover stood when the hit arrived
  std::function<void(const char* hook, engine::Collider& other)> onTrigger;
  std::function<void(const engine::ControllerColliderHit&)> onHit;

 protected:
  void OnTriggerEnter(engine::Collider& other) override { Note("enter", other); }
  void OnTriggerStay(engine::Collider& other) override { Note("stay", other); }
  void OnTriggerExit(engine::Collider& other) override { Note("exit", other); }
  void OnCollisionEnter(const engine::Collision& c) override {
    collisions.push_back(c);
    Write("collision", c.collider->name());
  }
  void OnControllerColliderHit(const engine::ControllerColliderHit& h) override {
    hits.push_back(h);
    moverPositionAtHit.push_back(h.controller->transform().position());
    Write("hit", h.collider->name());
    if (onHit) onHit(h);
  }

 private:
  void Note(const char* hook, engine::Collider& other) {
    Write(hook, other.name());
    if (onTrigger) onTrigger(hook, other);
  }
  void Write(const char* hook, const std::string& other) {
    if (out != nullptr) out->push_back(name() + " " + hook + " " + other);
  }
};

class PhysicsFixture : public testing_support::WorldFixture {
 protected:
  static constexpr double kStep = engine::Time::kDefaultFixedDeltaTime;

  // The world outlives this fixture's members, and its teardown still delivers exits.
  ~PhysicsFixture() override {
    for (Probe* p : world().FindObjectsOfType<Probe>(true)) {
      p->out = nullptr;
      p->onTrigger = nullptr;
      p->onHit = nullptr;
    }
  }

  // Frames of one fixed step each.
  void Step(int n = 1) { RunFrames(n, kStep); }

  engine::PhysicsModule& physics() { return world().Module<engine::PhysicsModule>(); }

  engine::GameObject& Object(const std::string& name, Vector3 at) {
    engine::GameObject& g = world().CreateGameObject(name);
    g.transform().SetPosition(at);
    return g;
  }
  engine::BoxCollider& Box(const std::string& name, Vector3 at, Vector3 size, bool trigger = false) {
    auto& box = Object(name, at).AddComponent<engine::BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    return box;
  }
  engine::SphereCollider& Sphere(const std::string& name, Vector3 at, float radius, bool trigger = false) {
    auto& sphere = Object(name, at).AddComponent<engine::SphereCollider>();
    sphere.SetRadius(radius);
    sphere.SetIsTrigger(trigger);
    return sphere;
  }
  // Radius 0.5, height 2: standing on y = 0 when placed at y = 1.
  engine::CharacterController& Mover(const std::string& name, Vector3 at) {
    return Object(name, at).AddComponent<engine::CharacterController>();
  }
  // A floor whose top is y = 0.
  engine::BoxCollider& Floor() { return Box("floor", {0, -0.5f, 0}, {40, 1, 400}); }
  engine::Rigidbody& Body(engine::Component& on, bool kinematic = false) {
    auto& body = on.gameObject().AddComponent<engine::Rigidbody>();
    body.SetIsKinematic(kinematic);
    return body;
  }
  Probe& Listen(engine::Component& on) {
    auto& probe = on.gameObject().AddComponent<Probe>();
    probe.out = &events;
    return probe;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }

  std::vector<std::string> events;
};

}  // namespace physics_test
