#include "apps/tracker/tracker_server.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "apps/tracker/elastic_pool.h"
#include "apps/tracker/endpoints.h"
#include "apps/tracker/form_fields.h"

namespace tracker {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kJson = "application/json";

// What the log line of the request on this thread says; each worker serves one request at a time,
// from the pre-routing hook to the logger.
struct LogContext {
  bool active = false;
  Clock::time_point start;
  std::string endpoint;
  std::optional<std::int64_t> playerId;
  std::string reason;
  const char* fault = nullptr;
  bool dropped = false;
};
thread_local LogContext tLog;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ErrorBody(int code, const std::string& error) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["ServerReturnCode"] = code;
  body["error"] = error;
  return DumpJson(body);
}

const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Delay: return "delay";
    case FaultKind::Status: return "status";
    case FaultKind::Garbage: return "garbage";
    case FaultKind::Code: return "code";
    case FaultKind::Drop: return "drop";
  }
  return "?";
}

// The path as the log shows it: printable ASCII only and not too long, whatever the client sent.
std::string LoggedPath(const std::string& path) {
  std::string out;
  for (const char c : path.substr(0, 120)) out.push_back(c > 0x20 && c < 0x7f ? c : '?');
  if (path.size() > 120) out += "...";
  return out;
}

int Port(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// The server's side of the request's connection: the socket whose peer is the request's remote
// port and whose own port is the request's local one. Only this thread closes it, so it stays
// the same socket until the handler returns.
bool IsConnection(int fd, const httplib::Request& request) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  sockaddr_storage own{};
  socklen_t ownLength = sizeof own;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
         ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 && Port(peer) == request.remote_port &&
         Port(own) == request.local_port;
}

// The library hands handlers no socket; dropping a connection on purpose finds it by its ports.
bool DropConnection(const httplib::Request& request) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return false;
  int found = -1;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    if (IsConnection(static_cast<int>(fd), request)) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(dir);
  return found >= 0 && ::shutdown(found, SHUT_RDWR) == 0;
}

// Ends the reading side of every connection this server accepted on `port`: a connection idle in
// keep-alive sees the end and closes at once, while one inside a handler still writes its answer.
// Without it a stop would wait for every idle client's keep-alive time to run out.
void EndReadingOfConnections(int port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    struct stat info {};
    if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage own{};
    socklen_t ownLength = sizeof own;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 && Port(own) == port &&
        ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
      ::shutdown(static_cast<int>(fd), SHUT_RD);
  }
  ::closedir(dir);
}

// The library listens with a backlog of 5, so a client that opens a few connections at once has
// some of its connection requests dropped and retried by the kernel only a second or more later.
// Listening again on the same socket only changes the backlog.
bool WidenBacklog(int port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return false;
  bool widened = false;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    int listening = 0;
    socklen_t length = sizeof listening;
    sockaddr_storage own{};
    socklen_t ownLength = sizeof own;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0 &&
        ::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 && Port(own) == port)
      widened = ::listen(static_cast<int>(fd), SOMAXCONN) == 0 || widened;
  }
  ::closedir(dir);
  return widened;
}

