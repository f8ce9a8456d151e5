/*
 * Takes tracking reports over HTTP, checks them and commits them to a database. Each request
 * becomes a shared Exchange that Handle routes to the tracking endpoints, the control endpoints or
 * an error answer. A tracking request first meets the injected faults; then Process checks its
 * form and submits a write, and Written builds the answer from the write's outcome. These routes
 * all end in Finish, which logs one line and sends the reply. Delays and commits go on through
 * callbacks, so whatever they need lives in the Exchange or the PendingWrite and not on a stack.
 */
#include "apps/tracker/tracker_server.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "apps/tracker/endpoints.h"
#include "apps/tracker/form_fields.h"
#include "platform/core/json_depth.h"

namespace tracker {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kJson = "application/json";
// The answer of almost every stored report, made once.
const std::string kStored = R"({"ServerReturnCode":0})";

// Wall-clock time, since the value is stored with the report and sent to clients as serverTime.
// Durations use the steady Clock instead, which a clock adjustment cannot move.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The ordered type keeps insertion order, so ServerReturnCode comes before error in the text.
std::string ErrorBody(int code, const std::string& error) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["ServerReturnCode"] = code;
  body["error"] = error;
  return DumpJson(body);
}

// Leaves contentType at the default of HttpResponse; an answer that is not JSON has to set it
// afterwards, as the Garbage fault does.
HttpResponse JsonResponse(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// Returns string literals, so an Exchange can keep the bare pointer until its line is logged. The
// switch has no default, which lets a compiler warn when a new kind has no name here.
const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Delay: return "delay";
    case FaultKind::Status: return "status";
    case FaultKind::Garbage: return "garbage";
    case FaultKind::Code: return "code";
    case FaultKind::Drop: return "drop";
    case FaultKind::NoCode: return "nocode";
    case FaultKind::Late: return "late";
  }
  return "?";
}

// The answer of a fault that answers instead of the server.
HttpResponse FaultAnswer(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::Status: return JsonResponse(fault.status, ErrorBody(-1, "injected fault"));
    // Well-formed JSON without ServerReturnCode, so a client that looks only for the code finds
    // none.
    case FaultKind::NoCode: return JsonResponse(fault.status, R"({"error":"injected fault"})");
    case FaultKind::Garbage: {
      // Status 200 with a body that is not JSON: the status alone looks like success, and only
      // parsing the body shows otherwise.
      HttpResponse response = JsonResponse(200, "<html><body>Service temporarily unavailable</body></html>");
      response.contentType = "text/html";
      return response;
    }
    case FaultKind::Code: return JsonResponse(200, R"({"ServerReturnCode":-1})");
    // Meant for Drop. Delay and Late would land here too, but HandleTracker deals with both before
    // it asks for a fault's answer.
    default: return HttpResponse{.drop = true};
  }
}

// The path as the log shows it: printable ASCII only and not too long, whatever the client sent.
std::string LoggedPath(const std::string& path) {
  if (path.empty()) return "-";
  std::string out;
  // A space fails the first test, so neither a blank nor a line break from the client can split
  // the log line or imitate another field. Bytes from 0x80 up become '?' whether char is signed
  // (they are negative) or not (they are above 0x7e).
  for (const char c : path.substr(0, 120)) out.push_back(c > 0x20 && c < 0x7f ? c : '?');
  if (path.size() > 120) out += "...";
  return out;
}

