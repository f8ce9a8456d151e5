#pragma once
// Explodable: the destruction kit. Explode breaks the object into a grid of box pieces that fly
// apart under physics from the middle of the object, and takes the object itself out of the
// world (it is deactivated, so its colliders stop at once). The pieces span the object's box
// collider when it has one, else its scaled unit cube; each is a dynamic body pushed outwards
// (and up, by upwardsModifier) with an impulse of `force`, and removes itself after
// pieceLifetime seconds of game time (0 keeps them).

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

namespace engine {

class Explodable : public Component {
 public:
  // After `delay` seconds of game time (0: at once). A second call, or a call on an object that
  // has already gone, does nothing.
  void Explode(float delay = 0);
  [[nodiscard]] bool exploded() const { return exploded_; }
  [[nodiscard]] bool pending() const { return pending_; }
  [[nodiscard]] const std::vector<Ref<GameObject>>& pieces() const { return pieces_; }

  // Pieces along each local axis, 1 to 8 each.
  [[nodiscard]] Vector3 pieceCounts() const { return pieceCounts_; }
  void SetPieceCounts(Vector3 counts);
  // Impulse per piece: mass times units per second.
  [[nodiscard]] float force() const { return force_; }
  void SetForce(float force);
  // How much up is added to each piece's outward direction (a share of a unit vector).
  [[nodiscard]] float upwardsModifier() const { return upwards_; }
  void SetUpwardsModifier(float up);
  // Seconds of game time a piece lasts; 0 keeps them.
  [[nodiscard]] float pieceLifetime() const { return lifetime_; }
  void SetPieceLifetime(float seconds);
  // Each piece's body mass (see Rigidbody::mass).
  [[nodiscard]] float pieceMass() const { return pieceMass_; }
  void SetPieceMass(float mass);

  static void DescribeTemplate(ComponentFields<Explodable>& f);

 protected:
  void Update() override;

 private:
  void Shatter();
  bool Refuse(const char* what, float value) const;

  Vector3 pieceCounts_{3, 3, 1};
  float force_ = 4;
  float upwards_ = 0.5f;
  float lifetime_ = 3;
  float pieceMass_ = 0.2f;
  bool exploded_ = false;
  bool pending_ = false;
  float delayLeft_ = 0;
  std::vector<Ref<GameObject>> pieces_;
};

// A piece of an exploded object: removes its object when its time is up.
class Debris : public Component {
 public:
  float lifetime = 0;  // seconds of game time left; 0 or less: kept
  // The object it broke off (deactivated, not destroyed): the pieces are drawn in its colours.
  Ref<GameObject> source;

 protected:
  void Update() override;
};

}  // namespace engine
