#pragma once
// A world on a manual clock with its tween module, stepped in frames of a tenth of a second so
// that expected values come out round.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/tween/tween_module.h"
#include "tests/support/world_fixture.h"

namespace tween_test {

// Something for tweens to belong to, with a value to move.
class Holder : public engine::Component {
 public:
  float value = 0;
};

class TweenFixture : public testing_support::WorldFixture {
 protected:
  static constexpr double kStep = 0.1;

  engine::TweenModule& tweens() { return engine::Tweens(world()); }
  void Step(int frames = 1) { RunFrames(frames, kStep); }
  Holder& MakeHolder(const std::string& name = "holder") {
    return world().CreateGameObject(name).AddComponent<Holder>();
  }
  // Appends a mark for every callback, to check what ran and in which order.
  engine::TweenCallback Mark(std::string what) {
    return [this, what = std::move(what)] { marks.push_back(what); };
  }
  std::size_t Count(const std::string& what) const {
    std::size_t n = 0;
    for (const auto& m : marks) n += m == what;
    return n;
  }

  std::vector<std::string> marks;
};

}  // namespace tween_test