// The secret's digest is compared, so the time taken says nothing about the secret, its length
// included.
std::array<unsigned char, SHA256_DIGEST_LENGTH> Digest(const std::string& text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  // The size is passed along, so a zero byte inside the text is hashed like any other and does not
  // end it.
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

// Compares the media type alone: "Application/X-WWW-Form-Urlencoded ; charset=UTF-8" is cut at the
// semicolon, loses its trailing blank, is lowercased and then matches. Without a semicolon, find
// gives npos and substr keeps the whole text. A missing or empty type does not match.
bool IsFormContentType(const HttpRequest& request) {
  std::string type(request.Header("Content-Type"));
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  // std::tolower is undefined for negative values other than EOF, hence the detour through
  // unsigned char.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/x-www-form-urlencoded";
}

// A progress answer names the refused records; the client keeps none of them either way.
std::string ProgressAnswer(const nlohmann::json& rejected, bool duplicate) {
  // A null JSON value counts as empty too, so a rejected list that was never filled takes this
  // short way.
  if (rejected.empty() && !duplicate) return kStored;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["ServerReturnCode"] = 0;
  if (!rejected.empty()) body["rejected"] = rejected;
  if (duplicate) body["duplicate"] = true;
  return DumpJson(body);
}

// A session data answer names the refused entries by place and those it did not store again by
// key; the client keeps none of either.
std::string SessionDataAnswer(const nlohmann::json& rejected, const std::vector<std::string>& keys,
                              const std::vector<std::size_t>& kept) {
  // Walks keys and kept side by side, so kept must hold ascending indexes into keys. With keys a,
  // b, c and kept 0, 2: a matches, b does not because kept[1] is 2, c matches, and duplicateKeys
  // is ["b"]. An index out of order would stop the walk from matching and list stored keys as
  // repeated.
  nlohmann::ordered_json repeated = nlohmann::ordered_json::array();
  std::size_t next = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (next < kept.size() && kept[next] == i) {
      ++next;
    } else {
      repeated.push_back(keys[i]);
    }
  }
  if (repeated.empty() && rejected.empty()) return kStored;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["ServerReturnCode"] = 0;
  if (!rejected.empty()) body["rejected"] = rejected;
  if (!repeated.empty()) body["duplicateKeys"] = std::move(repeated);
  return DumpJson(body);
}

}  // namespace

// One request on its way through the server, and what its log line will say.
struct TrackerServer::Exchange {
  Exchange(HttpRequest r, HttpReply p) : request(std::move(r)), reply(std::move(p)) {}
  HttpRequest request;
  HttpReply reply;
  std::string endpoint;
  // Empty until the request's fields have passed, or, for Initialize, until the write has assigned
  // a player; the log line leaves it out while empty.
  std::optional<std::int64_t> playerId;
  // Why the request was refused, for the log line. It must be set before the answer is passed on,
  // because Finish reads it.
  std::string reason;
  const char* fault = nullptr;
};

// What the answer needs once the write is in, kept with the write.
struct TrackerServer::PendingWrite {
  // Filled in by Process and read again by Written for the outcome, the assigned player and the
  // kept entries, so the writer must work on this very object.
  ReportWrite write;
  EndpointId id;
  nlohmann::json rejected;
  // Extra members for the answer, set for UpdatePlayerAppsFlyerAttributes only.
  nlohmann::ordered_json refs;
};

// Members are initialised in the order of their declaration, so options_ has to be declared before
// secretDigest_, which reads the key out of it.
TrackerServer::TrackerServer(TrackerOptions options)
    : options_(std::move(options)), secretDigest_(Digest(options_.secretKey)) {}

// The callbacks given to the HTTP server and the writer hold `this`, so both are stopped before
// any member is destroyed.
TrackerServer::~TrackerServer() { Stop(); }

