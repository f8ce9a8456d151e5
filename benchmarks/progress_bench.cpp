// Progress delivery from a big backlog: the main-thread time of the frame in which the send
// routine builds a post of 500 records out of 10,000 finished steps (the batch taken out, its key
// written to the preference store, the "progress" field written, the form built, URL-encoded as
// the HTTP client does on the main thread, and handed to the transport). The transport does no
// network: it keeps the posts and answers only when told. Target: 2 ms.
//
// Peers: a write of the whole pending state, which a batch start made before the batch had a key of
// its own (and the end of a batch, or a step stopped during a backlog, still makes), and the batch
// key's write alone.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/client_surroundings.h"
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
#include "platform/device/test_backend.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"
#include "platform/prefs/prefs_store.h"

namespace {

using TovanGM::TovGm;
using TovanGM::TovGmPlayerProgress;

constexpr int kBacklog = 10'000;
constexpr const char* kInitializeAnswer =
    R"({"ServerReturnCode":0,"playerId":42,"gameSettings":"{\"trackProgress\":true}","settings":"{}"})";

// Answers the handshake at the next poll; keeps progress posts unanswered. Encodes the body at
// the post, as the HTTP client does.
class HeldTransport final : public engine::HttpTransport {
 public:
  engine::HttpCallPtr Post(std::string_view url, const engine::Form& form,
                           const engine::HttpPostOptions& /*options*/) override {
    auto call = std::make_shared<engine::HttpCall>();
    body_ = form.UrlEncoded();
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
  std::string body_;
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

// The backlog as stored while no batch is outstanding.
std::string StoredBacklog() { return TovanGM::StoredProgress::Text(nullptr, BacklogQueue()); }

void BM_ProgressBacklogSend(benchmark::State& state) {
  bench::ClientSurroundings<HeldTransport> client("progress-bench");
  if (!client.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  HeldTransport& transport = client.transport();
  engine::PlayerPrefs::SetInt("gmProgressGameStart", 1);
  const auto frame = [&] { client.Frame(1.0 / 60); };
  const std::string backlog = StoredBacklog();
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
    engine::PlayerPrefs::DeleteKey("gmPlayerProgressBatch");  // the last round's batch: none is outstanding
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
    frame();  // the routine's first step: batch, its key written, form, post
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!transport.ProgressInFlight() || progress.FinalizedProgress().Count() != kBacklog - 500) {
      state.SkipWithError("the frame did not send one post of 500 from 10,000");
      break;
    }
  }
}
BENCHMARK(BM_ProgressBacklogSend)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The store as the measured frame meets it: the stored backlog written just before (untimed).
template <typename Write>
void TimeWriteAfterBacklog(benchmark::State& state, Write write) {
  bench::TempDir dir("progress-bench");
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  auto store = engine::PrefsStore::Open(dir.File("prefs.db"));
  const std::string backlog = StoredBacklog();
  for (auto _ : state) {
    store->SetString("gmPlayerProgress", backlog);
    const auto start = std::chrono::steady_clock::now();
    write(*store);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// A write of the whole pending state: the 9,500 steps left once the server took a batch. (Not the
// text with the batch at its head: that one differs from the stored backlog in a few bytes only,
// and the store rewrites only the pages that changed, which would hide the cost.)
void BM_PendingStateWrite(benchmark::State& state) {
  TovanGM::ProgressQueue pending = BacklogQueue();
  (void)pending.TakeOldest(TovGmPlayerProgress::kMaxRecordsPerPost);
  const std::string left = TovanGM::StoredProgress::Text(nullptr, pending, {}, 1);
  TimeWriteAfterBacklog(state, [&left](engine::PrefsStore& store) { store.SetString("gmPlayerProgress", left); });
}
BENCHMARK(BM_PendingStateWrite)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The write a batch start makes now: its key.
void BM_BatchKeyWrite(benchmark::State& state) {
  const std::string key =
      TovanGM::StoredBatch{TovanGM::NewBatchId(), TovGmPlayerProgress::kMaxRecordsPerPost, 1}.Text();
  TimeWriteAfterBacklog(state, [&key](engine::PrefsStore& store) { store.SetString("gmPlayerProgressBatch", key); });
}
BENCHMARK(BM_BatchKeyWrite)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& results) {
    const std::string name = "BM_ProgressBacklogSend/iterations:30/manual_time";
    const std::string write = "BM_PendingStateWrite/iterations:30/manual_time";
    const std::string key = "BM_BatchKeyWrite/iterations:30/manual_time";
    if (!results.Has(name)) return;
    bench::Figure("progress_backlog_send_ms", results.Nanos(name) / 1e6, "ms");
    if (results.Has(write)) {
      bench::Figure("progress_pending_write_ms", results.Nanos(write) / 1e6, "ms");
      bench::Figure("progress_backlog_send_vs_pending_write", results.Nanos(name) / results.Nanos(write), "x");
    }
    if (results.Has(key)) {
      bench::Figure("progress_batch_key_write_ms", results.Nanos(key) / 1e6, "ms");
      bench::Figure("progress_backlog_send_vs_batch_key_write", results.Nanos(name) / results.Nanos(key), "x");
    }
  });
}
