#pragma once
// RectTransform: the transform of a UI element. Besides position, rotation and scale in its
// parent's space (as for any transform) it lays out a rectangle inside its parent's rectangle:
// the anchors are fractions of the parent's rectangle, the pivot is a fraction of its own, the
// anchored position places the pivot relative to the anchors, and the size delta is what the
// rectangle adds to the span between its anchors. Lengths are local units; under a screen
// canvas one unit is one screen pixel (origin at the bottom-left, y up).
//
// The local position stays the one record of where the element is, so every transform call
// (SetPosition, re-parenting through a Transform&) keeps working and the anchored position is
// read from it. Changing a rectangle keeps the anchored positions of the child rect transforms,
// so children follow their anchors when a parent or the screen resizes. A parent that is not a
// rect transform counts as an empty rectangle at its origin.
//
// Values that are not finite are refused with a warning; the old value stays.

#include <array>

#include "platform/core/transform.h"
#include "platform/ui/rect.h"

namespace engine {

class RectTransform : public Transform {
 public:
  // Where the pivot sits relative to the anchor reference point.
  [[nodiscard]] Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 position);
  [[nodiscard]] Vector2 sizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(Vector2 sizeDelta);
  [[nodiscard]] Vector2 anchorMin() const { return anchorMin_; }
  void SetAnchorMin(Vector2 anchor);
  [[nodiscard]] Vector2 anchorMax() const { return anchorMax_; }
  void SetAnchorMax(Vector2 anchor);
  // Changing the pivot keeps the anchored position, so the rectangle moves around the pivot.
  [[nodiscard]] Vector2 pivot() const { return pivot_; }
  void SetPivot(Vector2 pivot);
  // The lower-left and upper-right corners relative to the lower-left and upper-right anchors.
  // Setting one keeps the other.
  [[nodiscard]] Vector2 offsetMin() const;
  void SetOffsetMin(Vector2 offset);
  [[nodiscard]] Vector2 offsetMax() const;
  void SetOffsetMax(Vector2 offset);

  // The rectangle in local space, relative to the pivot.
  [[nodiscard]] Rect rect() const;
  // Lower-left, upper-left, upper-right, lower-right, in world space.
  [[nodiscard]] std::array<Vector3, 4> GetWorldCorners() const;
  // Whether the rectangle, seen straight down the z axis as a screen canvas shows it, covers
  // the point. A rectangle seen edge-on or scaled to nothing covers no point.
  [[nodiscard]] bool ContainsScreenPoint(Vector2 screenPoint) const;

  // As Transform::SetParent. With worldPositionStays the rectangle keeps its place and size on
  // screen (the size delta absorbs a different parent size); otherwise the anchored position
  // and size delta are kept.
  void SetParent(Transform* newParent, bool worldPositionStays = true) override;

 private:
  friend class Canvas;

  [[nodiscard]] Rect ParentRect() const;
  [[nodiscard]] Vector2 SizeIn(const Rect& parentRect) const;
  [[nodiscard]] Rect RectIn(const Rect& parentRect) const;
  [[nodiscard]] Vector2 AnchorReferenceIn(const Rect& parentRect) const;
  [[nodiscard]] Vector2 AnchoredPositionIn(const Rect& parentRect) const;
  void PlaceIn(const Rect& parentRect, Vector2 anchoredPosition);
  // Sets the layout; the anchored position is kept when none is given.
  void Apply(Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta,
             const Vector2* anchoredPosition = nullptr);
  // Keeps the children's anchored positions after this rectangle changed from oldRect.
  void RelayoutChildren(const Rect& oldRect);
  bool Refuse(const char* what, Vector2 value);

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
};

}  // namespace engine