// A log function from the options is called without the mutex and must cope with concurrent calls
// itself. The lock covers the stderr branch only.
void TrackerServer::Log(const std::string& line) const {
  if (options_.log) {
    options_.log(line);
    return;
  }
  std::lock_guard lock(logMutex_);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string TrackerServer::baseUrl() const {
  const bool v6 = options_.bindAddress.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + options_.bindAddress + "]" : options_.bindAddress;
  return std::string(tls() ? "https" : "http") + "://" + host + ":" + std::to_string(port()) + "/tracker";
}

// Builds everything a request can reach (store, writer) before the HTTP server starts, since
// Handle may run as soon as it does. On failure, error says why and the object can be started
// again.
bool TrackerServer::Start(std::string& error) {
  // Stop leaves http_ set, so a server that has run once cannot be started a second time.
  if (http_ != nullptr) {
    error = "already started";
    return false;
  }
  store_ = ReportStore::Open(options_.databasePath, error);
  if (store_ == nullptr) return false;

  HttpServerOptions http;
  http.bindAddress = options_.bindAddress;
  http.port = options_.port;
  http.tlsCertPath = options_.tlsCertPath;
  http.tlsKeyPath = options_.tlsKeyPath;
  http.threads = options_.maxThreads;
  http.maxBodyBytes = options_.maxBodyBytes;
  http.idleTimeoutMs = options_.idleTimeoutMs;
  http.requestDeadlineMs = options_.requestDeadlineMs;
  http.maxConnections = options_.maxConnections;
  http.maxConnectionsPerPeer = options_.maxConnectionsPerPeer;
  http.log = [this](const std::string& line) { Log("tracker: " + line); };
  http_ = std::make_unique<HttpServer>(std::move(http),
                                       [this](HttpRequest request, HttpReply reply) { Handle(std::move(request), std::move(reply)); });
  // The writer hands its tasks to the HTTP server through this function. It looks http_ up at each
  // call, so http_ must stay set for as long as the writer may post.
  writer_ = std::make_unique<ReportWriter>(*store_, [this](ReportWriter::Task task) { http_->Post(std::move(task)); });
  if (!http_->Start(error)) {
    // Back to null, or the check at the top would refuse another attempt.
    http_.reset();
    writer_.reset();
    return false;
  }
  Log(std::string("tracker: game ") + std::to_string(options_.gameId) + ", database " + options_.databasePath +
      (options_.enableControl ? ", control endpoints on" : "") + (tls() ? ", TLS" : ""));
  return true;
}

// The HTTP server goes first, so that requests stop coming in before the writer they submit to is
// stopped. The null checks cover a server that never started. The destructor calls this again
// after an explicit Stop, so both parts must accept a second call.
void TrackerServer::Stop() {
  if (http_ != nullptr) http_->Stop();
  if (writer_ != nullptr) writer_->Stop();
}

void TrackerServer::After(int milliseconds, std::function<void()> task) {
  // Zero or less runs the task right here, before After returns; callers must be ready for both
  // ways. A longer wait is left to the HTTP server's timer and no thread sleeps through it.
  if (milliseconds <= 0) return task();
  http_->Schedule(milliseconds, std::move(task));
}

void TrackerServer::Finish(const ExchangePtr& exchange, HttpResponse response) {
  // Method, path, endpoint, status, time, player: never the body, never a field value.
  const HttpRequest& request = exchange->request;
  // The method is text from the client just like the path, so it gets the same filter.
  std::string line = "tracker: " + (request.method.empty() ? std::string("-") : LoggedPath(request.method)) + " " +
                     LoggedPath(request.path);
  line += " endpoint=" + (exchange->endpoint.empty() ? std::string("-") : exchange->endpoint);
  line += " status=" + (response.drop ? std::string("dropped") : std::to_string(response.status));
  // Counted from request.started, so an injected delay and the wait for the commit are included.
  line += " ms=" + std::to_string(
                       std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request.started).count());
  if (exchange->playerId) line += " player=" + std::to_string(*exchange->playerId);
  if (exchange->fault != nullptr) line += std::string(" fault=") + exchange->fault;
  if (!exchange->reason.empty()) line += " error=\"" + exchange->reason + "\"";
  Log(line);
  // Sent after logging, so the line already exists by the time the client sees the answer.
  exchange->reply.Send(std::move(response));
}

