// Session reporting with a big entry: 1,000 different impressions collected (untimed), then the
// frames in which the reporter turns them into a session entry at its 30 s interval (the entry
// built, stored, the "sessionData" field written, the form URL-encoded as the HTTP client does on
// the main thread and handed to the transport), takes the server's 200 (the entry removed, its
// key stored, the acknowledgement sent) and takes the acknowledgement's 200. The figure is the
// longest of those frames. The timed frames are paced at 60 a second, as a game's are: what the
// store's writer thread does between them is not main-thread time, what a frame waits for it is.
// The transport does no network: it answers every post at the next poll.
// Target: 500 µs.
//
// Peer: writing the 1,000 impressions' container as JSON once, the least any report of them costs.
// The process uses the game's heap settings (platform/core/frame_heap.h).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/client_surroundings.h"
#include "benchmarks/figures.h"
#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "gm/impression_data.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_reporting.h"
#include "gm/tov_gm_session_reporting.h"
#include "platform/core/clock.h"
#include "platform/core/frame_heap.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/device/test_backend.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"

namespace {

using TovanGM::TovGm;
using TovanGM::TovGmSessionReporting;

constexpr int kImpressions = 1000;
constexpr const char* kInitializeAnswer =
    R"({"ServerReturnCode":0,"playerId":42,"gameSettings":"{\"trackProgress\":false}","settings":"{}"})";

// Answers every post at the next poll: the handshake with its answer, the rest with success.
// Encodes each body at the post, as the HTTP client does.
class AnsweringTransport final : public engine::HttpTransport {
 public:
  engine::HttpCallPtr Post(std::string_view url, const engine::Form& form,
                           const engine::HttpPostOptions& /*options*/) override {
    auto call = std::make_shared<engine::HttpCall>();
    body_ = form.UrlEncoded();
    const bool handshake = url.ends_with("/initialize");
    if (url.ends_with("/updateSessionData")) ++sessionPosts;
    if (url.ends_with("/updateSessionDataSuccess")) ++acknowledgements;
    pending_.push_back({call, handshake});
    return call;
  }
  void Poll() override {
    std::vector<Pending> due;
    due.swap(pending_);
    for (auto& p : due)
      p.call->Complete(engine::HttpResult{200, {}, p.handshake ? kInitializeAnswer : R"({"ServerReturnCode":0})"});
  }
  int sessionPosts = 0;
  int acknowledgements = 0;

 private:
  struct Pending {
    engine::HttpCallPtr call;
    bool handshake;
  };
  std::vector<Pending> pending_;
  std::string body_;
};

TovanGM::ImpressionData Impression(int i) {
  TovanGM::ImpressionData d;
  char network[32];
  std::snprintf(network, sizeof network, "Network%04d", i);
  d.AdNetwork = network;
  d.AdGroupType = "Group";
  d.AdUnitFormat = i % 2 == 0 ? "Rewarded Video" : "Fullscreen";
  d.WatchCount = 1;
  d.AdRevenue = 0.0125f;
  d.MopubSdkVersion = "5.18.0";
  return d;
}

void BM_SessionEntryFrames(benchmark::State& state) {
  bench::ClientSurroundings<AnsweringTransport> client("session-bench");
  if (!client.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  AnsweringTransport& transport = client.transport();
  engine::World* world = &client.world();
  const auto frame = [&](double seconds) { client.Frame(seconds); };
  double longest = 0;
  for (auto _ : state) {
    TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    TovGm::Initialized.Clear();
    TovGm::StatusChanged.Clear();
    engine::PlayerPrefs::DeleteAll();
    TovanGM::TovGmControllerBase::ResetForTesting();
    // The boot component, as the boot scene makes it: it starts the client and its pause,
    // focus and session timing.
    engine::GameObject* boot = nullptr;
    {
      engine::AwakeBatch batch(*world);
      boot = &world->CreateGameObject("TovGmController");
      auto& controller = boot->AddComponent<TovanGames::TovGmController>();
      controller._gameId = 7;
      controller._secretKey = "bench-key";
    }
    for (int i = 0; i < 60 && !TovGm::IsInitialized(); ++i) frame(1.0 / 60);
    if (TovGm::Reporting() == nullptr || !TovGm::IsInitialized()) {
      state.SkipWithError("the client did not start");
      break;
    }
    for (int i = 0; i < 10; ++i) frame(1.0 / 60);  // the start's own report of nothing pending
    for (int i = 0; i < kImpressions; ++i) TovGm::Reporting()->SaveAdWatched(Impression(i));
    const int postsBefore = transport.sessionPosts, acksBefore = transport.acknowledgements;
    // Up to just before the 30 s interval (scaled time), in untimed quarter seconds (a frame's
    // game time is capped at a third of a second).
    for (int i = 0; i < 116; ++i) frame(0.25);
    double worst = 0;
    // A frame's main-thread time, then the rest of its 1/60 s, in which a game draws and waits
    // for the display, and the store's writer thread commits.
    const auto timedFrame = [&] {
      const auto start = std::chrono::steady_clock::now();
      frame(1.0 / 60);
      const auto end = std::chrono::steady_clock::now();
      worst = std::max(worst, std::chrono::duration<double>(end - start).count());
      std::this_thread::sleep_until(start + std::chrono::microseconds(16'667));
    };
    for (int i = 0; i < 240 && transport.acknowledgements == acksBefore; ++i) timedFrame();
    // The acknowledgement's answer comes in the next frame.
    timedFrame();
    if (transport.sessionPosts != postsBefore + 1 || transport.acknowledgements != acksBefore + 1 ||
        TovGmSessionReporting::SentSessionDataText() != "{}" ||
        !TovGmSessionReporting::UpdatedSessionDataKeyString().empty()) {
      state.SkipWithError("the entry was not sent, taken and acknowledged once");
      break;
    }
    longest = std::max(longest, worst);
    state.SetIterationTime(worst);
    world->DestroyImmediate(boot);
  }
  state.counters["longest_us"] = longest * 1e6;
}
BENCHMARK(BM_SessionEntryFrames)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_ImpressionContainerJson(benchmark::State& state) {
  TovanGM::ImpressionDataContainer container;
  for (int i = 0; i < kImpressions; ++i) container.impressionDataList.push_back(Impression(i));
  for (auto _ : state) {
    std::string text = TovanGM::ToJson(container);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ImpressionContainerJson)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::UseFrameHeapSettings();  // as the game's process does
  return bench::Main(argc, argv, [](const bench::Results& results) {
    const std::string frames = "BM_SessionEntryFrames/iterations:20/manual_time";
    const std::string json = "BM_ImpressionContainerJson";
    if (!results.Has(frames)) return;
    // Each round's longest frame, averaged over the rounds; and the longest of all rounds.
    const double longest = results.Nanos(frames) / 1000.0;
    bench::Figure("session_report_frame_us", longest, "us");
    bench::Figure("session_report_frame_max_us", results.Counter(frames, "longest_us"), "us");
    bench::Figure("session_report_frame_vs_target", longest / 500.0, "x");
    if (results.Has(json))
      bench::Figure("session_report_frame_vs_container_json", longest / (results.Nanos(json) / 1000.0), "x");
  });
}
