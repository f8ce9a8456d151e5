// While 1,000 connections trickle their requests a byte at a time and never finish one, how long do
// normal progress reports take? Eight clients as in tracker_bench post reports and time each; the
// figure is the 99th percentile of those times. The slow connections come from five loopback
// addresses (127.0.0.2 to .6) so that each address stays under the per-peer cap; those the server
// closes at their deadline are opened again, as a patient attacker would.

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/figures.h"
#include "benchmarks/tracker_bench_support.h"

namespace {

constexpr int kSlow = 1000;
constexpr int kSources = 5;
constexpr int kRequestsPerClient = 1500;
constexpr auto kTricklePause = std::chrono::milliseconds(100);  // between two bytes of one connection

double gP99Ms = -1;
double gSlowRps = -1;

class Trickler {
 public:
  explicit Trickler(int port) : port_(port), fds_(kSlow, -1) {
    for (int i = 0; i < kSlow; ++i) Open(i);
    thread_ = std::thread([this] { Run(); });
  }
  ~Trickler() {
    stop_ = true;
    thread_.join();
    for (const int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  Trickler(const Trickler&) = delete;
  Trickler& operator=(const Trickler&) = delete;

  [[nodiscard]] int opened() const { return opened_; }

 private:
  void Open(int i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, ("127.0.0." + std::to_string(2 + i % kSources)).c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fds_[i] < 0 || ::bind(fds_[i], reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fds_[i], reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
      return;
    ++opened_;
    // Half stop inside their headers, half inside a body they promised.
    const std::string head = i % 2 == 0 ? std::string("POST /tracker/updatePlayerProgress HTTP/1.1\r\nX-Slow: ")
                                        : std::string("POST /tracker/updatePlayerProgress HTTP/1.1\r\n"
                                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                                      "Content-Length: 100000\r\n\r\nclientApiVersion=");
    ::send(fds_[i], head.data(), head.size(), MSG_NOSIGNAL);
  }

  void Run() {
    while (!stop_) {
      const auto round = std::chrono::steady_clock::now();
      for (int i = 0; i < kSlow && !stop_; ++i) {
        char byte = 0;
        // An end or a reset: the server closed it at its deadline. Open it again.
        const ssize_t got = fds_[i] < 0 ? 0 : ::recv(fds_[i], &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) Open(i);
        if (fds_[i] >= 0) ::send(fds_[i], "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      std::this_thread::sleep_until(round + kTricklePause);
    }
  }

  const int port_;
  std::vector<int> fds_;
  std::atomic<int> opened_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_ProgressBesideSlowClients(benchmark::State& state) {
  if (tracker::RaiseOpenFileLimit() < 2 * kSlow + 200) return state.SkipWithError("too few open files allowed");
  bench::BenchTracker run("tracker-slow-bench");
  if (!run.error.empty()) return state.SkipWithError(run.error.c_str());
  tracker::TrackerServer& server = *run.server;
  bench::TrackerClients& clients = run.clients;

  Trickler slow(server.port());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.connections().open < static_cast<std::size_t>(kSlow + bench::kTrackerClients) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  if (server.connections().open < static_cast<std::size_t>(kSlow + bench::kTrackerClients))
    return state.SkipWithError("the slow connections were not all let in");

  std::atomic<long long> failed{0};
  std::vector<double> latencies;
  long long sent = 0;
  double seconds = 0;
  std::size_t slowOpenLeast = kSlow;
  for (auto _ : state) {
    const double took = clients.Run(kRequestsPerClient, failed, &latencies);
    state.SetIterationTime(took);
    seconds += took;
    sent += bench::kTrackerClients * kRequestsPerClient;
    slowOpenLeast = std::min(slowOpenLeast, server.connections().open - bench::kTrackerClients);
  }
  const auto stored = server.store().CountByEndpoint()["updatePlayerProgress"];
  const auto stats = server.connections();
  clients.clients.clear();
  server.Stop();
  if (failed != 0) return state.SkipWithError("some answers were not 200 with code 0");
  if (stored != sent) return state.SkipWithError("stored reports differ from the accepted ones");
  std::sort(latencies.begin(), latencies.end());
  gP99Ms = latencies[static_cast<std::size_t>(0.99 * static_cast<double>(latencies.size() - 1))];
  gSlowRps = static_cast<double>(sent) / seconds;
  state.counters["p50_ms"] = latencies[latencies.size() / 2];
  state.counters["p99_ms"] = gP99Ms;
  state.counters["max_ms"] = latencies.back();
  state.counters["rps"] = gSlowRps;
  state.counters["slow_open_least"] = static_cast<double>(slowOpenLeast);
  state.counters["slow_opened"] = slow.opened();
  state.counters["deadline_closed"] = static_cast<double>(stats.deadlineClosed);
}
BENCHMARK(BM_ProgressBesideSlowClients)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results&) {
    if (gP99Ms >= 0) bench::Figure("tracker_slow_clients_p99_ms", gP99Ms, "ms");
  });
}
