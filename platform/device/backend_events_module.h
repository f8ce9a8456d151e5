#pragma once
// BackendEventsModule: delivers what the installed backend reports, at the input phase of every
// frame, in the order it happened: keys and pointer events go to the world's Input (pointer
// events wait there for the UI's input module, which runs after this one), pause and focus to
// the components (World::SendApplicationPause/Focus), a quit to Application::Quit.
// Make it right after the world, so it is the first module of the input phase:
//
//   engine::World world(clock);
//   world.Module<engine::BackendEventsModule>();

#include "platform/core/world.h"
#include "platform/device/input.h"

namespace engine {

class BackendEventsModule final : public WorldModule {
 public:
  explicit BackendEventsModule(World& world) : world_(world) {}

  [[nodiscard]] Input& input() { return input_; }
  [[nodiscard]] const Input& input() const { return input_; }

  void OnPhase(Phase phase) override;

 private:
  World& world_;
  Input input_;
};

}  // namespace engine
