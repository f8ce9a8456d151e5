#pragma once
// Transform: position, rotation and scale of a game object relative to its parent, and the
// hierarchy itself (parent, ordered children). World-space values are derived on demand.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
 public:
  [[nodiscard]] Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    ++localVersion_;
  }
  [[nodiscard]] Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q) {
    localRotation_ = q.normalized();
    ++localVersion_;
  }
  [[nodiscard]] Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 s) {
    localScale_ = s;
    ++localVersion_;
  }
  // Euler angles in degrees, each in [0, 360) when read.
  [[nodiscard]] Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

  // Positions in world units (metres, as the physics reads them).
  [[nodiscard]] Vector3 position() const;
  void SetPosition(Vector3 world);
  [[nodiscard]] Quaternion rotation() const;
  void SetRotation(Quaternion world);
  // World Euler angles in degrees.
  [[nodiscard]] Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
  // World scale, ignoring any skew that rotated non-uniform parents introduce.
  [[nodiscard]] Vector3 lossyScale() const;

  [[nodiscard]] Matrix4x4 localToWorldMatrix() const;
  [[nodiscard]] Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  [[nodiscard]] Vector3 TransformPoint(Vector3 local) const { return localToWorldMatrix().MultiplyPoint(local); }
  [[nodiscard]] Vector3 InverseTransformPoint(Vector3 world) const {
    return worldToLocalMatrix().MultiplyPoint(world);
  }
  // Direction: rotation only. Vector: rotation and scale.
  [[nodiscard]] Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  [[nodiscard]] Vector3 InverseTransformDirection(Vector3 world) const {
    return Quaternion::Inverse(rotation()) * world;
  }
  [[nodiscard]] Vector3 TransformVector(Vector3 local) const { return localToWorldMatrix().MultiplyVector(local); }

  [[nodiscard]] Vector3 forward() const { return rotation() * Vector3::forward(); }
  [[nodiscard]] Vector3 right() const { return rotation() * Vector3::right(); }
  [[nodiscard]] Vector3 up() const { return rotation() * Vector3::up(); }

  // `delta` in world units; `eulerDegrees` in degrees about Z, then X, then Y.
  void Translate(Vector3 delta, Space relativeTo = Space::Self);
  void Rotate(Vector3 eulerDegrees, Space relativeTo = Space::Self);
  void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up());

  // Counts changes of the local position, rotation and scale (not of the parent), so that
  // systems that keep derived data (collider shapes) can tell cheaply whether to redo it.
  [[nodiscard]] std::uint32_t localVersion() const { return localVersion_; }

  [[nodiscard]] Transform* parent() const { return parent_; }
  [[nodiscard]] Transform& root();
  // Re-parents (nullptr: to the root). With worldPositionStays the world position, rotation and
  // scale are kept; otherwise the local values are. Parenting under itself or a descendant is
  // refused with an error. Subtypes with layout of their own (the UI's rect transform) extend it.
  virtual void SetParent(Transform* newParent, bool worldPositionStays = true);
  [[nodiscard]] bool IsChildOf(const Transform& ancestor) const;

  [[nodiscard]] int childCount() const { return static_cast<int>(children_.size()); }
  [[nodiscard]] Transform* GetChild(int index) const;
  [[nodiscard]] const std::vector<Transform*>& children() const { return children_; }
  [[nodiscard]] int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // A descendant by path of names ("Arm/Hand"), or nullptr.
  [[nodiscard]] Transform* Find(std::string_view path) const;

 private:
  friend class GameObject;
  friend class World;

  Vector3 localPosition_{};
  Quaternion localRotation_{};
  Vector3 localScale_{1, 1, 1};
  std::uint32_t localVersion_ = 0;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace engine
