/*
 * Moves an upright capsule through solid colliders in small steps, pushing it out of what it
 * overlaps after each one. Move first gathers the nearby solids into candidates_, the list that
 * every later contact test walks. Slide then advances an offset from the starting shape, while
 * Resolve corrects that offset and sorts contacts into ground, ceiling and wall. A blocked step is
 * tried again over the obstacle by StepUp. The transform is written once, when the whole offset is
 * known, and the collected hits go to the hooks last, because a hook may call Move again or
 * destroy the mover.
 */
#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/physics/physics_module.h"
#include "platform/physics/physics_storage.h"

namespace engine {
namespace {

constexpr float kPenetration = 1e-5f;  // deeper than this is pushed out and reported
constexpr int kResolvePasses = 8;
// Caps the work, not the distance: a motion that would need more steps is still gone in full, in
// longer ones.
constexpr int kMaxSteps = 256;
// Compared with the cosine between the wall's normal and the flat motion, so a wall met at less
// than about 17 degrees is slid along without blocking.
constexpr float kAgainst = -0.3f;     // a wall this much against the motion blocks it
constexpr float kSideways = 0.3f;     // a wall's normal must lean this much sideways to push sideways

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

}  // namespace

void CharacterController::SetIsTrigger(bool trigger) {
  if (trigger)
    Log::Warning("CharacterController on '" + name() + "': a mover can't be a trigger; it stays solid");
}

void CharacterController::SetCenter(Vector3 center) {
  if (!AcceptCenter(center)) return;
  center_ = center;
  ShapeChanged();
}

void CharacterController::SetRadius(float radius) {
  if (!AcceptLength(radius, "radius")) return;
  radius_ = radius;
  ShapeChanged();
}

void CharacterController::SetHeight(float height) {
  if (!AcceptLength(height, "height")) return;
  height_ = height;
  ShapeChanged();
}

void CharacterController::SetSlopeLimit(float degrees) {
  if (std::isnan(degrees)) {
    Log::Warning("CharacterController on '" + name() + "': a slope limit that is not a number is refused");
    return;
  }
  slopeLimit_ = Mathf::Clamp(degrees, 0.0f, 90.0f);
}

void CharacterController::SetStepOffset(float height) {
  // No ShapeChanged here or for the skin width: ComputeShape uses neither, and the next Move reads
  // them afresh.
  if (AcceptLength(height, "stepOffset")) stepOffset_ = height;
}

void CharacterController::SetSkinWidth(float width) {
  if (AcceptLength(width, "skinWidth")) skinWidth_ = width;
}

geometry::Shape CharacterController::ComputeShape(const WorldPose& pose) const {
  const float along = std::fabs(pose.scale.y);
  const float radial = std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.z));
  const float r = radius_ * radial;
  const float half = std::max(0.0f, height_ * along * 0.5f - r);
  // The centre follows the object's rotation through the matrix, although the capsule's axis does
  // not.
  const Vector3 c = pose.localToWorld.MultiplyPoint(center_);
  return geometry::Shape::Capsule(c - Vector3{0, half, 0}, c + Vector3{0, half, 0}, r);
}

// The solid near this Move that the shape sinks into deepest (beyond the allowed penetration), or
// -1 when it is clear.
int CharacterController::DeepestContact(const geometry::Shape& at, geometry::Contact& deepest) const {
  const PhysicsModule::Storage& physics = *module_->storage_;
  const geometry::Aabb box = at.Bounds();
  int deepestSlot = -1;
  for (int slot : candidates_) {
    const auto& q = physics.proxies_[static_cast<std::size_t>(slot)];
    if (!box.Overlaps(q.box)) continue;
    geometry::Contact c;
    // Contacts this shallow count as clear, so a capsule just pushed out to touching is not pushed
    // again. When nothing is deeper, `deepest` is left unwritten and only the -1 tells.
    if (!geometry::Collide(at, q.shape, 0, c) || c.depth <= kPenetration) continue;
    if (deepestSlot < 0 || c.depth > deepest.depth) {
      deepestSlot = slot;
      deepest = c;
    }
  }
  return deepestSlot;
}

// One hit per collider and Move, the first contact with it.
void CharacterController::RecordHit(std::vector<Hit>& hits, int slot, const geometry::Contact& contact,
                                    float moveLength) {
  if (std::any_of(hits.begin(), hits.end(), [&](const Hit& h) { return h.proxy == slot; })) return;
  Hit h;
  h.proxy = slot;
  h.hit.controller = this;
  h.hit.collider = module_->storage_->proxies_[static_cast<std::size_t>(slot)].collider;
  h.collider = h.hit.collider->Id();
  h.hit.point = contact.point;
  h.hit.normal = contact.normal;
  h.hit.moveLength = moveLength;
  hits.push_back(h);
}

