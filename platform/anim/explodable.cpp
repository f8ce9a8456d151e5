/*
 * Breaks an object into a grid of box bodies, at once or after a delay. Explode either shatters
 * the object straight away or leaves a countdown to Update, and both routes end in Shatter. The
 * flags pending_ and exploded_ let an object go off only once, as nothing here resets exploded_.
 * Shatter reads the settings when it runs, so changes made during the delay still count. Each
 * piece then carries its own Debris countdown.
 */
#include "platform/anim/explodable.h"

#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"

namespace engine {

bool Explodable::Refuse(const char* what, float value) const {
  Log::Warning("Explodable '" + name() + "': " + what + " " + std::to_string(value) + " is refused; kept the old value");
  return false;
}

void Explodable::SetPieceCounts(Vector3 counts) {
  if (!counts.IsFinite()) {
    Refuse("a piece count of", counts.x);
    return;
  }
  // Counts are rounded, then held within 1 to 8, so {2.6, 0, 12} becomes {3, 1, 8}. Shatter
  // divides by these counts and relies on the lower bound; the upper one caps an explosion at 512
  // pieces.
  auto clamp = [](float v) { return static_cast<float>(Mathf::Clamp(static_cast<int>(std::lround(v)), 1, 8)); };
  pieceCounts_ = {clamp(counts.x), clamp(counts.y), clamp(counts.z)};
}

void Explodable::SetForce(float force) {
  if (!std::isfinite(force) || force < 0) {
    Refuse("a force of", force);
    return;
  }
  force_ = force;
}

void Explodable::SetUpwardsModifier(float up) {
  if (!std::isfinite(up)) {
    Refuse("an upwards modifier of", up);
    return;
  }
  upwards_ = up;
}

void Explodable::SetPieceLifetime(float seconds) {
  if (!std::isfinite(seconds) || seconds < 0) {
    Refuse("a piece lifetime of", seconds);
    return;
  }
  lifetime_ = seconds;
}

void Explodable::SetPieceMass(float mass) {
  if (!std::isfinite(mass) || mass <= 0) {
    Refuse("a piece mass of", mass);
    return;
  }
  pieceMass_ = mass;
}

void Explodable::DescribeTemplate(ComponentFields<Explodable>& f) {
  f.Property("pieceCounts", &Explodable::pieceCounts, &Explodable::SetPieceCounts)
      .Property("force", &Explodable::force, &Explodable::SetForce)
      .Property("upwardsModifier", &Explodable::upwardsModifier, &Explodable::SetUpwardsModifier)
      .Property("pieceLifetime", &Explodable::pieceLifetime, &Explodable::SetPieceLifetime)
      .Property("pieceMass", &Explodable::pieceMass, &Explodable::SetPieceMass);
}

void Explodable::Explode(float delay) {
  if (exploded_ || pending_) return;
  if (!gameObject().activeInHierarchy() || gameObject().IsDestroyQueued()) {
    Log::Warning("Explodable '" + name() + "': the object is not in the world; nothing explodes");
    return;
  }
  // A negative or non-finite delay counts as none, so the object goes off within this call.
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  if (delay > 0) {
    pending_ = true;
    delayLeft_ = delay;
    return;
  }
  Shatter();
}

void Explodable::Update() {
  if (!pending_) return;
  // Time is taken off before the test: a delay of 0.05 s at 0.02 s a frame runs out in the third
  // update.
  delayLeft_ -= static_cast<float>(world().time().DeltaTime());
  if (delayLeft_ > 0) return;
  pending_ = false;
  Shatter();
}

void Explodable::Shatter() {
  exploded_ = true;
  // The volume to break: the box collider's, or the object's unit cube.
  Vector3 center{}, size{1, 1, 1};
  if (const auto* box = gameObject().GetComponent<BoxCollider>()) {
    center = box->center();
    size = box->size();
  }
  const Transform& t = transform();
  const Vector3 scale = t.lossyScale();
  const Quaternion rotation = t.rotation();
  const Vector3 middle = t.TransformPoint(center);
  const int nx = static_cast<int>(pieceCounts_.x), ny = static_cast<int>(pieceCounts_.y), nz = static_cast<int>(pieceCounts_.z);
  const Vector3 local{size.x / static_cast<float>(nx), size.y / static_cast<float>(ny), size.z / static_cast<float>(nz)};
  // The pieces are given no scale, so the object's scale goes into their collider size; absolute
  // values keep that size positive for a mirrored object.
  const Vector3 pieceSize = Vector3::Scale(local, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});

  World& w = world();
  const std::string base = name();
  const int layer = gameObject().layer();
  // Out of the world first, so that the pieces never meet the whole.
  gameObject().SetActive(false);
  pieces_.clear();
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        // The half step puts each piece at the centre of its cell: a size of 3 in 3 pieces about 0
        // gives -1, 0 and 1.
        const Vector3 offset{center.x - size.x / 2 + local.x * (static_cast<float>(i) + 0.5f),
                             center.y - size.y / 2 + local.y * (static_cast<float>(j) + 0.5f),
                             center.z - size.z / 2 + local.z * (static_cast<float>(k) + 0.5f)};
        GameObject& piece = w.CreateGameObject(base + " piece " + std::to_string(pieces_.size()));
        piece.SetLayer(layer);
        piece.transform().SetPosition(t.TransformPoint(offset));
        piece.transform().SetRotation(rotation);
        piece.AddComponent<BoxCollider>().SetSize(pieceSize);
        auto& body = piece.AddComponent<Rigidbody>();
        body.SetMass(pieceMass_);
        Vector3 outward = piece.transform().position() - middle;
        // A piece at the very middle, as in the default 3 by 3 by 1 grid, has no outward
        // direction; zero leaves it to the upward share alone.
        outward = outward.sqrMagnitude() > 1e-8f ? outward.normalized() : Vector3::zero();
        // Normalizing after the sum means the modifier turns the push without strengthening it:
        // outward (1, 0, 0) with 0.5 up gives about (0.89, 0.45, 0).
        const Vector3 push = (outward + Vector3::up() * upwards_).normalized();
        body.AddForce(push * force_, ForceMode::Impulse);
        auto& debris = piece.AddComponent<Debris>();
        debris.lifetime = lifetime_;
        debris.source = &gameObject();
        pieces_.emplace_back(&piece);
      }
}

void Debris::Update() {
  // This also stops a second Destroy if another update comes after the time has run out.
  if (lifetime <= 0) return;
  lifetime -= static_cast<float>(world().time().DeltaTime());
  if (lifetime <= 0) engine::Destroy(gameObject());
}

}  // namespace engine
