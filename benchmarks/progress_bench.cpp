// Progress delivery from a big backlog: the main-thread time of the frame in which the send
// routine builds a post of 500 records out of 10,000 finished steps (the batch taken out, the whole
// pending state written once to the preference store, the form built and handed to the transport).
// The transport does no network: it keeps the posts and answers only when told. Target: 2 ms.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/figures.h"
#include "benchmarks/temp_dir.h"
#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_player_progress.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"
#include "platform/prefs/prefs_store.h"

namespace {

using TovanGM::TovGm;
using TovanGM::TovGmPlayerProgress;

constexpr int kBacklog = 10'000;
constexpr const char* kInitializeAnswer =
    R"({"ServerReturnCode":0,"playerId":42,"gameSettings":"{\"trackProgress\":true}","settings":"{}"})";

// Answers the handshake at the next poll; keeps progress posts unanswered.
class HeldTransport final : public engine::HttpTransport {
 public:
  engine::HttpCallPtr Post(std::string_view url, const engine::Form& /*form*/,
                           const engine::HttpPostOptions& /*options*/) override {
    auto call = std::make_shared<engine::HttpCall>();
    (url.ends_with("/initialize") ? handshakes_ : progress_).push_back(call);
    return call;
  }
  void Poll() override {
    for (auto& call : handshakes_) call->Complete(engine::HttpResult{200, {}, kInitializeAnswer});
    handshakes_.clear();
  }
  void Drop() { progress_.clear(); }
  [[nodiscard]] bool ProgressInFlight() const { return !progress_.empty(); }

 private:
  std::vector<engine::HttpCallPtr> handshakes_;
  std::vector<engine::HttpCallPtr> progress_;
};

std::string StepName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "S%06d", i);
  return name;
}

TovanGM::ProgressQueue BacklogQueue() {
  TovanGM::ProgressQueue backlog;
  for (int i = 0; i < kBacklog; ++i) {
    TovanGM::PlayerProgress p;
    p.stepName = StepName(i);
    p.stepCount = 1;
    p.stepDuration = 30 + i % 90;
    p.status = i % 2;
    backlog.Merge(p);
  }
  return backlog;
}

// The backlog as earlier versions stored it: a plain dictionary of finished records.
std::string StoredBacklog() { return TovanGM::StoredProgress::Text(nullptr, BacklogQueue()); }

void BM_ProgressBacklogSend(benchmark::State& state) {
  bench::TempDir dir("progress-bench");
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  engine::LogCapture quiet;
  engine::ManualClock clock;
  engine::ScopedProcessClock processClock(clock);
  auto world = std::make_unique<engine::World>(clock);
  engine::PlayerPrefs::Open(dir.File("prefs.db"));
  auto owned = std::make_unique<HeldTransport>();
  HeldTransport& transport = *owned;
  engine::ScopedHttpTransport scope(std::move(owned));
  engine::Application::SetPersistentDataPath(dir.File(""));
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  TovanUtils::InternetConnectionController::SetHasConnection(true);
  engine::PlayerPrefs::SetInt("gmProgressGameStart", 1);

  const auto frame = [&] {
    clock.Advance(1.0 / 60);
    world->Step();
  };
  const std::string backlog = StoredBacklog();
  TovGm::TovGmTrackerUrl = "https://tracker.test/tracker";
  for (auto _ : state) {
    // An app start with 10,000 finished steps stored; the handshake succeeds and the send routine
    // is due in the next frame. (Filling the backlog step by step would write the store 10,000
    // times and leave the disk busy under the measured frame.)
    TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    TovGm::Initialized.Clear();
    TovGm::StatusChanged.Clear();
    transport.Drop();
    engine::PlayerPrefs::SetString("gmPlayerProgress", backlog);
    { TovGm gm(TovanGM::TovGmGameSettings("com.tovan.runner", false, false, false)); }
    TovGm::Initialize(TovanGM::TovGmConfig::Create(7, "bench-key"));
    for (int i = 0; i < 20 && !TovGm::IsInitialized(); ++i) frame();
    const TovGmPlayerProgress& progress = *TovGm::PlayerProgress();
    if (!TovanCoroutine::CoroutineController::IsCoroutineRunning("gmSendProgress") || transport.ProgressInFlight() ||
        progress.FinalizedProgress().Count() != kBacklog) {
      state.SkipWithError("the send of the stored backlog is not due");
      break;
    }

    const auto start = std::chrono::steady_clock::now();
    frame();  // the routine's first step: batch, one store write, form, post
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!transport.ProgressInFlight() || progress.FinalizedProgress().Count() != kBacklog - 500) {
      state.SkipWithError("the frame did not send one post of 500 from 10,000");
      break;
    }
  }
  TovGm::ResetForTesting();
  TovanCoroutine::CoroutineController::Coroutines().clear();
  world.reset();
  engine::PlayerPrefs::Close();
}
BENCHMARK(BM_ProgressBacklogSend)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The floor under it: the one write of the whole pending state alone, as the measured frame meets
// it: the stored backlog is written first (untimed), then the state with the batch taken out.
void BM_PendingStateWrite(benchmark::State& state) {
  bench::TempDir dir("progress-bench");
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  auto store = engine::PrefsStore::Open(dir.File("prefs.db"));
  const std::string backlog = StoredBacklog();
  const std::string sending = [] {
    TovanGM::ProgressQueue pending = BacklogQueue();
    const TovanGM::ProgressBatch batch{TovanGM::NewBatchId(), pending.TakeOldest(TovGmPlayerProgress::kMaxRecordsPerPost)};
    return TovanGM::StoredProgress::Text(&batch, pending);
  }();
  for (auto _ : state) {
    store->SetString("gmPlayerProgress", backlog);
    const auto start = std::chrono::steady_clock::now();
    store->SetString("gmPlayerProgress", sending);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_PendingStateWrite)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& results) {
    const std::string name = "BM_ProgressBacklogSend/iterations:30/manual_time";
    const std::string write = "BM_PendingStateWrite/iterations:30/manual_time";
    if (!results.Has(name)) return;
    bench::Figure("progress_backlog_send_ms", results.Nanos(name) / 1e6, "ms");
    if (results.Has(write)) {
      bench::Figure("progress_pending_write_ms", results.Nanos(write) / 1e6, "ms");
      bench::Figure("progress_backlog_send_vs_pending_write", results.Nanos(name) / results.Nanos(write), "x");
    }
  });
}