CharacterController::Resolved CharacterController::Resolve(const geometry::Shape& start, Vector3& offset,
                                                           Vector3 motion, std::vector<Hit>* hits,
                                                           std::vector<Vector3>* walls, float edgeLimit) {
  const float groundY = std::cos(slopeLimit_ * Mathf::Deg2Rad);
  const Vector3 flat = Flat(motion);
  const float flatLength = flat.magnitude();
  Resolved result;
  // Each pass undoes one contact, the deepest, and looks again from the new place, since a push
  // out of one collider may lead into another. The pass limit ends the loop where two surfaces
  // keep pushing the capsule back and forth.
  for (int pass = 0; pass < kResolvePasses; ++pass) {
    geometry::Shape at = start;
    at.Translate(offset);
    geometry::Contact deepest;
    const int deepestSlot = DeepestContact(at, deepest);
    if (deepestSlot < 0) break;

    const Vector3 n = deepest.normal;
    const float bottom = std::min(at.a.y, at.b.y) - at.radius;
    // The default limit rises with the capsule as it is pushed up; StepUp passes a fixed height
    // instead.
    const float limit = std::isnan(edgeLimit) ? bottom + stepOffset_ : edgeLimit;
    const bool ground =
        n.y >= groundY || (n.y > 0 && deepest.surfaceUp >= groundY && deepest.point.y <= limit + kPenetration);
    Vector3 push;
    // Rising by h gains only h * n.y along the normal, hence the division: depth 0.1 with n.y 0.8
    // needs a lift of 0.125. The floor of kSideways keeps a steep normal from throwing the capsule
    // far up.
    if (ground) {
      // Straight up, so that standing on a slope does not slide down it. Off an edge, exactly as
      // far as it takes for the sphere to clear the edge.
      float lift = deepest.depth / std::max(n.y, kSideways);
      if (deepest.onEdge) {
        const Vector3 d = at.a + (at.b - at.a) * deepest.along - deepest.point;
        const float across = d.x * d.x + d.z * d.z, r2 = at.radius * at.radius;
        // d runs from the edge point to the capsule's axis. With radius 0.5 and 0.3 across, the
        // axis must be 0.4 above the edge; at d.y 0.35 the lift is 0.05.
        if (across < r2) lift = std::sqrt(r2 - across) - d.y;
      }
      push = {0, std::max(lift, 0.0f), 0};
      result.flags = result.flags | CollisionFlags::Below;
      result.supported = true;
    } else if (n.y <= -0.5f) {
      push = n * deepest.depth;
      result.flags = result.flags | CollisionFlags::Above;
    } else {
      const Vector3 side = Flat(n);
      const float sideLength = side.magnitude();
      // So upright a normal is ground unless the slope limit is under about 17 degrees. Dividing
      // by its short sideways part would shove the capsule far, so it is pushed along the normal.
      if (sideLength < kSideways) {
        push = n * deepest.depth;
      } else {
        // Walls push sideways only: a mover slides along them and never climbs them.
        const Vector3 out = side / sideLength;
        float shove = deepest.depth / sideLength;
        if (deepest.onEdge) {  // exactly clear of the edge, as for the ground above
          const Vector3 d = at.a + (at.b - at.a) * deepest.along - deepest.point;
          const float r2 = at.radius * at.radius;
          if (d.y * d.y < r2) shove = std::max(0.0f, std::sqrt(r2 - d.y * d.y) - std::sqrt(d.x * d.x + d.z * d.z));
        }
        push = out * shove;
        if (walls != nullptr) walls->push_back(out);
        // The length test avoids dividing by zero and means that a purely vertical motion never
        // counts as blocked.
        if (flatLength > 0 && Vector3::Dot(out, flat) / flatLength < kAgainst) result.blocked = true;
      }
      result.flags = result.flags | CollisionFlags::Sides;
    }

    // Recorded before the push is added, so the hit's moveLength is the distance from the start of
    // the Move at which the contact was found.
    if (hits != nullptr) RecordHit(*hits, deepestSlot, deepest, offset.magnitude());
    offset += push;
  }
  return result;
}

