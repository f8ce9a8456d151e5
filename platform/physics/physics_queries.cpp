// Raycasts, and the solid colliders a mover may run into.

#include <cmath>
#include <limits>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_storage.h"

namespace engine {
namespace {

// The largest finite value, used for box corners where an infinite one would spoil the arithmetic.
constexpr float kFar = std::numeric_limits<float>::max();

}  // namespace

// Searches the tree first, then the short list of moving proxies, with one shared limit,
// bestDistance, that shrinks at each accepted hit. A hit at 12 on a ray of 100 means the moving
// proxies are tried only up to 12.
bool PhysicsModule::Storage::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                     RaycastHit* hit, TriggerQuery triggers) {
  // An infinite maxDistance is allowed and means no limit; only NaN is refused.
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    Log::Warning("Physics: a raycast was given an origin, direction or length that is not a number; it hits nothing");
    return false;
  }
  if (!(maxDistance > 0)) return false;
  const float length = direction.magnitude();
  if (!(length > 1e-12f)) return false;
  // With a unit direction, the ray parameter t is the distance in world units.
  const Vector3 d = direction / length;
  EnsureLists();
  const Vector3 inverse = geometry::InverseDirection(d);
  const LayerMask mask(layerMask);
  int best = -1;
  float bestDistance = maxDistance;
  Vector3 bestNormal;
  auto test = [&](int slot, float& maxT) {
    const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    if (p.collider == nullptr || !p.valid) return;
    if (p.trigger && triggers == TriggerQuery::Ignore) return;
    float t = 0;
    Vector3 n;
    if (!geometry::Raycast(p.shape, origin, d, maxT, t, n)) return;
    // Once there is a hit, another must be strictly nearer, so at equal distances the collider
    // tested first stays.
    if (best >= 0 && !(t < maxT)) return;
    // The layer last: it is read from the object, and most shapes tried are missed anyway.
    if (!mask.Contains(p.collider->gameObject().layer())) return;
    // The limit shrinks only after every filter has passed, so a collider on a masked-out layer
    // does not hide one behind it.
    best = slot;
    maxT = t;
    bestNormal = n;
  };
  tree_.Ray(origin, d, inverse, bestDistance, test);
  // A box around the part of the ray still of interest, to reject moving proxies cheaply. An
  // infinite length gets the whole float range instead, because infinity times a zero component of
  // d would give NaN.
  const geometry::Aabb reach = geometry::Aabb::Union(
      {origin, origin}, std::isfinite(bestDistance) ? geometry::Aabb{origin + d * bestDistance, origin + d * bestDistance}
                                                    : geometry::Aabb{{-kFar, -kFar, -kFar}, {kFar, kFar, kFar}});
  for (int slot : moving_) {
    const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    // A negative entry means the ray misses the box. This test uses the current bestDistance,
    // while reach keeps the size it had before the loop.
    if (!p.valid || !reach.Overlaps(p.box) || p.box.RayEntry(origin, inverse, bestDistance) < 0) continue;
    test(slot, bestDistance);
  }
  if (best < 0) return false;
  if (hit != nullptr) {
    hit->collider = proxies_[static_cast<std::size_t>(best)].collider;
    hit->distance = bestDistance;
    hit->point = origin + d * bestDistance;
    hit->normal = bestNormal;
  }
  return true;
}

// Refills out with the slots of solid colliders near the area that the mover may run into. These
// are candidates by bounds, not proven contacts.
void PhysicsModule::Storage::CollectSolids(int self, const geometry::Aabb& area, std::vector<int>& out) {
  out.clear();
  const Proxy& me = proxies_[static_cast<std::size_t>(self)];
  tree_.Query(area, [&](int slot) {
    const Proxy& q = proxies_[static_cast<std::size_t>(slot)];
    // Remove empties a proxy at once but only marks the lists dirty, so the tree may still offer a
    // slot that has no collider.
    if (q.collider == nullptr || !q.valid || q.trigger || Excluded(me, q)) return;
    out.push_back(slot);
  });
  for (int slot : moving_) {
    if (slot == self) continue;
    const Proxy& q = proxies_[static_cast<std::size_t>(slot)];
    if (!q.valid || q.trigger || !q.box.Overlaps(area) || Excluded(me, q)) continue;
    out.push_back(slot);
  }
}

// Takes over the shape a mover has worked out for itself, so that queries see it there before the
// next step.
void PhysicsModule::Storage::MoverPlaced(int slot, const geometry::Shape& shape) {
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  p.shape = shape;
  // A shape that is not finite makes the proxy invalid, and raycasts and CollectSolids then skip
  // it.
  p.valid = shape.IsFinite();
  p.box = p.valid ? shape.Bounds() : geometry::Aabb{};
  Touched(placing_[static_cast<std::size_t>(slot)].node);  // the colliders below it follow at the next step
  // Stamped after Touched, so that the mover's own placing does not count as older than the change
  // just noted on its node.
  placing_[static_cast<std::size_t>(slot)].placed = tick_;
}

// Here, beside the query, so that the call through the module costs nothing.
bool PhysicsModule::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit,
                            TriggerQuery triggers) {
  return storage_->Raycast(origin, direction, maxDistance, layerMask, hit, triggers);
}

}  // namespace engine
