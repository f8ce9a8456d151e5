#pragma once
// WaitUntilWithTimeout: a routine wait that ends when its predicate holds or when its time,
// counted down by each frame's scaled delta time, has run out.

#include <functional>
#include <utility>

#include "platform/core/world.h"
#include "platform/routine/routine.h"

namespace TovanGM {

class WaitUntilWithTimeout final : public engine::CustomYieldInstruction {
 public:
  WaitUntilWithTimeout(std::function<bool()> predicate, float timeoutSeconds)
      : _predicate(std::move(predicate)), _remaining(timeoutSeconds) {}

  [[nodiscard]] bool keepWaiting() override {
    if (engine::World* world = engine::World::Current()) _remaining -= static_cast<float>(world->time().DeltaTime());
    if (_remaining <= 0) return false;
    return !(_predicate && _predicate());
  }

 private:
  std::function<bool()> _predicate;
  float _remaining;
};

}  // namespace TovanGM