CharacterController::Resolved CharacterController::Sweep(const geometry::Shape& start, Vector3& offset,
                                                         Vector3 motion, float maxStep, bool stopOnSupport,
                                                         std::vector<Hit>* hits, float edgeLimit) {
  Resolved result;
  // A rise of 0.3 with maxStep 0.25 takes two steps of 0.15. At least one step is made even for a
  // zero motion, so contacts at the present place are still resolved and support is noticed.
  const int steps = std::max(1, static_cast<int>(std::ceil(motion.magnitude() / maxStep)));
  for (int k = 0; k < steps; ++k) {
    offset += motion / static_cast<float>(steps);
    const Resolved r = Resolve(start, offset, motion, hits, nullptr, edgeLimit);
    result.flags = result.flags | r.flags;
    result.blocked |= r.blocked;
    result.supported |= r.supported;
    if (stopOnSupport && r.supported) break;
  }
  return result;
}

bool CharacterController::OnGround(const geometry::Shape& at) const {
  const PhysicsModule::Storage& physics = *module_->storage_;
  const float groundY = std::cos(slopeLimit_ * Mathf::Deg2Rad);
  const geometry::Aabb box = at.Bounds();
  for (int slot : candidates_) {
    const auto& q = physics.proxies_[static_cast<std::size_t>(slot)];
    if (!box.Overlaps(q.box)) continue;
    geometry::Contact c;
    // Goes by the contact normal alone: unlike in Resolve, an edge with a steeper normal does not
    // count.
    if (geometry::Collide(at, q.shape, 0, c) && c.depth > kPenetration && c.normal.y >= groundY) return true;
  }
  return false;
}

CollisionFlags CharacterController::Move(Vector3 motion) {
  if (module_ == nullptr || proxy_ < 0 || !isActiveAndEnabled()) {
    // One warning for each stretch of refused calls; the next Move made while switched on arms it
    // again.
    if (!warnedOff_)
      Log::Warning("CharacterController on '" + name() + "': Move was called while it is switched off; it does not move");
    warnedOff_ = true;
    return CollisionFlags::None;
  }
  warnedOff_ = false;
  if (!motion.IsFinite()) {
    Log::Warning("CharacterController on '" + name() + "': a motion that is not a number is refused; it does not move");
    return CollisionFlags::None;
  }
  PhysicsModule::Storage& physics = *module_->storage_;
  const int self = proxy_;
  physics.Sync(self);
  physics.EnsureLists();
  const auto& me = physics.proxies_[static_cast<std::size_t>(self)];
  if (!me.valid) return CollisionFlags::None;  // the module has said why
  const geometry::Shape start = me.shape;

  const float length = motion.magnitude();
  const geometry::Aabb from = start.Bounds();
  geometry::Aabb area = geometry::Aabb::Union(from, from.Translated(motion));
  area.max.y += stepOffset_;
  // The area needs the step offset on top for StepUp and the skin beneath for the ground probe.
  // With a skin of 0 the probe still goes down 0.001, which the extra 0.01 covers.
  physics.CollectSolids(self, area.Expanded(skinWidth_ + 0.01f), candidates_);

  Vector3 offset{};
  hits_.clear();
  CollisionFlags flags = Slide(start, motion, offset);

  geometry::Shape end = start;
  end.Translate(offset);
  // The probe is a copy, so finding ground here neither moves the capsule nor records a hit.
  // Without the test on motion.y a jump would be grounded again in its first frame.
  if (!HasFlag(flags, CollisionFlags::Below) && motion.y <= 0) {
    geometry::Shape probe = end;
    probe.Translate({0, -std::max(skinWidth_, 1e-3f), 0});
    if (OnGround(probe)) flags = flags | CollisionFlags::Below;
  }

  if (offset != Vector3{}) {
    Transform& t = transform();
    // Without a parent the local position is the world position, so the world offset can be added
    // directly.
    if (t.parent() == nullptr) {
      t.SetLocalPosition(t.localPosition() + offset);
    } else {
      t.SetPosition(t.position() + offset);
    }
  }
  physics.MoverPlaced(self, end);
  flags_ = flags;
  grounded_ = HasFlag(flags, CollisionFlags::Below);
  const double dt = world().time().DeltaTime();
  velocity_ = dt > 0 ? offset / static_cast<float>(dt) : Vector3{};

  // Flags, grounding and velocity are stored before this, so hooks see this Move's result and a
  // nested Move's values are not overwritten. Nothing after it touches a member, since a hook may
  // have destroyed the mover; the local flags are returned.
  if (!hits_.empty()) DeliverHits(length > 0 ? motion / length : Vector3{});
  return flags;
}

