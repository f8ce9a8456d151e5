#pragma once
// RagdollHelper: a bystander of a crowd that a Fat runner knocks over. When it is created it
// collects the rigid bodies and colliders of its object and children: every collider becomes a
// trigger and every body kinematic, so it stands animated and runners pass through it. The first
// time a collider whose own object carries a Fat CharController enters its trigger, stays in it
// or hits it, it becomes a ragdoll for good: the animator goes off, every body dynamic, every
// collider solid, its own (main) collider off, and the hit body gets the impulse
// forward x -250 + up x 225 along the bystander's own axes (it flies backwards and up; with a
// hit body of mass 100 that is 2.5 and 2.25 units per second). Runners in other states change
// nothing.
//
//   {"type": "RagdollHelper", "_forceRigidBody": {"ref": "figure"}, "_animator": {"ref": "bystander"}}
//
// The main collider sits on the bystander's own object (found there when not given): contacts
// reach the components of the colliders' own objects, and this is the one the helper hears.

#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/resources/template_registry.h"

class RagdollHelper : public engine::Component {
 public:
  static constexpr float kBackwardImpulse = 50 * 5;  // mass x units per second, along -forward
  static constexpr float kUpwardImpulse = 75 * 3;    // mass x units per second, along up

  std::vector<engine::Ref<engine::Rigidbody>> _rigidbodies;  // collected when created
  std::vector<engine::Ref<engine::Collider>> _colliders;     // collected when created
  engine::Ref<engine::Rigidbody> _forceRigidBody;            // editor: the body that takes the hit
  engine::Ref<engine::Collider> _mainCollider;               // editor: its own collider
  engine::Ref<engine::Animator> _animator;                   // editor: found on the object when not set
  bool _touched = false;                                     // it has been knocked over

  static void DescribeTemplate(engine::ComponentFields<RagdollHelper>& f) {
    f.Field("_forceRigidBody", &RagdollHelper::_forceRigidBody)
        .Field("_mainCollider", &RagdollHelper::_mainCollider)
        .Field("_animator", &RagdollHelper::_animator);
  }

 protected:
  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override { Touch(other); }
  void OnTriggerStay(engine::Collider& other) override { Touch(other); }
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override;

 private:
  void Touch(const engine::Collider& other);
  void KnockOver();
};