void TrackerServer::Handle(HttpRequest request, HttpReply reply) {
  // Shared because timers and the writer's callback go on using the exchange after Handle has
  // returned.
  const auto exchange = std::make_shared<Exchange>(std::move(request), std::move(reply));
  const HttpRequest& r = exchange->request;
  if (r.refusal != 0) {
    // The body was not read, so nothing can be said of it: "try again" (-1), never "bad request"
    // (1), on which a client deletes the reports it sent.
    exchange->reason = r.refusalReason;
    return Finish(exchange, JsonResponse(r.refusal, ErrorBody(-1, exchange->reason)));
  }
  constexpr std::string_view kTracker = "/tracker/";
  const bool underTracker = r.path == "/tracker" || r.path.rfind(kTracker, 0) == 0;
  // Takes exactly one name after the prefix. "/tracker/a/b" has a further slash and ends in 404. A
  // bare "/tracker" is 8 characters against a prefix of 9, and the size test keeps it from substr,
  // which would throw. "/tracker/" passes with an empty name.
  if (underTracker && r.method == "POST" && r.path.find('/', kTracker.size()) == std::string::npos &&
      r.path.size() > kTracker.size() - 1) {
    return HandleTracker(exchange, r.path.substr(kTracker.size()));
  }
  if (underTracker && r.method != "POST") {
    exchange->reason = "tracking endpoints take POST";
    HttpResponse response = JsonResponse(405, ErrorBody(1, exchange->reason));
    // HTTP requires a 405 answer to list the methods that are allowed.
    response.headers.emplace_back("Allow", "POST");
    return Finish(exchange, std::move(response));
  }
  // With control off, these paths get the same 404 as any unknown path. With it on, a wrong method
  // or name also falls through to that 404.
  if (options_.enableControl) {
    constexpr std::string_view kControl = "/control/";
    if (r.path.rfind(kControl, 0) == 0) {
      const std::string what = r.path.substr(kControl.size());
      if ((r.method == "POST" && (what == "fault" || what == "clear")) ||
          (r.method == "GET" && (what == "faults" || what == "reports" || what == "counts")))
        return HandleControl(exchange, what);
    }
  }
  exchange->reason = "no such path";
  Finish(exchange, JsonResponse(404, ErrorBody(1, exchange->reason)));
}

void TrackerServer::HandleTracker(const ExchangePtr& exchange, const std::string& name) {
  const EndpointInfo* endpoint = FindEndpoint(name);
  // An unknown name is logged as "?". The null endpoint is passed on, and Process reports it only
  // after the secret and the game have been checked.
  exchange->endpoint = endpoint != nullptr ? endpoint->name : "?";
  const auto answer = [this, exchange](Answer a) { Finish(exchange, JsonResponse(a.status, std::move(a.body))); };
  // Asked before the secret or any field is checked, so a fault also hits requests that would have
  // been refused.
  const std::optional<Fault> fault = faults_.Take(name);
  if (!fault) return Process(exchange, endpoint, answer);

  exchange->fault = FaultName(fault->kind);
  const int delayMs = fault->delayMs;
  switch (fault->kind) {
    case FaultKind::Delay:
      // The wait comes first, so the report is checked and stored only after the delay.
      return After(delayMs, [this, exchange, endpoint, answer] { Process(exchange, endpoint, answer); });
    case FaultKind::Late:
      // The opposite order to Delay: the report is committed straight away and only its answer is
      // held back, so a client that gives up waiting has been stored all the same.
      return Process(exchange, endpoint, [this, delayMs, answer](Answer a) {
        After(delayMs, [answer, a = std::move(a)]() mutable { answer(std::move(a)); });
      });
    default: {
      // The remaining kinds never reach Process, so nothing of the request is checked or stored.
      HttpResponse response = FaultAnswer(*fault);
      return After(delayMs, [this, exchange, response = std::move(response)]() mutable {
        Finish(exchange, std::move(response));
      });
    }
  }
}

