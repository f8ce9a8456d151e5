#pragma once
// What the tracker benchmarks share: a tracker in this process with a fresh database, and eight
// clients on keep-alive connections that each wait for an answer before sending the next report,
// as a game does.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/tracker/tracker_server.h"
#include "benchmarks/temp_dir.h"
#include "platform/net/form.h"

namespace bench {

inline constexpr int kTrackerClients = 8;
inline constexpr const char* kTrackerSecret = "bench-secret-0123456789abcdef";
inline constexpr std::int64_t kTrackerGameId = 99;
inline constexpr const char* kStoredAnswer = R"({"ServerReturnCode":0})";

// What the client sends after a level: the finished steps not yet taken by the server.
inline constexpr const char* kTrackerProgress =
    R"([{"stepName":"L012","stepCount":1,"stepDuration":73,"status":1},)"
    R"({"stepName":"L011","stepCount":2,"stepDuration":141,"status":0}])";

inline tracker::TrackerOptions BenchTrackerOptions(const TempDir& dir) {
  tracker::TrackerOptions options;
  options.databasePath = dir.File("tracker.db");
  options.gameId = kTrackerGameId;
  options.secretKey = kTrackerSecret;
  options.log = [](const std::string&) {};  // the lines are still made, only not printed
  return options;
}

inline engine::Form BenchCommon() {
  engine::Form form;
  form.Add("clientApiVersion", "1.2").Add("secretKey", kTrackerSecret).Add("gameId", std::to_string(kTrackerGameId));
  return form;
}

// Eight keep-alive clients of a server on `port`, and the progress report each one sends.
struct TrackerClients {
  std::vector<std::unique_ptr<httplib::Client>> clients;
  std::vector<std::string> bodies;
  int runs = 0;  // batch ids differ from one Run to the next

  // With `tracker`, each client first becomes a player of its own (before any clock runs); without,
  // the reports name a player no server knows, which a server that stores nothing never asks.
  bool Connect(int port, bool tracker) {
    for (int c = 0; c < kTrackerClients; ++c) {
      auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
      client->set_keep_alive(true);
      client->set_tcp_nodelay(true);  // as curl does
      client->set_read_timeout(30, 0);
      std::int64_t player = 1000 + c;
      if (tracker) {
        engine::Form init = BenchCommon();
        init.Add("platform", "2").Add("environment", "3").Add("deviceId", "bench-device-" + std::to_string(c));
        init.Add("userAge", "4").Add("lang", "English").Add("deviceModel", "PC").Add("deviceOs", "Linux");
        init.Add("clientVersion", "1.5");
        const auto answer = client->Post("/tracker/initialize", init.UrlEncoded(), "application/x-www-form-urlencoded");
        if (!answer || answer->status != 200) return false;
        player = nlohmann::json::parse(answer->body)["playerId"].get<std::int64_t>();
      }
      engine::Form progress = BenchCommon();
      progress.Add("playerId", std::to_string(player)).Add("progress", kTrackerProgress);
      bodies.push_back(progress.UrlEncoded());
      clients.push_back(std::move(client));
    }
    return true;
  }

  // Every client posts `each` reports, one after another, each with a new batch id; returns the
  // seconds taken. An answer that
  // is not 200 with `kStoredAnswer` counts in `failed`; with `latenciesMs`, each request's time.
  double Run(int each, std::atomic<long long>& failed, std::vector<double>* latenciesMs = nullptr) {
    std::vector<std::vector<double>> perClient(clients.size());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < clients.size(); ++c) {
      threads.emplace_back([&, c] {
        if (latenciesMs != nullptr) perClient[c].reserve(static_cast<std::size_t>(each));
        // Every report carries a batch id of its own, as the game's do, so each one is checked
        // against and added to the ids the player already has.
        const std::string batchPrefix = bodies[c] + "&batchId=run" + std::to_string(runs) + "-client" + std::to_string(c) + "-";
        std::string body;
        for (int i = 0; i < each; ++i) {
          body.assign(batchPrefix).append(std::to_string(i));
          const auto sent = std::chrono::steady_clock::now();
          const auto answer =
              clients[c]->Post("/tracker/updatePlayerProgress", body, "application/x-www-form-urlencoded");
          if (latenciesMs != nullptr)
            perClient[c].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
          if (!answer || answer->status != 200 || answer->body != kStoredAnswer) ++failed;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    ++runs;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (latenciesMs != nullptr)
      for (const auto& some : perClient) latenciesMs->insert(latenciesMs->end(), some.begin(), some.end());
    return seconds;
  }
};

// A tracker in this process on a fresh database, and eight clients that are players of it; `error`
// is empty when both are ready. The clients go before the server, the server before its folder.
struct BenchTracker {
  explicit BenchTracker(const char* folder) : dir(folder) {
    if (!dir.Ok()) {
      error = "no temporary folder";
      return;
    }
    server = std::make_unique<tracker::TrackerServer>(BenchTrackerOptions(dir));
    if (server->Start(error) && !clients.Connect(server->port(), true)) error = "initialize failed";
  }

  TempDir dir;
  std::unique_ptr<tracker::TrackerServer> server;
  TrackerClients clients;
  std::string error;
};

}  // namespace bench
