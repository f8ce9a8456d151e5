#pragma once
// UiFixture: a WorldFixture with one-line UI input: tap a point, click a button through the
// pointer routing, drag. Header only: link engine_ui where it is used.

#include <string>

#include "platform/core/math.h"
#include "platform/device/screen.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_input_module.h"
#include "tests/support/world_fixture.h"

namespace testing_support {

class UiFixture : public WorldFixture {
 protected:
  engine::UiInputModule& input() { return world().Module<engine::UiInputModule>(); }

  // A root canvas covering the screen.
  engine::Canvas& MakeCanvas(std::string name = "Canvas", int sortingOrder = 0) {
    auto& canvas = world().CreateGameObject<engine::RectTransform>(std::move(name)).AddComponent<engine::Canvas>();
    canvas.SetSortingOrder(sortingOrder);
    return canvas;
  }

  // An object whose rectangle has its lower-left corner at `at` and the given size, measured
  // from the lower-left corner of the parent's rectangle (screen pixels under a canvas).
  engine::RectTransform& MakeRect(engine::Transform& parent, std::string name, engine::Vector2 at,
                                  engine::Vector2 size) {
    auto& rt = static_cast<engine::RectTransform&>(
        world().CreateGameObject<engine::RectTransform>(std::move(name)).transform());
    rt.SetParent(&parent, false);
    rt.SetAnchorMin({0, 0});
    rt.SetAnchorMax({0, 0});
    rt.SetPivot({0, 0});
    rt.SetSizeDelta(size);
    rt.SetAnchoredPosition(at);
    return rt;
  }
  engine::Image& MakeImage(engine::Transform& parent, std::string name, engine::Vector2 at, engine::Vector2 size) {
    return MakeRect(parent, std::move(name), at, size).gameObject().AddComponent<engine::Image>();
  }

  // Where the middle of a rectangle is on screen.
  static engine::Vector2 ScreenCenter(const engine::RectTransform& rt) {
    const auto corners = rt.GetWorldCorners();
    return {(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
  }

  // Presses and releases at the point, then runs the frame that delivers both.
  void Tap(engine::Vector2 point, int pointerId = 0) {
    input().QueuePointerDown(point, pointerId);
    input().QueuePointerUp(point, pointerId);
    RunFrames(1);
  }

  // Taps the middle of the button's rectangle; true when its click listeners ran, which fails
  // when the button is covered, not interactable or not under a canvas.
  bool Click(engine::Button& button) {
    auto* rt = dynamic_cast<engine::RectTransform*>(&button.transform());
    if (rt == nullptr) return false;
    bool clicked = false;
    const engine::Subscription probe = button.AddListener([&clicked] { clicked = true; });
    Tap(ScreenCenter(*rt));
    button.RemoveListener(probe);
    return clicked;
  }

  // Press at `from`, `steps` equal moves to `to`, release there: one frame per event.
  void Drag(engine::Vector2 from, engine::Vector2 to, int steps = 1, int pointerId = 0) {
    input().QueuePointerDown(from, pointerId);
    RunFrames(1);
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      input().QueuePointerMove(from + (to - from) * t, pointerId);
      RunFrames(1);
    }
    input().QueuePointerUp(to, pointerId);
    RunFrames(1);
  }
};

}  // namespace testing_support
