// How many progress reports per second the tracker stores, with 8 clients on keep-alive
// connections over loopback, each waiting for its answer before sending the next (as a game does).
// Every answer 0 is a committed row: the run checks the table holds exactly the reports sent.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/tracker/tracker_server.h"
#include "benchmarks/figures.h"
#include "benchmarks/temp_dir.h"
#include "platform/net/form.h"

namespace {

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 1500;
constexpr const char* kSecret = "bench-secret-0123456789abcdef";
constexpr std::int64_t kGameId = 99;

// What the client sends after a level: the finished steps not yet taken by the server.
constexpr const char* kProgress =
    R"([{"stepName":"L012","stepCount":1,"stepDuration":73,"status":1},)"
    R"({"stepName":"L011","stepCount":2,"stepDuration":141,"status":0}])";

std::atomic<long long> gRequests{0};
std::atomic<double> gSeconds{0};

engine::Form Common() {
  engine::Form form;
  form.Add("clientApiVersion", "1.2").Add("secretKey", kSecret).Add("gameId", std::to_string(kGameId));
  return form;
}

void BM_ProgressReports(benchmark::State& state) {
  bench::TempDir dir("tracker-bench");
  if (!dir.Ok()) return state.SkipWithError("no temporary folder");
  tracker::TrackerOptions options;
  options.databasePath = dir.File("tracker.db");
  options.gameId = kGameId;
  options.secretKey = kSecret;
  options.log = [](const std::string&) {};  // the lines are still made, only not printed
  tracker::TrackerServer server(options);
  std::string error;
  if (!server.Start(error)) return state.SkipWithError(error.c_str());

  // One player per client, made before the clock runs.
  std::vector<std::unique_ptr<httplib::Client>> clients;
  std::vector<std::string> bodies;
  for (int c = 0; c < kClients; ++c) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);  // as curl does
    engine::Form init = Common();
    init.Add("platform", "2").Add("environment", "3").Add("deviceId", "bench-device-" + std::to_string(c));
    init.Add("userAge", "4").Add("lang", "English").Add("deviceModel", "PC").Add("deviceOs", "Linux");
    init.Add("clientVersion", "1.5");
    const auto answer = client->Post("/tracker/initialize", init.UrlEncoded(), "application/x-www-form-urlencoded");
    if (!answer || answer->status != 200) return state.SkipWithError("initialize failed");
    const auto player = nlohmann::json::parse(answer->body)["playerId"].get<std::int64_t>();
    engine::Form progress = Common();
    progress.Add("playerId", std::to_string(player)).Add("progress", kProgress);
    bodies.push_back(progress.UrlEncoded());
    clients.push_back(std::move(client));
  }

  long long sent = 0;
  std::atomic<long long> failed{0};
  const std::uint64_t transactionsBefore = server.writer().transactions();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < kRequestsPerClient; ++i) {
          const auto answer =
              clients[c]->Post("/tracker/updatePlayerProgress", bodies[c], "application/x-www-form-urlencoded");
          if (!answer || answer->status != 200 || answer->body != R"({"ServerReturnCode":0})") ++failed;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    sent += kClients * kRequestsPerClient;
    gRequests += kClients * kRequestsPerClient;
    gSeconds = gSeconds + seconds;
  }
  const auto stored = server.store().CountByEndpoint()["updatePlayerProgress"];
  const double transactions = static_cast<double>(server.writer().transactions() - transactionsBefore);
  clients.clear();
  server.Stop();
  if (failed != 0) return state.SkipWithError("some answers were not 200 with code 0");
  if (stored != sent) return state.SkipWithError("stored reports differ from the accepted ones");
  state.counters["rps"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
  state.counters["writes_per_commit"] = transactions > 0 ? static_cast<double>(sent) / transactions : 0;
}
BENCHMARK(BM_ProgressReports)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results&) {
    if (gSeconds > 0) bench::Figure("tracker_progress_rps", static_cast<double>(gRequests) / gSeconds, "req/s");
  });
}