// Checks run from the cheap and general to the specific: content type, form, secret, game,
// endpoint, fields. The first failure answers and ends the call. Otherwise done is called exactly
// here for answers that need no write, or later by Written.
void TrackerServer::Process(const ExchangePtr& exchange, const EndpointInfo* endpoint, AnswerDone done) {
  const auto fail = [&](int status, int code, std::string reason) {
    // Set before done runs, because done may lead straight into Finish, which logs it.
    exchange->reason = std::move(reason);
    done(Answer{status, ErrorBody(code, exchange->reason)});
  };
  const HttpRequest& request = exchange->request;
  if (!IsFormContentType(request)) return fail(400, 1, "the body is not application/x-www-form-urlencoded");
  std::string formError;
  const std::optional<FormFields> form = FormFields::Parse(request.body, formError);
  if (!form) return fail(400, 1, formError);

  // Who is asking comes before what is asked.
  const std::string* secret = form->Find(kSecretKeyField);
  if (secret == nullptr) return fail(401, 2, "missing secretKey");
  const auto given = Digest(*secret);
  // Unlike memcmp, this takes the same time wherever the first difference lies. Both digests have
  // the same fixed size, so one length serves for both.
  if (CRYPTO_memcmp(given.data(), secretDigest_.data(), given.size()) != 0) return fail(401, 2, "wrong secretKey");
  const std::string* gameIdText = form->Find(kGameIdField);
  if (gameIdText == nullptr) return fail(403, 2, "missing gameId");
  const std::optional<std::int64_t> gameId = ParseInteger(*gameIdText);
  if (!gameId || *gameId != options_.gameId) return fail(403, 2, "unknown gameId");

  if (endpoint == nullptr) return fail(400, 1, "unknown endpoint");
  CheckedFields checked = CheckFields(*endpoint, *form);
  // Recorded only once the fields have passed, so the log never shows a player from a malformed
  // request.
  if (endpoint->needsPlayer && checked.error.empty()) exchange->playerId = checked.playerId;
  if (!checked.error.empty()) return fail(400, 1, checked.error);

  const bool progress = endpoint->id == EndpointId::UpdatePlayerProgress;
  // No record is left to store, so the answer goes out without a write and the playerId is not
  // looked up.
  if (progress && checked.stored["progress"].empty()) return done(Answer{200, ProgressAnswer(checked.rejected, false)});
  const bool sessionData = endpoint->id == EndpointId::UpdateSessionData;
  if (sessionData && checked.entryKeys.empty()) return done(Answer{200, SessionDataAnswer(checked.rejected, {}, {})});
  // The receipt pointer is used unchecked: CheckFields must already have refused a payment without
  // that field.
  if (endpoint->id == EndpointId::Payment && !options_.refusedReceiptText.empty() &&
      form->Find("receipt")->find(options_.refusedReceiptText) != std::string::npos) {
    // Checked like any payment, then turned down: the answer a client gets for a receipt its
    // store does not vouch for. Nothing is stored.
    exchange->reason = "receipt refused";
    return done(Answer{200, ErrorBody(kPaymentRefusedCode, "the receipt is refused")});
  }

  // Shared with the callback below, which keeps the write alive until its outcome has been read.
  auto pending = std::make_shared<PendingWrite>();
  pending->id = endpoint->id;
  ReportWrite& write = pending->write;
  write.endpoint = endpoint->name;
  // Taken once: Initialize sends this same value back as serverTime.
  write.nowMs = NowMs();
  // Session data is left out because its JSON depends on which entries turn out to be new;
  // fieldsOfEntries builds it when that is known.
  if (!sessionData) write.fieldsJson = DumpJson(checked.stored);
  if (endpoint->id == EndpointId::Initialize) {
    // A player is identified by the device here and by playerId elsewhere. CheckFields must have
    // made sure that deviceId is present.
    write.deviceId = *form->Find("deviceId");
  } else if (endpoint->needsPlayer) {
    write.playerId = checked.playerId;
  }
  if (progress) {
    write.batchId = checked.batchId;
    pending->rejected = std::move(checked.rejected);
  } else if (sessionData) {
    pending->rejected = std::move(checked.rejected);
    write.entryKeys = std::move(checked.entryKeys);
    // The document sits behind a shared pointer, so copying the function does not copy the JSON.
    // It is called with the indexes of the entries to keep and returns the fields holding just
    // those.
    write.fieldsOfEntries = [stored = std::make_shared<const nlohmann::json>(std::move(checked.stored))](
                                const std::vector<std::size_t>& kept) { return SessionDataWithEntries(*stored, kept); };
  } else if (endpoint->id == EndpointId::UpdatePlayerAppsFlyerAttributes) {
    pending->refs = AttributionRefs(checked.stored["conversionData"]);
  }

  // done is moved away here, so nothing after this line may call it or fail.
  writer_->Submit(write, [this, exchange, pending, done = std::move(done)] { Written(exchange, *pending, done); });
}

