#include "tests/support/world_fixture.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/device/application.h"
#include "platform/device/backend_events_module.h"
#include "platform/device/platform_backend.h"
#include "platform/prefs/player_prefs.h"

namespace testing_support {
namespace {

std::string MakeTempDir() {
  char pattern[] = "/tmp/runner-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  return made != nullptr ? std::string(made) : std::string();
}

}  // namespace

WorldFixture::WorldFixture() : dataDir_(MakeTempDir()), world_(std::make_unique<engine::World>(clock_)) {
  // A quit or a display left by an earlier test of the same process would leak into this one.
  ResetPlatform();
  // The first module, so the backend's events are in before any other module's input phase.
  world_->Module<engine::BackendEventsModule>();
  if (!dataDir_.empty()) engine::PlayerPrefs::Open(dataDir_ + "/prefs.db");
}

WorldFixture::~WorldFixture() {
  world_.reset();
  engine::PlayerPrefs::Close();
  engine::ResetPlatformForTesting();
  std::error_code ignored;
  if (!dataDir_.empty()) std::filesystem::remove_all(dataDir_, ignored);
}

void WorldFixture::ResetPlatform() {
  engine::ResetPlatformForTesting();
  backend_.Install();
  engine::Application::SetPersistentDataPath(dataDir_);
}

engine::PrefsStore& WorldFixture::prefs() { return engine::PlayerPrefs::Store(); }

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
