#pragma once
// TrackerServer: the reference tracking server, in-process. Start binds and serves on a few threads
// of its own (an HttpServer: event-driven, so slow or idle clients hold no thread); Stop (or the
// destructor) ends them. tracker's main and the tests both use it.
//
// Tracking endpoints: POST /tracker/<name> with an x-www-form-urlencoded body, answered with a
// JSON object whose "ServerReturnCode" is 0 on success. "updatePlayerProgress" answers
// {"ServerReturnCode": 0} plus "rejected": [{"index": i, "error": "..."}] when records of its
// "progress" were refused (the others are stored; with none valid nothing is) and "duplicate": true
// when its "batchId" is one this player's reports already hold (nothing is stored again).
// "updateSessionData" stores each entry once per player by its key "k": entries whose key is held
// already are left out and named in "duplicateKeys"; a post of nothing new stores nothing.
// "payment" answers status 200 with code 4 (kPaymentRefusedCode), storing nothing, when the
// receipt contains refusedReceiptText.
// Errors are JSON objects too:
//   400 code 1  not a form, a field missing or malformed, an unknown endpoint
//   400 code 3  a report naming a player this server never made
//   401 code 2  "secretKey" missing or wrong (checked first, in constant time)
//   403 code 2  "gameId" missing or not this server's game
//   413 code -1 a body over maxBodyBytes, not read (431 for a header too large, 400 for a request
//               that is not HTTP, both code -1): nothing is said of a body that was not read
//   500 code -1 the database failed; the client should try again later
// A connection whose request does not arrive whole within requestDeadlineMs is closed, as is one
// over maxConnectionsPerPeer or, with maxConnections open and none idle, any new one.
//
// Control endpoints, only with enableControl and only for loopback peers (else 404, or 403 for a
// peer from elsewhere). Faults act on the tracking endpoints; every wait is a timer, none holds a
// thread:
//   POST /control/fault   {"endpoint": NAME or "*", "kind": KIND, "delayMs": N, "status": N, "count": N}
//     KIND  delay    answer normally after delayMs
//           late     check and store as usual at once, send the answer only after delayMs
//           status   answer HTTP `status` (200..599, default 500) with {"ServerReturnCode": -1, "error"}
//           nocode   answer HTTP `status` (default 503) with {"error": "injected fault"}, no code
//           garbage  answer 200 with a body that is not JSON
//           code     answer 200 with {"ServerReturnCode": -1}
//           drop     close the connection without answering
//     delayMs (default 0) is waited before every kind acts (for late: before the answer); the
//     faulted requests of kinds other than delay and late are neither checked nor stored. count
//     N > 0 lasts N requests, 0 or absent lasts until cleared. A fault for the endpoint itself wins
//     over one for "*". Answers the plan.
//   POST /control/clear   empty body: every fault; {"endpoint": NAME}: that one. Answers the plan.
//   GET  /control/faults  {"faults": [...]}
//   GET  /control/reports?endpoint=NAME&limit=N   {"reports": [{"id", "endpoint", "playerId",
//                         "receivedMs", "fields"}]}, the latest, oldest first
//   GET  /control/counts  {"players": N, "reports": {endpoint: count}}
// Stop closes idle connections at once, sends delayed answers early and waits for answers in
// flight.

#include <openssl/sha.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "apps/tracker/fault_plan.h"
#include "apps/tracker/http_server.h"
#include "apps/tracker/report_store.h"
#include "apps/tracker/report_writer.h"
#include "apps/tracker/tracker_options.h"

namespace tracker {

struct EndpointInfo;

class TrackerServer {
 public:
  explicit TrackerServer(TrackerOptions options);
  ~TrackerServer();  // Stop()
  TrackerServer(const TrackerServer&) = delete;
  TrackerServer& operator=(const TrackerServer&) = delete;

  // Opens the database, binds and starts serving; false and a reason otherwise.
  bool Start(std::string& error);
  // See above; then lets the last commit end.
  void Stop();

  [[nodiscard]] int port() const { return http_ != nullptr ? http_->port() : 0; }
  [[nodiscard]] bool tls() const { return !options_.tlsCertPath.empty(); }
  // "http://127.0.0.1:PORT/tracker" (brackets around an IPv6 address).
  [[nodiscard]] std::string baseUrl() const;
  [[nodiscard]] const TrackerOptions& options() const { return options_; }
  [[nodiscard]] ReportStore& store() { return *store_; }
  [[nodiscard]] FaultPlan& faults() { return faults_; }
  [[nodiscard]] const ReportWriter& writer() const { return *writer_; }
  [[nodiscard]] HttpServerStats connections() const { return http_ != nullptr ? http_->stats() : HttpServerStats{}; }

 private:
  struct Exchange;
  struct Answer {
    int status = 200;
    std::string body;
  };
  using ExchangePtr = std::shared_ptr<Exchange>;
  using AnswerDone = std::function<void(Answer)>;

  void Handle(HttpRequest request, HttpReply reply);
  void HandleTracker(const ExchangePtr& exchange, const std::string& name);
  // Checks and stores one report; `done` gets the answer, maybe on another request's thread. An
  // unknown endpoint (null) is refused only after the credentials are checked.
  void Process(const ExchangePtr& exchange, const EndpointInfo* endpoint, AnswerDone done);
  // The answer of a report once its write is in (on the committing thread).
  struct PendingWrite;
  void Written(const ExchangePtr& exchange, const PendingWrite& pending, const AnswerDone& done);
  void HandleControl(const ExchangePtr& exchange, const std::string& what);
  void After(int milliseconds, std::function<void()> task);
  // Writes the request's log line and sends the answer.
  void Finish(const ExchangePtr& exchange, HttpResponse response);
  void Log(const std::string& line) const;

  TrackerOptions options_;
  std::array<unsigned char, SHA256_DIGEST_LENGTH> secretDigest_{};  // made once: only the given one is hashed per request
  std::unique_ptr<ReportStore> store_;
  std::unique_ptr<ReportWriter> writer_;
  FaultPlan faults_;
  std::unique_ptr<HttpServer> http_;
  mutable std::mutex logMutex_;  // for the default sink
};

}  // namespace tracker
