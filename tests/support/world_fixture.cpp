#include "tests/support/world_fixture.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/device/application.h"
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
  engine::Application::SetPersistentDataPath(dataDir_);
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  // A quit asked for by an earlier test of the same process would swallow this test's first one.
  engine::Application::ClearQuitRequestForTesting();
  if (!dataDir_.empty()) engine::PlayerPrefs::Open(dataDir_ + "/prefs.db");
}

WorldFixture::~WorldFixture() {
  world_.reset();
  engine::PlayerPrefs::Close();
  engine::Application::SetReachabilitySource(nullptr);
  std::error_code ignored;
  if (!dataDir_.empty()) std::filesystem::remove_all(dataDir_, ignored);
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