// The secret's digest is compared, so the time taken says nothing about the secret, its length
// included.
std::array<unsigned char, SHA256_DIGEST_LENGTH> Digest(const std::string& text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

bool SecretMatches(const std::string& given, const std::string& secret) {
  const auto a = Digest(given);
  const auto b = Digest(secret);
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool IsFormContentType(const httplib::Request& request) {
  std::string type = request.get_header_value("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/x-www-form-urlencoded";
}

}  // namespace

struct TrackerServer::Answer {
  int status = 200;
  std::string body;
};

TrackerServer::TrackerServer(TrackerOptions options) : options_(std::move(options)) {}

TrackerServer::~TrackerServer() { Stop(); }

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
  return std::string(tls() ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + "/tracker";
}

bool TrackerServer::Start(std::string& error) {
  if (http_ != nullptr) {
    error = "already started";
    return false;
  }
  store_ = ReportStore::Open(options_.databasePath, error);
  if (store_ == nullptr) return false;
  writer_ = std::make_unique<ReportWriter>(*store_);

  if (tls()) {
    auto secure = std::make_unique<httplib::SSLServer>(options_.tlsCertPath.c_str(), options_.tlsKeyPath.c_str());
    if (!secure->is_valid()) {
      error = "cannot use the TLS certificate '" + options_.tlsCertPath + "' with the key '" + options_.tlsKeyPath + "'";
      return false;
    }
    http_ = std::move(secure);
  } else {
    http_ = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *http_;
  const std::size_t maxThreads = static_cast<std::size_t>(std::max(2, options_.maxThreads));
  http.new_task_queue = [maxThreads] { return new ElasticPool(maxThreads); };
  http.set_payload_max_length(options_.maxBodyBytes);
  http.set_read_timeout(options_.readTimeoutMs / 1000, (options_.readTimeoutMs % 1000) * 1000);
  http.set_keep_alive_timeout(std::max(1, (options_.keepAliveTimeoutMs + 999) / 1000));
  http.set_keep_alive_max_count(100000);  // a game keeps one connection for its whole session
  // Headers and body go out in separate writes; without this the body waits for the client's
  // delayed acknowledgement of the headers (tens of milliseconds on every answer).
  http.set_tcp_nodelay(true);

  http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tLog = LogContext{};
    tLog.active = true;
    tLog.start = Clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.Post(R"(/tracker/([^/]*))", [this](const httplib::Request& request, httplib::Response& response) {
    HandleTracker(request, response, request.matches[1]);
  });
  http.Get(R"(/tracker(/.*)?)", [](const httplib::Request&, httplib::Response& response) {
    tLog.reason = "tracking endpoints take POST";
    response.status = 405;
    response.set_header("Allow", "POST");
    response.set_content(ErrorBody(1, tLog.reason), kJson);
  });
  if (options_.enableControl) {
    const auto control = [this](const httplib::Request& request, httplib::Response& response) {
      HandleControl(request, response);
    };
    http.Post(R"(/control/(fault|clear))", control);
    http.Get(R"(/control/(faults|reports|counts))", control);
  }
  http.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request&,
                                                                    httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;  // a handler's own answer
    if (response.status == 413) {
      response.status = 400;
      tLog.reason = "body larger than " + std::to_string(options_.maxBodyBytes) + " bytes";
    } else if (response.status == 404) {
      tLog.reason = "no such path";
    } else {
      tLog.reason = "HTTP " + std::to_string(response.status);
    }
    response.set_content(ErrorBody(1, tLog.reason), kJson);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    tLog.reason = "internal error";
    response.status = 500;
    response.set_content(ErrorBody(-1, tLog.reason), kJson);
  });
  http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    // Method, path, endpoint, status, time, player: never the body, never a field value.
    std::string line = "tracker: " + request.method + " " + LoggedPath(request.path);
    line += " endpoint=" + (tLog.endpoint.empty() ? std::string("-") : tLog.endpoint);
    line += " status=" + (tLog.dropped ? std::string("dropped") : std::to_string(response.status));
    const auto ms = tLog.active ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tLog.start).count() : 0;
    line += " ms=" + std::to_string(ms);
    if (tLog.playerId) line += " player=" + std::to_string(*tLog.playerId);
    if (tLog.fault != nullptr) line += std::string(" fault=") + tLog.fault;
    if (!tLog.reason.empty()) line += " error=\"" + tLog.reason + "\"";
    tLog = LogContext{};
    Log(line);
  });

  if (options_.port == 0) {
    port_ = http.bind_to_any_port(options_.bindAddress);
  } else {
    port_ = http.bind_to_port(options_.bindAddress, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on " + options_.bindAddress + ":" + std::to_string(options_.port);
    port_ = 0;
    http_.reset();
    return false;
  }
  if (!WidenBacklog(port_)) Log("tracker: could not widen the listen backlog; bursts of connections may wait");
  listener_ = std::thread([&http] { http.listen_after_bind(); });
  // Stop only works on a running server, so Start returns once it is.
  while (!http.is_running()) std::this_thread::yield();
  Log(std::string("tracker: game ") + std::to_string(options_.gameId) + ", database " + options_.databasePath +
      (options_.enableControl ? ", control endpoints on" : "") + (tls() ? ", TLS" : ""));
  return true;
}

void TrackerServer::Stop() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  if (http_ != nullptr) {
    http_->stop();
    if (port_ > 0) EndReadingOfConnections(port_);
    if (listener_.joinable()) listener_.join();  // the pool's shutdown waits for open requests
  }
  if (writer_ != nullptr) writer_->Stop();
}

bool TrackerServer::WaitOrStop(int milliseconds) {
  std::unique_lock lock(stopMutex_);
  return stopSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return stopping_; });
}

void TrackerServer::HandleTracker(const httplib::Request& request, httplib::Response& response,
                                  const std::string& name) {
  const EndpointInfo* endpoint = FindEndpoint(name);
  tLog.endpoint = endpoint != nullptr ? endpoint->name : "?";
  if (const std::optional<Fault> fault = faults_.Take(name)) {
    tLog.fault = FaultName(fault->kind);
    if (fault->delayMs > 0) WaitOrStop(fault->delayMs);
    switch (fault->kind) {
      case FaultKind::Delay: break;
      case FaultKind::Status:
        response.status = fault->status;
        response.set_content(ErrorBody(-1, "injected fault"), kJson);
        return;
      case FaultKind::Garbage:
        response.status = 200;
        response.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html");
        return;
      case FaultKind::Code:
        response.status = 200;
        response.set_content(R"({"ServerReturnCode":-1})", kJson);
        return;
      case FaultKind::Drop:
        tLog.dropped = DropConnection(request);
        if (!tLog.dropped) tLog.reason = "the connection to drop was not found";
        response.status = 500;
        response.set_header("Connection", "close");
        response.set_content(ErrorBody(-1, "injected fault"), kJson);
        return;
    }
  }
  Answer answer = Process(request, name);
  response.status = answer.status;
  response.set_content(std::move(answer.body), kJson);
}

