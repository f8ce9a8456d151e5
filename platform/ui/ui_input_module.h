#pragma once
// UiInputModule: turns pointer input into UI events. The backend's pointer events (through the
// world's Input, see BackendEventsModule) and the presses, moves and releases a test queues are
// routed at the input phase of the next frame, in the order they came (queued ones first), to the
// topmost raycast target under the pointer (see Canvas for the draw order) and from there to the
// handlers of that kind (see pointer_handlers.h).
//
//   press    OnPointerDown above the target hit.
//   move     while pressed and not dragging: OnBeginDrag, then OnDrag, to the drag handler found
//            at the press; while dragging: OnDrag. No threshold: callers apply their own. A move
//            to the same position is no movement.
//   release  OnPointerUp above the object pressed (wherever the pointer is now); OnPointerClick
//            when the click handler under the pointer is the one pressed; OnEndDrag to the object
//            that began the drag.
//
// Pointers are told apart by id and tracked one by one. A handler that throws is written to the
// log as an exception entry and the next handler runs. Events over no target reach nobody.

#include <map>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"
#include "platform/device/backend_events_module.h"

namespace engine {

class Graphic;

class UiInputModule final : public WorldModule {
 public:
  // Makes the world's BackendEventsModule first when there is none, so that in every frame the
  // backend's events reach Input before this module routes them.
  explicit UiInputModule(World& world) : world_(world), backendEvents_(world.Module<BackendEventsModule>()) {}

  // Screen positions in pixels; positions that are not finite are refused with a warning.
  void QueuePointerDown(Vector2 screenPosition, int pointerId = 0);
  void QueuePointerMove(Vector2 screenPosition, int pointerId = 0);
  void QueuePointerUp(Vector2 screenPosition, int pointerId = 0);
  [[nodiscard]] std::size_t QueuedCount() const { return queue_.size(); }

  // The topmost active raycast target covering the screen point (pixels), or null.
  [[nodiscard]] Graphic* Raycast(Vector2 screenPosition) const;
  [[nodiscard]] bool IsPressed(int pointerId = 0) const;
  [[nodiscard]] bool IsDragging(int pointerId = 0) const;
  // Some pointer was pressed on this object (it was the hit) and is not released yet, wherever
  // it is now: a button shows itself held down while this lasts.
  [[nodiscard]] bool IsHolding(const GameObject& object) const;

  void OnPhase(Phase phase) override;

 private:
  enum class Kind { Down, Move, Up };
  struct Queued {
    Kind kind;
    int pointerId;
    Vector2 position;
  };
  struct Pointer {
    Vector2 position;
    Vector2 pressPosition;
    bool pressed = false;
    bool dragging = false;
    Ref<GameObject> pressObject;
    Ref<GameObject> clickTarget;
    Ref<GameObject> dragTarget;
  };

  void Queue(Kind kind, Vector2 position, int pointerId);
  void Down(int id, Vector2 position);
  void Move(int id, Vector2 position);
  void Up(int id, Vector2 position);
  [[nodiscard]] GameObject* HitObject(Vector2 position) const;

  World& world_;
  BackendEventsModule& backendEvents_;
  std::vector<Queued> queue_;
  std::map<int, Pointer> pointers_;
};

}  // namespace engine
