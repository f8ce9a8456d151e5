#pragma once
// BackendEventsModule: delivers what the installed backend reports, at the input phase of every
// frame, in the order it happened: keys and pointer events go to the world's Input (pointer
// events wait there for the UI's input module, which runs after this one), pause and focus to
// the components (World::SendApplicationPause/Focus), a quit to Application::Quit.
// Make it right after the world, so it is the first module of the input phase:
//
//   engine::World world(clock);
//   world.Module<engine::BackendEventsModule>();
//
// A filter may take keys and pointer events first: what it takes reaches neither Input nor the
// UI. Something drawn over the whole game (the desktop window's full-screen ads) takes the
// player's hand this way, as an app on top does on a phone.

#include <functional>
#include <utility>

#include "platform/core/world.h"
#include "platform/device/input.h"

namespace engine {

class BackendEventsModule final : public WorldModule {
 public:
  explicit BackendEventsModule(World& world) : world_(world) {}

  [[nodiscard]] Input& input() { return input_; }
  [[nodiscard]] const Input& input() const { return input_; }

  // Sees each key and pointer event before Input does, in order; an event it answers true for is
  // taken. Pause, focus and quit never pass through it. One filter at a time; an empty function
  // removes it. It runs inside the input phase, so what it does sees this frame's state. A filter
  // that throws is written to the log and the event goes on untaken.
  using EventFilter = std::function<bool(const PlatformEvent&)>;
  void SetEventFilter(EventFilter filter) { filter_ = std::move(filter); }
  [[nodiscard]] bool HasEventFilter() const { return static_cast<bool>(filter_); }

  void OnPhase(Phase phase) override;

 private:
  bool Filtered(const PlatformEvent& e);

  World& world_;
  Input input_;
  EventFilter filter_;
};

}  // namespace engine
