#include "tests/support/world_fixture.h"

#include <cmath>

namespace testing_support {

WorldFixture::WorldFixture() : world_(std::make_unique<engine::World>(clock_)) {}

WorldFixture::~WorldFixture() { world_.reset(); }

void WorldFixture::RunFrames(int n, double dt) {
  for (int i = 0; i < n; ++i) {
    clock_.Advance(dt);
    world_->Step();
  }
}

void WorldFixture::RunSeconds(double seconds, double dt) {
  const int frames = static_cast<int>(std::ceil(seconds / dt - 1e-9));
  RunFrames(frames, dt);
}

}  // namespace testing_support