// Turns a write's outcome into the answer. Failures come first, since the fields read further down
// mean something only after a successful write.
void TrackerServer::Written(const ExchangePtr& exchange, const PendingWrite& pending, const AnswerDone& done) {
  const ReportWrite& written = pending.write;
  const auto failed = [&](int status, int code, std::string reason) {
    exchange->reason = std::move(reason);
    done(Answer{status, ErrorBody(code, exchange->reason)});
  };
  try {
    // Code -1 asks the client to try again, as the report itself was not at fault; an unknown
    // player gets a code of its own.
    if (written.outcome == WriteOutcome::Failed) return failed(500, -1, "the database failed");
    if (written.outcome == WriteOutcome::UnknownPlayer) return failed(400, 3, "unknown playerId");
    // A batch that was stored before still gets code 0, with "duplicate" added, so a client that
    // repeats it after a lost answer sees success.
    if (pending.id == EndpointId::UpdatePlayerProgress)
      return done(Answer{200, ProgressAnswer(pending.rejected, written.outcome == WriteOutcome::Duplicate)});
    if (pending.id == EndpointId::UpdateSessionData)
      return done(Answer{200, SessionDataAnswer(pending.rejected, written.entryKeys, written.keptEntries)});
    if (pending.id == EndpointId::UpdatePlayerAppsFlyerAttributes) {
      nlohmann::ordered_json body = nlohmann::ordered_json::object();
      body["ServerReturnCode"] = 0;
      for (const auto& [member, value] : pending.refs.items()) body[member] = value;
      return done(Answer{200, DumpJson(body)});
    }
    if (pending.id != EndpointId::Initialize) return done(Answer{200, kStored});
    const std::int64_t playerId = written.assignedPlayerId;
    exchange->playerId = playerId;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["ServerReturnCode"] = 0;
    body["playerId"] = playerId;
    // An id of 0 leaves out both members, not just the id.
    if (options_.abTestId > 0) {
      body["abTestId"] = options_.abTestId;
      // Derived from the id alone, so nothing has to be stored: player 7 gets 1 + 1 = group 2,
      // player 8 gets 1 + 0 = group 1.
      body["abTestGroup"] = 1 + static_cast<int>(playerId % 2);  // stable for the player
    }
    // Dumped to text first, so the client receives a string that contains JSON and has to parse it
    // a second time. The same goes for "settings".
    body["gameSettings"] = DumpJson(options_.gameSettings);
    body["serverTime"] = written.nowMs;
    body["settings"] = DumpJson(options_.remoteSettings);
    if (options_.qualitySetting) body["qualitySetting"] = *options_.qualitySetting;
    done(Answer{200, DumpJson(body)});
  } catch (const std::exception& e) {
    // This runs on the committing thread, for another request maybe: it must not throw on.
    failed(500, -1, std::string("internal error: ") + e.what());
  }
}

