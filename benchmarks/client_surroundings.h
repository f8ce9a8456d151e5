#pragma once
// ClientSurroundings: what a benchmark of the tracking client runs in: a world on a manual clock
// (also the process clock), a preference store in a fresh folder, the benchmark's own transport
// (no network), a platform backend that is online without a network, and the client's tracker
// address. Log lines are captured, not printed. The client's state is reset when it goes.
//
//   bench::ClientSurroundings<HeldTransport> client("progress-bench");
//   if (!client.Ok()) { state.SkipWithError("no temporary folder"); return; }
//   client.Frame(1.0 / 60);

#include <memory>
#include <optional>
#include <utility>

#include "benchmarks/temp_dir.h"
#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "gm/tov_gm.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/device/test_backend.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"

namespace bench {

template <class Transport>
class ClientSurroundings {
 public:
  explicit ClientSurroundings(const char* prefix) : dir_(prefix), world_(std::make_unique<engine::World>(clock_)) {
    if (!dir_.Ok()) return;
    engine::PlayerPrefs::Open(dir_.File("prefs.db"));
    auto owned = std::make_unique<Transport>();
    transport_ = owned.get();
    scope_.emplace(std::move(owned));
    platform_.SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    platform_.Install();
    engine::Application::SetPersistentDataPath(dir_.File(""));
    TovanUtils::InternetConnectionController::SetHasConnection(true);
    TovanGM::TovGm::TovGmTrackerUrl = "https://tracker.test/tracker";
  }
  ~ClientSurroundings() {
    TovanGM::TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    world_.reset();
    engine::PlayerPrefs::Close();
  }
  ClientSurroundings(const ClientSurroundings&) = delete;
  ClientSurroundings& operator=(const ClientSurroundings&) = delete;

  [[nodiscard]] bool Ok() const { return dir_.Ok(); }
  [[nodiscard]] engine::World& world() { return *world_; }
  [[nodiscard]] Transport& transport() { return *transport_; }
  // One frame that advances the clock by `seconds` first.
  void Frame(double seconds) {
    clock_.Advance(seconds);
    world_->Step();
  }

 private:
  TempDir dir_;
  engine::LogCapture quiet_;
  engine::ManualClock clock_;
  engine::ScopedProcessClock processClock_{clock_};
  std::unique_ptr<engine::World> world_;
  engine::TestBackend platform_;
  std::optional<engine::ScopedHttpTransport> scope_;
  Transport* transport_ = nullptr;
};

}  // namespace bench
