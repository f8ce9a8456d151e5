// Does the HTTP client ever hold up a frame? A 60 fps loop in real time calls Http::Poll once a
// frame while 100 posts wait on a tracker that answers each of them 5 s late. The figure is the
// longest time one frame spent inside the client (Post and Poll together).
//
// The tracker is the real program in a process of its own, as for a game, told to delay through
// its control endpoint, so nothing the server does (its threads, its commits) runs in the process
// whose frames are measured.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/figures.h"
#include "benchmarks/temp_dir.h"
#include "platform/net/http.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPosts = 100;
constexpr int kDelayMs = 5000;
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr const char* kSecret = "stall-secret-0123456789";

double gWorstFrameMs = -1;

extern "C" char** environ;

// The tracker program on a free loopback port with control on; stopped with SIGTERM.
class TrackerProgram {
 public:
  explicit TrackerProgram(const bench::TempDir& dir) {
    std::ofstream(dir.File("secret")) << kSecret << "\n";
    std::vector<std::string> args = {RUNNER_TRACKER_BINARY, "--game-id",      "5", "--secret-file",
                                     dir.File("secret"),    "--db",           dir.File("tracker.db"),
                                     "--port",              "0",              "--enable-control"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string log = dir.File("stderr.txt");
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    pollfd readable{out[0], POLLIN, 0};
    while (pid_ > 0 && line.size() < 256 && ::poll(&readable, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
      line.push_back(c);
    ::close(out[0]);
    const std::string prefix = "tracker listening on ";
    if (line.rfind(prefix, 0) == 0) baseUrl_ = line.substr(prefix.size());
  }
  ~TrackerProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }
  [[nodiscard]] int port() const { return std::atoi(baseUrl_.c_str() + baseUrl_.rfind(':') + 1); }

 private:
  pid_t pid_ = -1;
  std::string baseUrl_;
};

void BM_FrameLoopWithDelayedPosts(benchmark::State& state) {
  bench::TempDir dir("http-stall-bench");
  if (!dir.Ok()) return state.SkipWithError("no temporary folder");
  TrackerProgram tracker(dir);
  if (tracker.baseUrl().empty()) return state.SkipWithError("the tracker did not start");
  {
    httplib::Client control("127.0.0.1", tracker.port());
    const std::string fault = R"({"endpoint":"*","kind":"delay","delayMs":)" + std::to_string(kDelayMs) + "}";
    const auto set = control.Post("/control/fault", fault, "application/json");
    if (!set || set->status != 200) return state.SkipWithError("the tracker refused the delay");
  }

  engine::Form form;
  form.Add("clientApiVersion", "1.2").Add("secretKey", kSecret).Add("gameId", "5");
  form.Add("deviceModel", "PC").Add("deviceOs", "Linux").Add("qualitySetting", "9");
  form.Add("initialFps", "58").Add("finalFps", "60");
  const std::string url = tracker.baseUrl() + "/performance";

  double worstMs = 0;
  double totalMs = 0;
  long frames = 0;
  int ok = 0;
  for (auto _ : state) {
    std::vector<engine::HttpCallPtr> calls;
    auto frameStart = Clock::now();
    // Until every answer is in: the client opens only a few connections a frame, so the last
    // posts go out a second or so after the first.
    const auto end = frameStart + std::chrono::milliseconds(kDelayMs + 5000);
    const auto allDone = [&] {
      return calls.size() == kPosts && std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c->done(); });
    };
    while (frameStart < end && !allDone()) {
      const auto inside = Clock::now();
      // A game starts its requests as things happen: here ten a frame until all 100 are out.
      for (int i = 0; i < 10 && calls.size() < kPosts; ++i) calls.push_back(engine::Http::Post(url, form, {.timeoutSeconds = 30}));
      engine::Http::Poll();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - inside).count();
      worstMs = std::max(worstMs, ms);
      totalMs += ms;
      ++frames;
      frameStart += kFrame;
      std::this_thread::sleep_until(frameStart);  // the rest of the frame: game code and rendering
    }
    ok = static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [](const auto& c) { return c->done() && c->result().status == 200; }));

  }
  engine::Http::SetTransport(nullptr);
  if (ok != kPosts) return state.SkipWithError(("only " + std::to_string(ok) + " of 100 posts were answered").c_str());
  gWorstFrameMs = worstMs;
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["mean_frame_us"] = frames > 0 ? totalMs * 1000 / static_cast<double>(frames) : 0;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_FrameLoopWithDelayedPosts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results&) {
    if (gWorstFrameMs >= 0) bench::Figure("http_frame_stall_ms", gWorstFrameMs, "ms");
  });
}
