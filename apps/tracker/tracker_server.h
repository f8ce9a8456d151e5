#pragma once
// TrackerServer: the reference tracking server, in-process. Start binds and serves on threads of
// its own; Stop (or the destructor) ends them. tracker's main and the tests both use it.
//
// Tracking endpoints: POST /tracker/<name> with an x-www-form-urlencoded body, answered with a
// JSON object whose "ServerReturnCode" is 0 on success. Errors are JSON objects too:
//   400 code 1  not a form, a field missing or malformed, an unknown endpoint, a body too large
//   400 code 3  a report naming a player this server never made
//   401 code 2  "secretKey" missing or wrong (checked first, in constant time)
//   403 code 2  "gameId" missing or not this server's game
//   500 code -1 the database failed; the client should try again later
//
// Control endpoints, only with enableControl and only for loopback peers (else 404, or 403 for a
// peer from elsewhere). Faults act on the tracking endpoints, before anything is checked or stored:
//   POST /control/fault   {"endpoint": NAME or "*", "kind": KIND, "delayMs": N, "status": N, "count": N}
//     KIND  delay    answer normally after delayMs (a delayed answer holds no lock, only its thread)
//           status   answer HTTP `status` (200..599, default 500) with {"ServerReturnCode": -1, "error"}
//           garbage  answer 200 with a body that is not JSON
//           code     answer 200 with {"ServerReturnCode": -1}
//           drop     close the connection without answering
//     delayMs (default 0) is waited before every kind; count N > 0 lasts N requests, 0 or absent
//     lasts until cleared. A fault for the endpoint itself wins over one for "*". Answers the plan.
//   POST /control/clear   empty body: every fault; {"endpoint": NAME}: that one. Answers the plan.
//   GET  /control/faults  {"faults": [...]}
//   GET  /control/reports?endpoint=NAME&limit=N   {"reports": [{"id", "endpoint", "playerId",
//                         "receivedMs", "fields"}]}, the latest, oldest first
//   GET  /control/counts  {"players": N, "reports": {endpoint: count}}

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "apps/tracker/fault_plan.h"
#include "apps/tracker/report_store.h"
#include "apps/tracker/report_writer.h"
#include "apps/tracker/tracker_options.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tracker {

class TrackerServer {
 public:
  explicit TrackerServer(TrackerOptions options);
  ~TrackerServer();  // Stop()
  TrackerServer(const TrackerServer&) = delete;
  TrackerServer& operator=(const TrackerServer&) = delete;

  // Opens the database, binds and starts serving; false and a reason otherwise.
  bool Start(std::string& error);
  // Ends delayed answers early, waits for open requests, closes the database's writer.
  void Stop();

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] bool tls() const { return !options_.tlsCertPath.empty(); }
  // "http://127.0.0.1:PORT/tracker" (brackets around an IPv6 address).
  [[nodiscard]] std::string baseUrl() const;
  [[nodiscard]] const TrackerOptions& options() const { return options_; }
  [[nodiscard]] ReportStore& store() { return *store_; }
  [[nodiscard]] FaultPlan& faults() { return faults_; }
  [[nodiscard]] const ReportWriter& writer() const { return *writer_; }

 private:
  struct Answer;
  void HandleTracker(const httplib::Request& request, httplib::Response& response, const std::string& name);
  Answer Process(const httplib::Request& request, const std::string& name);
  void HandleControl(const httplib::Request& request, httplib::Response& response);
  bool WaitOrStop(int milliseconds);  // true when the server began stopping meanwhile
  void Log(const std::string& line) const;

  TrackerOptions options_;
  std::unique_ptr<ReportStore> store_;
  std::unique_ptr<ReportWriter> writer_;
  FaultPlan faults_;
  std::unique_ptr<httplib::Server> http_;
  std::thread listener_;
  int port_ = 0;

  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  mutable std::mutex logMutex_;  // for the default sink
};

}  // namespace tracker
