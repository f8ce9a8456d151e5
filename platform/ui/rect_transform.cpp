/*
 * Computes a UI element's rectangle from its anchors, pivot and size delta, and keeps child
 * elements attached to their anchors when it changes. The helpers ending in In take the parent's
 * rectangle as an argument, so one formula serves both the rectangle before a change and the one
 * after. Setters that alter the rectangle go through Apply, which saves the old state, stores the
 * new values, places the pivot and then passes the change down the tree.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/core/log.h"

namespace engine {
namespace {

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
Vector2 XY(Vector3 v) { return {v.x, v.y}; }

}  // namespace

// True means the value was refused and the caller must return before changing anything.
bool RectTransform::Refuse(const char* what, Vector2 value) {
  if (std::isfinite(value.x) && std::isfinite(value.y)) return false;
  std::ostringstream text;
  text << "RectTransform: '" << name() << "' ignores a non-finite " << what << " " << value;
  Log::Warning(text.str());
  return true;
}

// The parent's rect() asks its own parent in turn, so this climbs until it meets a plain transform
// or the top.
Rect RectTransform::ParentRect() const {
  const auto* p = dynamic_cast<const RectTransform*>(parent());
  return p != nullptr ? p->rect() : Rect{};
}

// With anchors at 0 and 1, a parent 200 wide and a size delta of -20, the width is 200 * 1 - 20 =
// 180.
Vector2 RectTransform::SizeIn(const Rect& parentRect) const {
  return Mul(parentRect.size(), anchorMax_ - anchorMin_) + sizeDelta_;
}

// The pivot is the local origin, so a width of 100 with pivot 0.5 starts at x = -50.
Rect RectTransform::RectIn(const Rect& parentRect) const {
  const Vector2 size = SizeIn(parentRect);
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReferenceIn(const Rect& parentRect) const {
  // Between separated anchors the reference point sits where the pivot sits in the rectangle.
  const Vector2 fraction = anchorMin_ + Mul(anchorMax_ - anchorMin_, pivot_);
  // For a parent starting at -100 and 200 wide, anchors 0 and 1 and pivot 0.25 give -100 + 200 *
  // 0.25 = -50.
  return parentRect.min() + Mul(parentRect.size(), fraction);
}

Vector2 RectTransform::AnchoredPositionIn(const Rect& parentRect) const {
  return XY(localPosition()) - AnchorReferenceIn(parentRect);
}

void RectTransform::PlaceIn(const Rect& parentRect, Vector2 anchoredPosition) {
  const Vector2 p = AnchorReferenceIn(parentRect) + anchoredPosition;
  SetLocalPosition({p.x, p.y, localPosition().z});
}

Vector2 RectTransform::anchoredPosition() const { return AnchoredPositionIn(ParentRect()); }

void RectTransform::SetAnchoredPosition(Vector2 position) {
  if (Refuse("anchored position", position)) return;
  // Moving the pivot leaves the local rectangle as it was, so the children need no new layout.
  PlaceIn(ParentRect(), position);
}

void RectTransform::SetSizeDelta(Vector2 sizeDelta) {
  if (Refuse("size delta", sizeDelta)) return;
  Apply(anchorMin_, anchorMax_, pivot_, sizeDelta);
}

void RectTransform::SetAnchorMin(Vector2 anchor) {
  if (Refuse("anchor", anchor)) return;
  Apply(anchor, anchorMax_, pivot_, sizeDelta_);
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
  if (Refuse("anchor", anchor)) return;
  Apply(anchorMin_, anchor, pivot_, sizeDelta_);
}

void RectTransform::SetPivot(Vector2 pivot) {
  if (Refuse("pivot", pivot)) return;
  Apply(anchorMin_, anchorMax_, pivot, sizeDelta_);
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition() - Mul(sizeDelta_, pivot_); }

Vector2 RectTransform::offsetMax() const {
  return anchoredPosition() + Mul(sizeDelta_, Vector2::one() - pivot_);
}

void RectTransform::SetOffsetMin(Vector2 offset) {
  if (Refuse("offset", offset)) return;
  // The upper corner is held fixed. From position 10, size delta 100 and pivot 0.5, the offsets
  // are -40 and 60; setting the lower one to -20 gives size delta 80 and position -20 + 40 = 20,
  // and the upper offset is still 60.
  const Vector2 sizeDelta = offsetMax() - offset;
  const Vector2 position = offset + Mul(sizeDelta, pivot_);
  Apply(anchorMin_, anchorMax_, pivot_, sizeDelta, &position);
}

void RectTransform::SetOffsetMax(Vector2 offset) {
  if (Refuse("offset", offset)) return;
  const Vector2 lower = offsetMin();
  const Vector2 sizeDelta = offset - lower;
  const Vector2 position = lower + Mul(sizeDelta, pivot_);
  Apply(anchorMin_, anchorMax_, pivot_, sizeDelta, &position);
}

void RectTransform::Apply(Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta,
                          const Vector2* anchoredPosition) {
  const Rect parentRect = ParentRect();
  // The position and the old rectangle depend on the current anchors, pivot and size delta, so
  // both must be read before the fields are overwritten.
  const Vector2 position = anchoredPosition != nullptr ? *anchoredPosition : AnchoredPositionIn(parentRect);
  const Rect oldRect = RectIn(parentRect);
  anchorMin_ = anchorMin;
  anchorMax_ = anchorMax;
  pivot_ = pivot;
  sizeDelta_ = sizeDelta;
  PlaceIn(parentRect, position);
  RelayoutChildren(oldRect);
}

void RectTransform::RelayoutChildren(const Rect& oldRect) {
  const Rect now = rect();
  // An unchanged rectangle leaves every child's anchor reference where it was, which also ends the
  // recursion early.
  if (now == oldRect) return;
  for (Transform* child : children()) {
    auto* rc = dynamic_cast<RectTransform*>(child);
    if (rc == nullptr) continue;
    // The child's local position was set against the old rectangle, so its anchored position and
    // former rectangle are worked out from that; calling its rect() here would already see the new
    // parent size.
    const Vector2 position = rc->AnchoredPositionIn(oldRect);
    const Rect childOld = rc->RectIn(oldRect);
    rc->PlaceIn(now, position);
    rc->RelayoutChildren(childOld);
  }
}

Rect RectTransform::rect() const { return RectIn(ParentRect()); }

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  const Rect r = rect();
  return {TransformPoint({r.xMin(), r.yMin(), 0}), TransformPoint({r.xMin(), r.yMax(), 0}),
          TransformPoint({r.xMax(), r.yMax(), 0}), TransformPoint({r.xMax(), r.yMin(), 0})};
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
  // Solve origin + u*ex + v*ey = point in x and y: the orthographic view of a screen canvas.
  const Matrix4x4 m = localToWorldMatrix();
  const Vector3 origin = m.GetPosition();
  const Vector3 ex = m.MultiplyVector({1, 0, 0});
  const Vector3 ey = m.MultiplyVector({0, 1, 0});
  const float det = ex.x * ey.y - ey.x * ex.y;
  const float scale = std::max(ex.sqrMagnitude(), ey.sqrMagnitude());
  // The threshold grows with the axes' squared length, so a small but well-formed canvas still
  // passes. Writing the test as a negated comparison also rejects a determinant that is not a
  // number.
  if (!(std::fabs(det) > 1e-6f * scale) || !std::isfinite(det)) return false;
  const float dx = screenPoint.x - origin.x;
  const float dy = screenPoint.y - origin.y;
  // Cramer's rule turns the point into local coordinates: with axes (2, 0) and (0, 2) the
  // determinant is 4, and dx = 10 gives u = 10 * 2 / 4 = 5.
  const float u = (dx * ey.y - ey.x * dy) / det;
  const float v = (ex.x * dy - dx * ex.y) / det;
  return rect().Contains({u, v});
}

void RectTransform::SetParent(Transform* newParent, bool worldPositionStays) {
  // These four values depend on the old parent and cannot be recovered once the transform has
  // switched.
  const Rect oldParentRect = ParentRect();
  const Vector2 oldSize = SizeIn(oldParentRect);
  const Vector2 oldPosition = AnchoredPositionIn(oldParentRect);
  const Rect oldRect = RectIn(oldParentRect);
  Transform::SetParent(newParent, worldPositionStays);
  if (parent() != newParent) return;  // refused, and logged, by the transform
  const Rect parentRect = ParentRect();
  if (worldPositionStays) {
    // The transform kept the pivot's world place, rotation and scale; keep the size as well.
    sizeDelta_ += oldSize - SizeIn(parentRect);
  } else {
    PlaceIn(parentRect, oldPosition);
  }
  RelayoutChildren(oldRect);
}

}  // namespace engine