TrackerServer::Answer TrackerServer::Process(const httplib::Request& request, const std::string& name) {
  const auto fail = [](int status, int code, std::string reason) {
    tLog.reason = std::move(reason);
    return Answer{status, ErrorBody(code, tLog.reason)};
  };
  if (!IsFormContentType(request)) return fail(400, 1, "the body is not application/x-www-form-urlencoded");
  std::string formError;
  const std::optional<FormFields> form = FormFields::Parse(request.body, formError);
  if (!form) return fail(400, 1, formError);

  // Who is asking comes before what is asked.
  const std::string* secret = form->Find(kSecretKeyField);
  if (secret == nullptr) return fail(401, 2, "missing secretKey");
  if (!SecretMatches(*secret, options_.secretKey)) return fail(401, 2, "wrong secretKey");
  const std::string* gameIdText = form->Find(kGameIdField);
  if (gameIdText == nullptr) return fail(403, 2, "missing gameId");
  const std::optional<std::int64_t> gameId = ParseInteger(*gameIdText);
  if (!gameId || *gameId != options_.gameId) return fail(403, 2, "unknown gameId");

  const EndpointInfo* endpoint = FindEndpoint(name);
  if (endpoint == nullptr) return fail(400, 1, "unknown endpoint");
  CheckedFields checked = CheckFields(*endpoint, *form);
  if (endpoint->needsPlayer && checked.error.empty()) tLog.playerId = checked.playerId;
  if (!checked.error.empty()) return fail(400, 1, checked.error);

  ReportWrite write;
  write.endpoint = endpoint->name;
  write.nowMs = NowMs();
  write.fieldsJson = DumpJson(checked.stored);
  if (endpoint->id == EndpointId::Initialize) {
    write.deviceId = *form->Find("deviceId");
  } else if (endpoint->needsPlayer) {
    write.playerId = checked.playerId;
  }
  writer_->Submit(write);
  if (write.outcome == WriteOutcome::Failed) return fail(500, -1, "the database failed");
  if (write.outcome == WriteOutcome::UnknownPlayer) return fail(400, 3, "unknown playerId");

  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["ServerReturnCode"] = 0;
  if (endpoint->id == EndpointId::Initialize) {
    const std::int64_t playerId = write.assignedPlayerId;
    tLog.playerId = playerId;
    body["playerId"] = playerId;
    if (options_.abTestId > 0) {
      body["abTestId"] = options_.abTestId;
      body["abTestGroup"] = 1 + static_cast<int>(playerId % 2);  // stable for the player
    }
    body["gameSettings"] = DumpJson(options_.gameSettings);
    body["serverTime"] = write.nowMs;
    body["settings"] = DumpJson(options_.remoteSettings);
    if (options_.qualitySetting) body["qualitySetting"] = *options_.qualitySetting;
  } else if (endpoint->id == EndpointId::UpdatePlayerAppsFlyerAttributes) {
    const nlohmann::ordered_json refs = AttributionRefs(checked.stored["conversionData"]);
    for (const auto& [member, value] : refs.items()) body[member] = value;
  }
  return Answer{200, DumpJson(body)};
}

void TrackerServer::HandleControl(const httplib::Request& request, httplib::Response& response) {
  tLog.endpoint = "control";
  const auto answer = [&](int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(DumpJson(body), kJson);
  };
  const auto refuse = [&](int status, const std::string& reason) {
    tLog.reason = reason;
    answer(status, nlohmann::json{{"error", reason}});
  };
  // Bound to loopback already; the peer is checked anyway, per request.
  if (!IsLoopbackAddress(request.remote_addr)) return refuse(403, "control is for loopback peers only");
  const std::string what = request.matches[1];
  if (what == "fault" || what == "clear") {
    nlohmann::json body = nlohmann::json::object();
    if (!request.body.empty()) {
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
  int limit = 100;
  if (request.has_param("limit")) {
    const auto parsed = ParseInteger(request.get_param_value("limit"));
    if (!parsed || *parsed < 1 || *parsed > 100000) return refuse(400, "limit takes 1..100000");
    limit = static_cast<int>(*parsed);
  }
  nlohmann::json reports = nlohmann::json::array();
  for (const StoredReport& report : store_->Latest(request.get_param_value("endpoint"), limit)) {
    nlohmann::json fields = nlohmann::json::parse(report.fieldsJson, nullptr, false);
    reports.push_back({{"id", report.id},
                       {"endpoint", report.endpoint},
                       {"playerId", report.playerId ? nlohmann::json(*report.playerId) : nlohmann::json(nullptr)},
                       {"receivedMs", report.receivedMs},
                       {"fields", fields.is_discarded() ? nlohmann::json(report.fieldsJson) : fields}});
  }
  answer(200, nlohmann::json{{"reports", reports}});
}

}  // namespace tracker
