/*
 * Turns queued presses, moves and releases into calls on the handlers of the objects under the
 * pointer. In the input phase, backend events join those queued through the public calls, and the
 * batch is played in order through Down, Move and Up. Each pointer id has its own record: Down
 * fixes the pressed object and the click and drag targets, and the later steps work from these, so
 * a drag stays with its target after the pointer has left it.
 */
#include "platform/ui/ui_input_module.h"

#include <cmath>
#include <exception>
#include <sstream>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_handlers.h"
#include "platform/ui/rect_transform.h"

namespace engine {
namespace {

// The index is the numeric value of Kind, so the names must stand in the order of its enumerators.
const char* KindName(int kind) {
  static const char* const names[] = {"press", "move", "release"};
  return names[kind];
}

// The nearest object, from start up, with an active and enabled component that passes test.
template <class Test>
GameObject* FindUp(GameObject* start, Test&& test) {
  // A null start yields null, so callers can pass the result of a raycast that hit nothing.
  for (Transform* t = start != nullptr ? &start->transform() : nullptr; t != nullptr; t = t->parent()) {
    GameObject& g = t->gameObject();
    for (const auto& c : g.components())
      if (c->isActiveAndEnabled() && test(c.get())) return &g;
  }
  return nullptr;
}

template <class Handler>
GameObject* FindHandler(GameObject* start) {
  // The handler interfaces are not derived from Component, so the component's dynamic type has to
  // be asked for them.
  return FindUp(start, [](Component* c) { return dynamic_cast<Handler*>(c) != nullptr; });
}

// One search covers all three interfaces, so an object with just an end-drag handler is chosen
// over an ancestor that handles the whole drag.
GameObject* FindDragHandler(GameObject* start) {
  return FindUp(start, [](Component* c) {
    return dynamic_cast<IBeginDragHandler*>(c) != nullptr || dynamic_cast<IDragHandler*>(c) != nullptr ||
           dynamic_cast<IEndDragHandler*>(c) != nullptr;
  });
}

// Calls every handler of the kind on the object. The list is taken first, by handle, so that a
// handler may add, disable or destroy components without upsetting the walk.
template <class Handler, class Call>
void Deliver(GameObject* target, Call&& call) {
  if (target == nullptr) return;
  std::vector<Ref<Component>> handlers;
  for (const auto& c : target->components())
    if (dynamic_cast<Handler*>(c.get()) != nullptr) handlers.emplace_back(c.get());
  for (const Ref<Component>& ref : handlers) {
    Component* c = ref.Get();
    // Checked again right before each call, because an earlier handler in the list may have
    // destroyed or disabled this one.
    if (c == nullptr || !c->isActiveAndEnabled()) continue;
    try {
      call(*dynamic_cast<Handler*>(c));
    } catch (...) {
      Log::Exception(std::current_exception());
    }
  }
}

}  // namespace

void UiInputModule::QueuePointerDown(Vector2 p, int id) { Queue(Kind::Down, p, id); }
void UiInputModule::QueuePointerMove(Vector2 p, int id) { Queue(Kind::Move, p, id); }
void UiInputModule::QueuePointerUp(Vector2 p, int id) { Queue(Kind::Up, p, id); }

// Nothing is delivered here; the event waits for OnPhase. Refusing non-finite positions keeps them
// out of the hit tests and the stored pointer positions.
void UiInputModule::Queue(Kind kind, Vector2 position, int pointerId) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
    std::ostringstream text;
    text << "UiInputModule: pointer " << pointerId << " " << KindName(static_cast<int>(kind))
         << " at the non-finite position " << position << " is ignored";
    Log::Warning(text.str());
    return;
  }
  queue_.push_back({kind, pointerId, position});
}

Graphic* UiInputModule::Raycast(Vector2 screenPosition) const {
  const std::vector<Graphic*> graphics = Canvas::GraphicsInDrawOrder(world_);
  // Walks the draw order backwards so that the topmost graphic wins. One that is no raycast target
  // lets the pointer through to what lies below. The rect transform needs no null check because
  // GraphicsInDrawOrder leaves out graphics without one.
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
    if ((*it)->raycastTarget() && (*it)->rectTransform()->ContainsScreenPoint(screenPosition)) return *it;
  return nullptr;
}

GameObject* UiInputModule::HitObject(Vector2 position) const {
  Graphic* hit = Raycast(position);
  return hit != nullptr ? &hit->gameObject() : nullptr;
}

bool UiInputModule::IsPressed(int pointerId) const {
  const auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.pressed;
}

bool UiInputModule::IsDragging(int pointerId) const {
  const auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.dragging;
}

