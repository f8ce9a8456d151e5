// The fixed step: colliders placed, dynamic bodies moved and pushed out of what they meet, then
// the contacts compared and delivered.

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/physics/physics_storage.h"
#include "platform/physics/rigidbody.h"

namespace engine {
namespace {

// Margins in world units.
constexpr float kContactMargin = 0.01f;    // bodies this close count as touching
constexpr float kNeighbourMargin = 0.05f;  // how far beyond its bounds a moving collider looks
constexpr float kSearchSlack = 0.5f;       // and how much farther, so the search serves a while

constexpr int kSolverPasses = 4;
constexpr float kFriction = 0.4f;  // sliding speed lost, as a share of the speed stopped by a contact
constexpr int kUnmoved = -1, kMovedByMany = -2;  // who moved a body in a solver pass, if not one pair

}  // namespace

void PhysicsModule::Storage::Simulate(float dt) {
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  EnsureLists();
  SyncAll();
  StepBodies(dt);
  FindTriggers();
  CompareContacts();

  std::vector<Event> pending;
  pending.swap(pendingExits_);
  std::vector<Event> events;
  events.swap(events_);
  Deliver(pending, false);
  Deliver(events, true);
  // Keep the buffers' room for the next step, unless a hook filled the members meanwhile.
  events.clear();
  if (events_.empty()) events_.swap(events);
  pending.clear();
  if (pendingExits_.empty()) pendingExits_.swap(pending);
}

void PhysicsModule::Storage::FindNeighbours(int slot) {
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  if (!p.valid) {
    p.neighbours.clear();
    p.searchedVersion = 0;
    return;
  }
  const geometry::Aabb reach = p.box.Expanded(kNeighbourMargin);
  if (p.searchedVersion == tree_.Version() && p.searched.Contains(reach)) return;
  p.searched = reach.Expanded(kSearchSlack);
  p.searchedVersion = tree_.Version();
  p.neighbours.clear();
  tree_.Query(p.searched, [&](int s) {
    const Proxy& q = proxies_[static_cast<std::size_t>(s)];
    if (q.collider != nullptr && q.valid) p.neighbours.push_back(s);
  });
}

void PhysicsModule::Storage::FindMovingPairs() {
  // Their bounds side by side first: the pairs are tried on a small array, not on the proxies.
  movingBoxes_.clear();
  for (int slot : moving_) {
    const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    movingBoxes_.push_back(p.valid ? p.box.Expanded(kNeighbourMargin) : geometry::Aabb{});
  }
  movingPairs_.clear();
  for (std::size_t i = 0; i < moving_.size(); ++i)
    for (std::size_t j = i + 1; j < moving_.size(); ++j)
      if (movingBoxes_[i].Overlaps(movingBoxes_[j]) &&
          !Excluded(proxies_[static_cast<std::size_t>(moving_[i])], proxies_[static_cast<std::size_t>(moving_[j])]))
        movingPairs_.emplace_back(moving_[i], moving_[j]);
  pairsStale_ = false;
}

void PhysicsModule::Storage::MoveBody(Rigidbody& body, Vector3 delta) {
  for (int slot : body.proxies_) {
    Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    if (!p.valid) continue;
    p.shape.Translate(delta);
    p.box = p.box.Translated(delta);
  }
  activeMoved_[static_cast<std::size_t>(body.stepIndex_)] += delta;
}

void PhysicsModule::Storage::StepBodies(float dt) {
  active_.clear();
  activeMoved_.clear();
  solidPairs_.clear();
  touches_.clear();

  StartBodies(dt);
  for (int slot : moving_) FindNeighbours(slot);
  FindSolidPairs();
  SolvePasses();
  PlaceBodies();
}

void PhysicsModule::Storage::StartBodies(float dt) {
  // Gravity, forces and drag; then the move they make.
  for (Rigidbody* b : bodies_) {
    if (b == nullptr) continue;
    b->stepIndex_ = -1;
    if (b->isKinematic_) {
      b->acceleration_ = {};
      continue;
    }
    if (!b->transform().localPosition().IsFinite()) {
      if (!b->warned_) {
        b->warned_ = true;
        Log::Warning("Physics: the body on '" + b->name() + "' has a position that is not a number; it does not move");
      }
      continue;
    }
    b->warned_ = false;
    Vector3 v = b->velocity_;
    if (b->useGravity_) v += gravity_ * dt;
    v += b->acceleration_ * dt;
    b->acceleration_ = {};
    if (b->drag_ > 0) v *= std::max(0.0f, 1.0f - b->drag_ * dt);
    b->velocity_ = v;
    b->stepIndex_ = static_cast<int>(active_.size());
    active_.push_back(b);
    activeMoved_.push_back({});
    MoveBody(*b, v * dt);
  }
}

void PhysicsModule::Storage::FindSolidPairs() {
  // What each dynamic body's solid colliders may touch: statics, then other bodies and movers.
  for (Rigidbody* b : active_)
    for (int p : b->proxies_) {
      const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
      if (!pp.valid || pp.trigger) continue;
      const geometry::Aabb reach = pp.box.Expanded(kContactMargin);
      for (const int q : pp.neighbours) {
        const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
        if (qq.trigger || !reach.Overlaps(qq.box) || Excluded(pp, qq)) continue;
        solidPairs_.push_back({p, q, nullptr});
      }
    }
  FindMovingPairs();
  for (const auto& [p, q] : movingPairs_) {
    const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
    const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
    if (pp.trigger || qq.trigger) continue;
    const bool pDynamic = pp.mover == nullptr && pp.body != nullptr && pp.body->stepIndex_ >= 0;
    const bool qDynamic = qq.mover == nullptr && qq.body != nullptr && qq.body->stepIndex_ >= 0;
    if (!pDynamic && !qDynamic) continue;
    if (!pp.box.Expanded(kContactMargin).Overlaps(qq.box)) continue;
    if (pDynamic && qDynamic) {
      solidPairs_.push_back({p, q, qq.body});
    } else if (pDynamic) {
      solidPairs_.push_back({p, q, nullptr});
    } else {
      solidPairs_.push_back({q, p, nullptr});
    }
  }
}

void PhysicsModule::Storage::SolvePasses() {
  // Each pass tries every pair whose bodies were moved by another pair in the pass before; a
  // pair that alone pushed its body out is done, so a body resting on one thing costs one test.
  pushed_.assign(active_.size(), 0.0f);
  movedBy_.assign(active_.size(), kUnmoved);
  for (int pass = 0; pass < kSolverPasses; ++pass) {
    movedNow_.assign(active_.size(), kUnmoved);
    bool any = false;
    for (int k = 0; k < static_cast<int>(solidPairs_.size()); ++k) {
      const SolidPair& sp = solidPairs_[static_cast<std::size_t>(k)];
      Rigidbody& a = *proxies_[static_cast<std::size_t>(sp.p)].body;
      const std::size_t ia = static_cast<std::size_t>(a.stepIndex_);
      const std::size_t ib = sp.other != nullptr ? static_cast<std::size_t>(sp.other->stepIndex_) : ia;
      auto byOther = [&](std::size_t i) { return movedBy_[i] == kMovedByMany || (movedBy_[i] >= 0 && movedBy_[i] != k); };
      if (pass > 0 && !byOther(ia) && !(sp.other != nullptr && byOther(ib))) continue;
      const Vector3 beforeA = activeMoved_[ia], beforeB = activeMoved_[ib];
      if (sp.other != nullptr) {
        SolveBodies(a, sp.p, *sp.other, sp.q);
      } else {
        SolveFixed(a, sp.p, sp.q);
      }
      auto note = [&](std::size_t i, Vector3 before) {
        const float moved = (activeMoved_[i] - before).magnitude();
        if (moved <= 0) return;
        any = true;
        pushed_[i] += moved;
        movedNow_[i] = movedNow_[i] == kUnmoved || movedNow_[i] == k ? k : kMovedByMany;
      };
      note(ia, beforeA);
      if (sp.other != nullptr) note(ib, beforeB);
    }
    if (!any) break;
    movedBy_.swap(movedNow_);
  }
}

void PhysicsModule::Storage::PlaceBodies() {
  // Bodies take their new places; the copies of their transforms follow, so the next step does
  // not place them again.
  for (std::size_t i = 0; i < active_.size(); ++i) {
    Rigidbody& b = *active_[i];
    const Vector3 moved = activeMoved_[i];
    if (moved == Vector3{}) continue;
    Transform& t = b.transform();
    if (t.parent() == nullptr) {
      t.SetLocalPosition(t.localPosition() + moved);
    } else {
      t.SetPosition(t.position() + moved);
    }
    // Its colliders were moved with it exactly, its children's too: all are placed.
    if (!b.proxies_.empty())
      for (int n = placing_[static_cast<std::size_t>(b.proxies_[0])].node; n >= 0;
           n = nodes_[static_cast<std::size_t>(n)].parent)
        if (nodes_[static_cast<std::size_t>(n)].transform == &t) {
          Touched(n);
          break;
        }
    for (int slot : b.proxies_) placing_[static_cast<std::size_t>(slot)].placed = tick_;
    // Pushed far: its neighbours may be others now, for the triggers.
    if (pushed_[i] > kNeighbourMargin * 0.5f) {
      for (int slot : b.proxies_) FindNeighbours(slot);
      pairsStale_ = true;
    }
  }
}

void PhysicsModule::Storage::RecordTouch(int p, int q, const geometry::Contact& c, Vector3 relativeVelocity) {
  const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
  const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
  touches_.push_back({{KeyOf(pp.serial, qq.serial), p, q}, c.point, c.normal, relativeVelocity});
}

void PhysicsModule::Storage::SolveFixed(Rigidbody& body, int p, int q) {
  const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
  const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
  geometry::Contact c;
  if (!geometry::Collide(pp.shape, qq.shape, kContactMargin, c)) return;
  RecordTouch(p, q, c, body.velocity_);
  if (c.depth <= 0) return;
  MoveBody(body, c.normal * c.depth);
  Vector3 v = body.velocity_;
  const float vn = Vector3::Dot(v, c.normal);
  if (vn >= 0) return;
  v -= c.normal * vn;  // what went into the surface is gone
  const float slide = v.magnitude();
  const float grip = kFriction * -vn;
  v = slide <= grip ? Vector3{} : v * ((slide - grip) / slide);
  body.velocity_ = v;
}

void PhysicsModule::Storage::SolveBodies(Rigidbody& a, int p, Rigidbody& b, int q) {
  const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
  const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
  geometry::Contact c;
  if (!geometry::Collide(pp.shape, qq.shape, kContactMargin, c)) return;
  RecordTouch(p, q, c, a.velocity_ - b.velocity_);
  if (c.depth <= 0) return;
  const float wa = 1.0f / a.mass_, wb = 1.0f / b.mass_, w = wa + wb;
  MoveBody(a, c.normal * (c.depth * wa / w));
  MoveBody(b, c.normal * (-c.depth * wb / w));
  const Vector3 relative = a.velocity_ - b.velocity_;
  const float vn = Vector3::Dot(relative, c.normal);
  if (vn >= 0) return;
  Vector3 change = c.normal * -vn;  // of the relative velocity: stop the approach
  const Vector3 slide = relative - c.normal * vn;
  const float slideSpeed = slide.magnitude();
  if (slideSpeed > 0) change -= slide * (std::min(slideSpeed, kFriction * -vn) / slideSpeed);
  a.velocity_ += change * (wa / w);
  b.velocity_ -= change * (wb / w);
}

}  // namespace engine