void TrackerServer::HandleControl(const ExchangePtr& exchange, const std::string& what) {
  exchange->endpoint = "control";
  const HttpRequest& request = exchange->request;
  // Captures by reference, which holds because control requests are answered before this method
  // returns.
  const auto answer = [&](int status, const nlohmann::json& body) { Finish(exchange, JsonResponse(status, DumpJson(body))); };
  const auto refuse = [&](int status, const std::string& reason) {
    exchange->reason = reason;
    answer(status, nlohmann::json{{"error", reason}});
  };
  // Bound to loopback already; the peer is checked anyway, per request.
  if (!IsLoopbackAddress(request.peerAddress)) return refuse(403, "control is for loopback peers only");
  if (what == "fault" || what == "clear") {
    // An empty body counts as {}, so "clear" can be sent without one.
    nlohmann::json body = nlohmann::json::object();
    if (!request.body.empty()) {
      // The depth is checked on the raw text, before a tree of that depth is built.
      if (!engine::JsonDepthWithin(request.body)) return refuse(400, "the body is nested too deeply");
      // The false turns exceptions off; malformed text comes back as a discarded value, tested
      // next.
      body = nlohmann::json::parse(request.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) return refuse(400, "the body is not a JSON object");
    }
    if (what == "fault") {
      std::string error;
      const auto fault = ParseFault(body, error);
      if (!fault) return refuse(400, error);
      faults_.Set(fault->first, fault->second);
    } else if (const auto endpoint = body.find("endpoint"); endpoint != body.end()) {
      if (!endpoint->is_string()) return refuse(400, "\"endpoint\" must be a string");
      faults_.Clear(endpoint->get<std::string>());
    } else {
      // Without an "endpoint" member every fault goes; {"endpoint":"x"} removes only those of x.
      faults_.Clear();
    }
    return answer(200, nlohmann::json{{"faults", faults_.Describe()}});
  }
  if (what == "faults") return answer(200, nlohmann::json{{"faults", faults_.Describe()}});
  if (what == "counts") {
    nlohmann::json counts = nlohmann::json::object();
    for (const auto& [endpoint, count] : store_->CountByEndpoint()) counts[endpoint] = count;
    return answer(200, nlohmann::json{{"players", store_->PlayerCount()}, {"reports", counts}});
  }
  // reports
  std::string queryError;
  const std::optional<FormFields> query = FormFields::Parse(request.query, queryError);
  if (!query) return refuse(400, "the query: " + queryError);
  int limit = 100;
  if (const std::string* text = query->Find("limit")) {
    const auto parsed = ParseInteger(*text);
    // The range is checked on the 64-bit value, so 4294967297 is refused and not cut down to 1,
    // and the cast below cannot lose anything.
    if (!parsed || *parsed < 1 || *parsed > 100000) return refuse(400, "limit takes 1..100000");
    limit = static_cast<int>(*parsed);
  }
  const std::string* endpoint = query->Find("endpoint");
  nlohmann::json reports = nlohmann::json::array();
  for (const StoredReport& report : store_->Latest(endpoint != nullptr ? *endpoint : std::string(), limit)) {
    // Stored text that does not parse is returned as a plain string, so one such report does not
    // fail the whole listing.
    nlohmann::json fields = nlohmann::json::parse(report.fieldsJson, nullptr, false);
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, so
    // each report is one object in the array. A report without a player shows playerId as null.
    reports.push_back({{"id", report.id},
                       {"endpoint", report.endpoint},
                       {"playerId", report.playerId ? nlohmann::json(*report.playerId) : nlohmann::json(nullptr)},
                       {"receivedMs", report.receivedMs},
                       {"fields", fields.is_discarded() ? nlohmann::json(report.fieldsJson) : fields}});
  }
  answer(200, nlohmann::json{{"reports", reports}});
}

}  // namespace tracker
