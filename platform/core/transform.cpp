/*
 * Stores local position, rotation and scale, and derives world values by walking up the parents on
 * each call, so there is no cache to invalidate. World setters convert their argument into the
 * parent's space and store the local result. A link is held on both sides, as the child's parent_
 * and the parent's children_, and the two must change together.
 */
#include "platform/core/transform.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace engine {

Vector3 Transform::position() const {
  return parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
  localPosition_ = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
  ++localVersion_;
}

Quaternion Transform::rotation() const {
  return parent_ != nullptr ? (parent_->rotation() * localRotation_).normalized() : localRotation_;
}

void Transform::SetRotation(Quaternion world) {
  // Solves parent * local = world for the local rotation.
  localRotation_ =
      (parent_ != nullptr ? Quaternion::Inverse(parent_->rotation()) * world.normalized() : world.normalized())
          .normalized();
  ++localVersion_;
}

Vector3 Transform::lossyScale() const {
  const Vector3 s = parent_ != nullptr ? parent_->lossyScale() : Vector3::one();
  return Vector3::Scale(s, localScale_);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  const Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  return parent_ != nullptr ? parent_->localToWorldMatrix() * local : local;
}

void Transform::Translate(Vector3 delta, Space relativeTo) {
  // TransformDirection rotates without scaling, so a Self delta of length 2 moves 2 world units
  // even under a scaled parent.
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulerDegrees, Space relativeTo) {
  const Quaternion q = Quaternion::Euler(eulerDegrees);
  if (relativeTo == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the world case multiplies on the
    // left.
    localRotation_ = (localRotation_ * q).normalized();
    ++localVersion_;
  } else {
    SetRotation(q * rotation());
  }
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
  const Vector3 direction = worldTarget - position();
  // The limit is on the squared length, so a target within about 1e-6 units gives no usable
  // direction and the rotation stays.
  if (direction.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(direction, worldUp));
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_ != nullptr) t = t->parent_;
  return *t;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // IsChildOf starts at the transform itself, so this also refuses self-parenting. A cycle would
  // make root() and position() run without end.
  if (newParent != nullptr && newParent->IsChildOf(*this)) {
    Log::Error("Transform: '" + name() + "' can't be parented under '" + newParent->name() +
               "', which is itself or one of its children");
    return;
  }
  if (newParent != nullptr && &newParent->world() != &world()) {
    Log::Error("Transform: '" + name() + "' can't be parented under an object of another world");
    return;
  }
  // Read before parent_ changes, because these values are derived through the old parent.
  const Vector3 worldPosition = position();
  const Quaternion worldRotation = rotation();
  const Vector3 worldScale = lossyScale();

  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = newParent;
  if (parent_ != nullptr) parent_->children_.push_back(this);

  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    const Vector3 parentScale = parent_ != nullptr ? parent_->lossyScale() : Vector3::one();
    // World scale 2 under a parent scale of 4 gives local 0.5. A zero parent scale can't be
    // divided out, so the world value is stored as it is.
    auto divide = [](float a, float b) { return b != 0.0f ? a / b : a; };
    localScale_ = {divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y),
                   divide(worldScale.z, parentScale.z)};
    ++localVersion_;
  }
  // Runs in both modes, since activity in the hierarchy depends on the ancestors.
  gameObject().RefreshActive();
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Log::Error("Transform: child index " + std::to_string(index) + " is out of bounds for '" + name() + "'");
    return nullptr;
  }
  return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (parent_ == nullptr) return 0;
  const auto& siblings = parent_->children_;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  // Clamped after the removal, so the index counts places among the other siblings: in A, B, C,
  // moving A to 1 gives B, A, C. SetAsLastSibling passes 3 there, which becomes 2.
  const auto clamped = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(siblings.size())));
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(clamped), this);
}

void Transform::SetAsLastSibling() {
  if (parent_ != nullptr) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

// Walks down one name at a time, taking the first matching child in sibling order. It doesn't
// backtrack: with two children named "Arm", "Arm/Hand" searches only the first.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (const Transform* child : current->children_)
      if (child->name() == part) {
        next = child;
        break;
      }
    if (next == nullptr) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  // An empty path never leaves this transform and gives nullptr.
  return current == this ? nullptr : const_cast<Transform*>(current);
}

}  // namespace engine