// Matches the exact object that was hit, not an ancestor whose handler received the press.
bool UiInputModule::IsHolding(const GameObject& object) const {
  for (const auto& [id, p] : pointers_)
    if (p.pressed && p.pressObject.Get() == &object) return true;
  return false;
}

void UiInputModule::OnPhase(Phase phase) {
  if (phase != Phase::Input) return;
  for (const PlatformEvent& e : backendEvents_.input().TakePointerEvents()) {
    switch (e.kind) {
      case PlatformEvent::Kind::PointerDown: Queue(Kind::Down, e.position, e.pointerId); break;
      case PlatformEvent::Kind::PointerMove: Queue(Kind::Move, e.position, e.pointerId); break;
      // Any kind other than down and move counts as a release.
      default: Queue(Kind::Up, e.position, e.pointerId); break;
    }
  }
  if (queue_.empty()) return;
  // Events that handlers queue now wait for the next frame.
  std::vector<Queued> batch;
  // Swapping also keeps the loop below valid, since a handler that queues an event grows queue_
  // and not batch.
  batch.swap(queue_);
  for (const Queued& e : batch) {
    switch (e.kind) {
      case Kind::Down: Down(e.pointerId, e.position); break;
      case Kind::Move: Move(e.pointerId, e.position); break;
      case Kind::Up: Up(e.pointerId, e.position); break;
    }
  }
}

void UiInputModule::Down(int id, Vector2 position) {
  Pointer& p = pointers_[id];
  // A second press would overwrite the targets of the one in progress, which would then never get
  // its release or end of drag.
  if (p.pressed) {
    Log::Warning("UiInputModule: pointer " + std::to_string(id) + " is already pressed; the press is ignored");
    return;
  }
  GameObject* hit = HitObject(position);
  p = Pointer{};
  p.position = p.pressPosition = position;
  p.pressed = true;
  p.pressObject = hit;
  p.clickTarget = FindHandler<IPointerClickHandler>(hit);
  p.dragTarget = FindDragHandler(hit);
  const PointerEventData data{id, position, position, Vector2::zero(), hit, hit};
  Deliver<IPointerDownHandler>(FindHandler<IPointerDownHandler>(hit),
                               [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
}

void UiInputModule::Move(int id, Vector2 position) {
  // Creates a record for an id not seen before, so movement without a press still updates the
  // stored position.
  Pointer& p = pointers_[id];
  const Vector2 delta = position - p.position;
  p.position = position;
  // A move to the same position must not start a drag.
  if (!p.pressed || delta == Vector2::zero()) return;
  const PointerEventData data{id, position, p.pressPosition, delta, HitObject(position), p.pressObject};
  GameObject* target = p.dragTarget.Get();
  if (!p.dragging) {
    // Without a drag target the flag stays false, so Up sends no end of drag either.
    if (target == nullptr) return;
    p.dragging = true;
    Deliver<IBeginDragHandler>(target, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
  }
  // The first movement sends both the begin and a drag with the same data. The handle is read
  // again because the begin handler may have destroyed the target.
  Deliver<IDragHandler>(p.dragTarget.Get(), [&](IDragHandler& h) { h.OnDrag(data); });
}

void UiInputModule::Up(int id, Vector2 position) {
  auto it = pointers_.find(id);
  if (it == pointers_.end() || !it->second.pressed) {
    Log::Warning("UiInputModule: pointer " + std::to_string(id) + " was released without a press; ignored");
    return;
  }
  // Leave the pointer released before any handler runs, so that what they do sees it so.
  Pointer p = it->second;
  it->second = Pointer{};
  it->second.position = position;

  // Hit-tested before the handlers run, so the event data shows what was under the pointer at the
  // release.
  GameObject* hit = HitObject(position);
  const PointerEventData data{id, position, p.pressPosition, position - p.position, hit, p.pressObject};
  Deliver<IPointerUpHandler>(FindHandler<IPointerUpHandler>(p.pressObject.Get()),
                             [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  // Looked up after the release handlers, so a click handler they disabled is passed over.
  // Pressing a button's label and releasing on its icon still clicks, because both searches end at
  // the button.
  GameObject* clickHere = FindHandler<IPointerClickHandler>(hit);
  if (clickHere != nullptr && clickHere == p.clickTarget.Get())
    Deliver<IPointerClickHandler>(clickHere, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
  // The end of the drag comes last, after the release and a possible click, and is sent just when
  // a begin was.
  if (p.dragging) Deliver<IEndDragHandler>(p.dragTarget.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(data); });
}

}  // namespace engine