CollisionFlags CharacterController::Slide(const geometry::Shape& start, Vector3 motion, Vector3& offset) {
  Vector3 remaining = motion;
  CollisionFlags flags = CollisionFlags::None;
  std::vector<Hit> stepHits;
  const float length = motion.magnitude();
  // Radius 0.5 gives steps of at most 0.25, so a motion of 1 takes four. The floor of 0.05 keeps a
  // zero radius from causing a division by zero.
  const float maxStep = std::max(0.5f * start.radius, 0.05f);
  const int steps = length > 0 ? std::min(kMaxSteps, static_cast<int>(std::ceil(length / maxStep))) : 0;
  for (int k = 0; k < steps; ++k) {
    // Shared among the steps left, because walls and ground may have shortened what remains; the
    // last step takes all of it.
    const Vector3 delta = remaining / static_cast<float>(steps - k);
    if (delta.sqrMagnitude() < 1e-14f) break;
    const Vector3 before = offset;
    Vector3 target = offset + delta;
    walls_.clear();
    Resolved r = Resolve(start, target, delta, &hits_, &walls_);
    if (r.blocked && stepOffset_ > 0 && Flat(delta).sqrMagnitude() > 1e-12f)
      StepUp(start, before, delta, maxStep, stepHits, target, r);

    flags = flags | r.flags;
    offset = target;
    remaining -= delta;
    // What went into a surface is not tried again.
    for (const Vector3& w : walls_) {
      // Walls are unit vectors pointing away from the surface, so a negative product is motion
      // into it. Remaining (1, 0, 1) against wall (-1, 0, 0) gives -1 and leaves (0, 0, 1), the
      // slide along it.
      const float into = Vector3::Dot(remaining, w);
      if (into < 0) remaining -= w * into;
    }
    if (HasFlag(r.flags, CollisionFlags::Below) && remaining.y < 0) remaining.y = 0;
    if (HasFlag(r.flags, CollisionFlags::Above) && remaining.y > 0) remaining.y = 0;
  }
  return flags;
}

void CharacterController::StepUp(const geometry::Shape& start, Vector3 before, Vector3 delta, float maxStep,
                                 std::vector<Hit>& stepHits, Vector3& target, Resolved& r) {
  // Up by the step offset, across, and down onto whatever is there. The way up and down is gone
  // in short steps like any motion, and the way down ends on the first support. Edges count as
  // ground only as high as the step offset above where the step began.
  const Vector3 flat = Flat(delta);
  stepHits.clear();
  // Fixed from the height before the step. With the bottom at 0 and a step offset of 0.3 it stays
  // 0.3; measured from the lifted capsule it would reach 0.6 and let it climb too high.
  const float limit = std::min(start.a.y, start.b.y) - start.radius + before.y + stepOffset_;
  Vector3 trial = before;
  const Resolved up = Sweep(start, trial, {0, stepOffset_, 0}, maxStep, false, &stepHits, limit);
  const Resolved across = Resolve(start, trial += flat, flat, &stepHits, nullptr, limit);
  // Giving up here or below leaves target and r as they were, so the plain slide along the wall
  // stands.
  if (across.blocked) return;
  // Down to the height the plain step aimed for: lifted 0.3 with delta.y -0.02, the drop is 0.32.
  const float drop = std::max(0.0f, (trial.y - before.y) - delta.y);
  const Resolved down = Sweep(start, trial, {0, -drop, 0}, maxStep, true, &stepHits, limit);
  // The landing must also be higher than the plain step aimed for, or the lift has gained nothing.
  if (!down.supported || down.blocked || !(trial.y > before.y + delta.y + 1e-4f)) return;
  target = trial;
  r.flags = up.flags | across.flags | down.flags;
  // These walls have been stepped over; left in the list, they would make Slide strip the
  // remaining motion that goes towards them.
  walls_.clear();
  for (const Hit& h : stepHits)
    if (std::none_of(hits_.begin(), hits_.end(), [&](const Hit& seen) { return seen.proxy == h.proxy; }))
      hits_.push_back(h);
}

void CharacterController::DeliverHits(Vector3 direction) {
  PhysicsModule::Storage& physics = *module_->storage_;
  // Taken out first: a hook may call Move again.
  std::vector<Hit> delivering;
  delivering.swap(hits_);
  // Kept in a local, because after a hook has destroyed the mover its members can no longer be
  // read.
  const ObjectId selfId = Id();
  for (Hit& h : delivering) {
    if (Object::Resolve(selfId) == nullptr) return;  // a hook destroyed this mover
    h.hit.moveDirection = direction;
    physics.DeliverHit(*this, h.collider, h.hit);
  }
  if (Object::Resolve(selfId) == nullptr) return;
  delivering.clear();
  // Gives the emptied vector's storage back for the next Move, unless a nested Move left hits of
  // its own.
  if (hits_.empty()) hits_.swap(delivering);
}

}  // namespace engine
