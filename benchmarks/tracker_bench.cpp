// How many progress reports per second the tracker stores, with 8 clients on keep-alive
// connections over loopback, each waiting for its answer before sending the next (as a game does),
// against the ceiling of its HTTP stack: the same server, same threads and same clients, answering
// a constant JSON and storing nothing. Every answer 0 is a committed row: the run checks the table
// holds exactly the reports sent.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "apps/tracker/http_server.h"
#include "benchmarks/figures.h"
#include "benchmarks/tracker_bench_support.h"

namespace {

constexpr int kRequestsPerClient = 3000;

struct Rate {
  long long requests = 0;
  double seconds = 0;
  [[nodiscard]] double PerSecond() const { return seconds > 0 ? static_cast<double>(requests) / seconds : 0; }
};
Rate gTracker;
Rate gCeiling;

void BM_ProgressReports(benchmark::State& state) {
  bench::BenchTracker run("tracker-bench");
  if (!run.error.empty()) return state.SkipWithError(run.error.c_str());
  tracker::TrackerServer& server = *run.server;
  bench::TrackerClients& clients = run.clients;

  long long sent = 0;
  std::atomic<long long> failed{0};
  const std::uint64_t transactionsBefore = server.writer().transactions();
  Rate rate;
  for (auto _ : state) {
    const double seconds = clients.Run(kRequestsPerClient, failed);
    state.SetIterationTime(seconds);
    sent += bench::kTrackerClients * kRequestsPerClient;
    rate.requests += bench::kTrackerClients * kRequestsPerClient;
    rate.seconds += seconds;
  }
  const auto stored = server.store().CountByEndpoint()["updatePlayerProgress"];
  const double transactions = static_cast<double>(server.writer().transactions() - transactionsBefore);
  clients.clients.clear();
  server.Stop();
  if (failed != 0) return state.SkipWithError("some answers were not 200 with code 0");
  if (stored != sent) return state.SkipWithError("stored reports differ from the accepted ones");
  gTracker = rate;
  state.counters["rps"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
  state.counters["writes_per_commit"] = transactions > 0 ? static_cast<double>(sent) / transactions : 0;
}
BENCHMARK(BM_ProgressReports)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer of the figure above: what the same HTTP server does when the work is nothing.
void BM_ConstantAnswerCeiling(benchmark::State& state) {
  tracker::HttpServerOptions options;
  options.threads = tracker::TrackerOptions{}.maxThreads;
  options.log = [](const std::string&) {};
  const std::string answer = bench::kStoredAnswer;
  tracker::HttpServer server(options, [&answer](tracker::HttpRequest, tracker::HttpReply reply) {
    reply.Send(tracker::HttpResponse{.body = answer});
  });
  std::string error;
  if (!server.Start(error)) return state.SkipWithError(error.c_str());
  bench::TrackerClients clients;
  clients.Connect(server.port(), false);

  std::atomic<long long> failed{0};
  Rate rate;
  for (auto _ : state) {
    const double seconds = clients.Run(kRequestsPerClient, failed);
    state.SetIterationTime(seconds);
    rate.requests += bench::kTrackerClients * kRequestsPerClient;
    rate.seconds += seconds;
  }
  clients.clients.clear();
  server.Stop();
  if (failed != 0) return state.SkipWithError("some answers were not the constant one");
  gCeiling = rate;
  state.counters["rps"] = benchmark::Counter(static_cast<double>(rate.requests), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConstantAnswerCeiling)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results&) {
    if (gTracker.seconds > 0) bench::Figure("tracker_progress_rps", gTracker.PerSecond(), "req/s");
    if (gCeiling.seconds > 0) bench::Figure("tracker_ceiling_rps", gCeiling.PerSecond(), "req/s");
    if (gTracker.seconds > 0 && gCeiling.seconds > 0)
      bench::Figure("tracker_vs_ceiling", gTracker.PerSecond() / gCeiling.PerSecond(), "x");
  });
}
