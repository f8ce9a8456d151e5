#include "apps/tracker/http_server.h"

#include <openssl/ssl.h>
#include <sys/resource.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace tracker {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace httpd {

constexpr auto kNever = Clock::time_point::max();
constexpr std::size_t kReadChunk = 16 << 10;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string AddressText(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// Notes about connections come in floods when something goes wrong (a thousand slow clients all
// pass their deadline together), so each kind is said at most once a second, with a count of the
// ones left unsaid.
class Notes {
 public:
  enum Kind { kRefusedPeer, kRefusedFull, kLate, kAcceptFailed, kHandlerThrew, kKinds };

  explicit Notes(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}

  void Note(Kind kind, const std::string& text) {
    std::string line;
    {
      std::lock_guard lock(mutex_);
      Said& said = said_[kind];
      const auto now = Clock::now();
      if (said.last != Clock::time_point{} && now - said.last < std::chrono::seconds(1)) {
        ++said.unsaid;
        return;
      }
      line = text;
      if (said.unsaid > 0) line += " (and " + std::to_string(said.unsaid) + " more like it in the last second)";
      said = Said{now, 0};
    }
    if (sink_) {
      sink_(line);
    } else {
      std::fprintf(stderr, "http: %s\n", line.c_str());
    }
  }

 private:
  struct Said {
    Clock::time_point last{};
    std::uint64_t unsaid = 0;
  };
  std::function<void(const std::string&)> sink_;
  std::mutex mutex_;
  std::array<Said, kKinds> said_{};
};

// What the server's registry knows of a connection; the rest lives in Connection<kTls>.
class ConnectionBase : public std::enable_shared_from_this<ConnectionBase> {
 public:
  explicit ConnectionBase(std::string peer) : peer_(std::move(peer)) {}
  virtual ~ConnectionBase() = default;
  ConnectionBase(const ConnectionBase&) = delete;
  ConnectionBase& operator=(const ConnectionBase&) = delete;

  // Each may be called from any thread; the work runs on the connection's strand.
  virtual void Start() = 0;
  virtual void Deliver(HttpResponse response) = 0;
  virtual void CloseIfIdle() = 0;
  virtual void BeginStop() = 0;

  [[nodiscard]] const std::string& peer() const { return peer_; }
  // Steady-clock nanoseconds since it began waiting for its next request after an answer; 0 while
  // it is anything but an idle keep-alive connection.
  std::atomic<std::int64_t> idleSince{0};

 private:
  std::string peer_;
};

// A timer of Schedule, on a strand of its own so that Stop can cancel it safely.
struct Delay {
  Delay(asio::any_io_executor executor, std::function<void()> work) : timer(executor), task(std::move(work)) {}
  asio::steady_timer timer;
  std::function<void()> task;
};

}  // namespace httpd

struct HttpReply::State {
  explicit State(std::shared_ptr<httpd::ConnectionBase> c) : connection(std::move(c)) {}
  ~State() {
    if (!sent.exchange(true)) connection->Deliver(HttpResponse{.drop = true});
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  std::shared_ptr<httpd::ConnectionBase> connection;
  std::atomic<bool> sent{false};
};

struct HttpReplyAccess {
  static HttpReply Make(std::shared_ptr<httpd::ConnectionBase> connection) {
    HttpReply reply;
    reply.state_ = std::make_shared<HttpReply::State>(std::move(connection));
    return reply;
  }
};

void HttpReply::Send(HttpResponse response) const {
  if (state_ == nullptr || state_->sent.exchange(true)) return;
  state_->connection->Deliver(std::move(response));
}

std::string_view HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (beast::iequals(key, beast::string_view(name.data(), name.size()))) return value;
  return {};
}

struct HttpServer::Impl {
  Impl(HttpServerOptions o, HttpHandler h)
      : options(std::move(o)), handler(std::move(h)), notes(options.log), io(std::max(1, options.threads)) {}

  void Accept();
  void OnAccept(error_code ec, tcp::socket socket);
  void Admit(tcp::socket socket);
  std::shared_ptr<httpd::ConnectionBase> LongestIdle();  // under mutex
  void Unregister(httpd::ConnectionBase* connection);
  void CountLate() {
    std::lock_guard lock(mutex);
    ++counts.deadlineClosed;
  }
  void RunTask(const std::shared_ptr<httpd::Delay>& delay);
  void Serve();

  HttpServerOptions options;
  HttpHandler handler;
  httpd::Notes notes;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  bool stopped = false;
  int port = 0;

  // The registry; declared before the io context so that it outlives every connection, the last
  // of which may go when the context does.
  mutable std::mutex mutex;
  std::condition_variable drained;
  std::unordered_map<httpd::ConnectionBase*, std::weak_ptr<httpd::ConnectionBase>> connections;
  std::unordered_map<std::string, int> perPeer;
  std::unordered_set<std::shared_ptr<httpd::Delay>> delays;
  HttpServerStats counts;

  asio::io_context io;
  std::optional<asio::ssl::context> tls;
  std::optional<tcp::acceptor> acceptor;       // on a strand of its own
  std::optional<asio::steady_timer> acceptRetry;  // on the acceptor's strand
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
};

namespace httpd {

template <bool kTls>
class Connection final : public ConnectionBase {
  using Stream = std::conditional_t<kTls, asio::ssl::stream<tcp::socket>, tcp::socket>;

 public:
  Connection(HttpServer::Impl& server, tcp::socket socket, std::string peer)
    requires(!kTls)
      : ConnectionBase(std::move(peer)), server_(server), stream_(std::move(socket)), timer_(stream_.get_executor()) {}
  Connection(HttpServer::Impl& server, tcp::socket socket, std::string peer, asio::ssl::context& context)
    requires(kTls)
      : ConnectionBase(std::move(peer)),
        server_(server),
        stream_(std::move(socket), context),
        timer_(stream_.get_executor()) {}
  ~Connection() override { server_.Unregister(this); }

  void Start() override {
    asio::dispatch(stream_.get_executor(), [self = Self()] { self->Begin(); });
  }
  void Deliver(HttpResponse response) override {
    // An answer made inside this connection's own handler goes out at once. One made elsewhere (by
    // the thread that committed its report, say) is posted to the connection, so that thread goes
    // on with its own work and the answers of a group go out on several threads.
    if (OnOwnStrand()) return Answer(std::move(response));
    asio::post(stream_.get_executor(),
               [self = Self(), response = std::move(response)]() mutable { self->Answer(std::move(response)); });
  }
  void CloseIfIdle() override {
    asio::post(stream_.get_executor(), [self = Self()] {
      if (self->phase_ == Phase::Idle && self->answered_) self->Close();
    });
  }
  void BeginStop() override {
    asio::post(stream_.get_executor(), [self = Self()] {
      self->stopRequested_ = true;
      // An answer being made or written goes out first; nothing else is waited for.
      if (self->phase_ != Phase::Handling && self->phase_ != Phase::Writing) self->Close();
    });
  }

 private:
  enum class Phase { New, Handshake, Idle, Reading, Handling, Writing, Draining, Closed };

  std::shared_ptr<Connection> Self() { return std::static_pointer_cast<Connection>(shared_from_this()); }
  bool OnOwnStrand() {
    const auto* strand = stream_.get_executor().template target<asio::strand<asio::io_context::executor_type>>();
    return strand != nullptr && strand->running_in_this_thread();
  }
  tcp::socket& Socket() {
    if constexpr (kTls) {
      return stream_.next_layer();
    } else {
      return stream_;
    }
  }
  std::chrono::milliseconds RequestDeadline() const {
    return std::chrono::milliseconds(server_.options.requestDeadlineMs);
  }

  void Begin() {
    if (server_.stopping || stopRequested_) return Close();
    if constexpr (kTls) {
      phase_ = Phase::Handshake;
      SetDeadline(Clock::now() + RequestDeadline());
      stream_.async_handshake(asio::ssl::stream_base::server, [self = Self()](error_code ec) {
        if (self->phase_ == Phase::Closed) return;
        if (ec) return self->Close();
        self->WaitForRequest();
      });
    } else {
      WaitForRequest();
    }
  }

  void WaitForRequest() {
    if (server_.stopping || stopRequested_) return Close();
    phase_ = Phase::Idle;
    parser_.emplace();
    parser_->eager(true);
    parser_->body_limit(static_cast<std::uint64_t>(server_.options.maxBodyBytes));
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.maxHeaderBytes));
    continueSent_ = false;
    closeAfter_ = false;
    if (buffer_.size() > 0) {  // the client sent its next request before this answer was out
      BeginRequest();
      return Parse();
    }
    if (answered_) idleSince = NowNs();
    SetDeadline(Clock::now() + std::chrono::milliseconds(server_.options.idleTimeoutMs));
    Read();
  }

  void Read() {
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = Self()](error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(error_code ec, std::size_t n) {
    if (phase_ == Phase::Closed) return;
    if (ec) return Close();  // the peer closed or failed, or a deadline closed the socket
    buffer_.commit(n);
    if (phase_ == Phase::Draining) {
      buffer_.consume(buffer_.size());
      return Read();
    }
    if (phase_ == Phase::Idle) BeginRequest();
    Parse();
  }

  void BeginRequest() {
    phase_ = Phase::Reading;
    idleSince = 0;
    started_ = Clock::now();
    SetDeadline(started_ + RequestDeadline());
  }

  void Parse() {
    error_code ec;
    while (buffer_.size() > 0 && !parser_->is_done()) {
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      if (ec || used == 0) break;
    }
    if (ec) return Refuse(ec);
    if (parser_->is_done()) return Dispatch(0, {});
    if (parser_->is_header_done() && !continueSent_ && ExpectsContinue()) {
      continueSent_ = true;
      asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = Self()](error_code e, std::size_t) {
                          if (self->phase_ == Phase::Closed) return;
                          if (e) return self->Close();
                          self->Read();
                        });
      return;
    }
    Read();
  }

  bool ExpectsContinue() {
    const auto& message = parser_->get();
    const auto expect = message.find(http::field::expect);
    return message.version() >= 11 && expect != message.end() && beast::iequals(expect->value(), "100-continue");
  }

  void Refuse(error_code ec) {
    if (ec == http::error::body_limit) {
      Dispatch(413, "body larger than " + std::to_string(server_.options.maxBodyBytes) + " bytes");
    } else if (ec == http::error::header_limit) {
      Dispatch(431, "header larger than " + std::to_string(server_.options.maxHeaderBytes) + " bytes");
    } else {
      Dispatch(400, "not an HTTP request: " + ec.message());
    }
  }

  void Dispatch(int refusal, std::string reason) {
    phase_ = Phase::Handling;
    deadline_ = kNever;  // the handler takes what time it needs; Stop ends its waits
    HttpRequest request;
    request.peerAddress = peer();
    request.started = started_;
    request.refusal = refusal;
    request.refusalReason = std::move(reason);
    keepAlive_ = false;
    if (parser_->is_header_done()) {
      auto& message = parser_->get();
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      const std::size_t question = request.target.find('?');
      request.path = request.target.substr(0, question);
      if (question != std::string::npos) request.query = request.target.substr(question + 1);
      for (const auto& field : message)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      keepAlive_ = message.keep_alive();
      version_ = message.version();
      if (refusal == 0) request.body = std::move(message.body());
    }
    // A refused request's body is still on its way: the connection cannot carry another request.
    if (refusal != 0) closeAfter_ = true;
    const HttpReply reply = HttpReplyAccess::Make(shared_from_this());
    try {
      server_.handler(std::move(request), reply);
    } catch (const std::exception& e) {
      server_.notes.Note(Notes::kHandlerThrew, std::string("a request handler threw: ") + e.what());
      reply.Send(HttpResponse{.status = 500, .contentType = "text/plain", .body = "internal error\n", .close = true});
    }
    // The answer may already be out (sent inline above): nothing of this connection is touched here.
  }

  void Answer(HttpResponse response) {
    if (phase_ != Phase::Handling) return;  // closed meanwhile
    if (response.drop) return Close();
    if (response.close || !keepAlive_ || server_.stopping || stopRequested_) closeAfter_ = true;
    Serialize(response);
    phase_ = Phase::Writing;
    SetDeadline(Clock::now() + RequestDeadline());
    asio::async_write(stream_, asio::buffer(out_), [self = Self()](error_code ec, std::size_t) { self->OnWritten(ec); });
  }

  void Serialize(const HttpResponse& response) {
    out_.clear();
    out_.reserve(160 + response.body.size());
    out_ += "HTTP/1.1 ";
    out_ += std::to_string(response.status);
    out_ += ' ';
    const auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
    out_.append(reason.data(), reason.size());
    out_ += "\r\n";
    if (!response.contentType.empty()) {
      out_ += "Content-Type: ";
      out_ += response.contentType;
      out_ += "\r\n";
    }
    out_ += "Content-Length: ";
    out_ += std::to_string(response.body.size());
    out_ += "\r\n";
    for (const auto& [name, value] : response.headers) {
      out_ += name;
      out_ += ": ";
      out_ += value;
      out_ += "\r\n";
    }
    if (closeAfter_) {
      out_ += "Connection: close\r\n";
    } else if (version_ < 11) {
      out_ += "Connection: keep-alive\r\n";
    }
    out_ += "\r\n";
    out_ += response.body;
  }

  void OnWritten(error_code ec) {
    if (phase_ == Phase::Closed) return;
    if (ec) return Close();
    answered_ = true;
    if (closeAfter_) return Linger();
    WaitForRequest();
  }

  // Closing a socket that still has unread bytes makes the kernel send a reset, which can destroy
  // the answer before the client reads it (a refused body is usually still arriving). So: end the
  // sending side, read and drop what comes until the client closes, then close.
  void Linger() {
    phase_ = Phase::Draining;
    idleSince = 0;
    error_code ignored;
    Socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.consume(buffer_.size());
    SetDeadline(Clock::now() + std::min<std::chrono::milliseconds>(RequestDeadline(), std::chrono::seconds(2)));
    Read();
  }

  // One timer per connection, moved only when a deadline comes nearer; a later deadline is picked
  // up when the timer fires. Most requests so touch the timer not at all.
  void SetDeadline(Clock::time_point deadline) {
    deadline_ = deadline;
    if (deadline >= armedAt_) return;
    armedAt_ = deadline;
    timer_.expires_at(deadline);
    timer_.async_wait([self = Self()](error_code ec) { self->OnTimer(ec); });
  }

  void OnTimer(error_code ec) {
    if (ec == asio::error::operation_aborted) return;  // moved, or the connection closed
    armedAt_ = kNever;
    if (phase_ == Phase::Closed) return;
    if (Clock::now() >= deadline_) return Expire();
    if (deadline_ != kNever) SetDeadline(deadline_);
  }

  void Expire() {
    const int ms = server_.options.requestDeadlineMs;
    if (phase_ == Phase::Handshake || phase_ == Phase::Reading) {
      server_.CountLate();
      server_.notes.Note(Notes::kLate, "closed a connection from " + peer() + ": its request was not whole within " +
                                           std::to_string(ms) + " ms");
    } else if (phase_ == Phase::Writing) {
      server_.CountLate();
      server_.notes.Note(Notes::kLate, "closed a connection from " + peer() + ": it did not take its answer within " +
                                           std::to_string(ms) + " ms");
    }
    Close();  // idle ones and lingering ones quietly
  }

  void Close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    idleSince = 0;
    error_code ignored;
    timer_.cancel();
    Socket().close(ignored);
    server_.Unregister(this);
  }

  HttpServer::Impl& server_;
  Stream stream_;
  asio::steady_timer timer_;
  Clock::time_point armedAt_ = kNever;
  Clock::time_point deadline_ = kNever;
  Phase phase_ = Phase::New;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Clock::time_point started_;
  std::string out_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool closeAfter_ = false;
  bool continueSent_ = false;
  bool answered_ = false;  // an answer went out: waiting now is keep-alive
  bool stopRequested_ = false;
};

}  // namespace httpd

void HttpServer::Impl::Accept() {
  acceptor->async_accept(asio::make_strand(io),
                         [this](error_code ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::OnAccept(error_code ec, tcp::socket socket) {
  if (!acceptor->is_open() || ec == asio::error::operation_aborted) return;
  if (ec) {
    notes.Note(httpd::Notes::kAcceptFailed, "cannot accept a connection: " + ec.message());
    // Out of files or memory: trying again at once would only spin. Closing connections frees some.
    acceptRetry->expires_after(std::chrono::milliseconds(100));
    acceptRetry->async_wait([this](error_code e) {
      if (!e && acceptor->is_open()) Accept();
    });
    return;
  }
  Admit(std::move(socket));
  Accept();
}

void HttpServer::Impl::Admit(tcp::socket socket) {
  error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  socket.set_option(tcp::no_delay(true), ec);  // an answer is one write: never wait for an acknowledgement
  std::string peer = httpd::AddressText(remote.address());
  std::shared_ptr<httpd::ConnectionBase> connection;
  if (tls) {
    connection = std::make_shared<httpd::Connection<true>>(*this, std::move(socket), peer, *tls);
  } else {
    connection = std::make_shared<httpd::Connection<false>>(*this, std::move(socket), peer);
  }

  std::shared_ptr<httpd::ConnectionBase> victim;
  std::string refusal;
  httpd::Notes::Kind kind = httpd::Notes::kRefusedPeer;
  bool admitted = false;
  {
    std::lock_guard lock(mutex);
    const auto fromPeer = perPeer.find(peer);
    const int open = fromPeer == perPeer.end() ? 0 : fromPeer->second;
    if (stopping) {
      // closed below, quietly
    } else if (open >= options.maxConnectionsPerPeer) {
      ++counts.refusedPerPeer;
      refusal = "refused a connection from " + peer + ": it has " + std::to_string(open) +
                " open, the most one address may have";
    } else if (connections.size() >= static_cast<std::size_t>(options.maxConnections) &&
               (victim = LongestIdle()) == nullptr) {
      ++counts.refusedFull;
      kind = httpd::Notes::kRefusedFull;
      refusal = "refused a connection from " + peer + ": " + std::to_string(connections.size()) +
                " connections open and none of them idle";
    } else {
      if (victim != nullptr) ++counts.evictedIdle;
      ++counts.accepted;
      connections.emplace(connection.get(), connection);
      ++perPeer[peer];
      admitted = true;
    }
  }
  if (!admitted) {
    if (!refusal.empty()) notes.Note(kind, refusal);
    return;  // the connection goes with its socket, unregistered
  }
  // The count may pass the cap by the few that race with a victim that has just become busy.
  if (victim != nullptr) victim->CloseIfIdle();
  connection->Start();
}

std::shared_ptr<httpd::ConnectionBase> HttpServer::Impl::LongestIdle() {
  // Only the one found is locked: a reference made and dropped here could be a connection's last,
  // and its destructor takes this mutex.
  const std::weak_ptr<httpd::ConnectionBase>* oldest = nullptr;
  std::int64_t since = 0;
  for (const auto& [raw, weak] : connections) {
    const std::int64_t idle = raw->idleSince.load();
    if (idle != 0 && (oldest == nullptr || idle < since)) {
      oldest = &weak;
      since = idle;
    }
  }
  return oldest != nullptr ? oldest->lock() : nullptr;
}

void HttpServer::Impl::Unregister(httpd::ConnectionBase* connection) {
  std::lock_guard lock(mutex);
  const auto it = connections.find(connection);
  if (it == connections.end()) return;
  connections.erase(it);
  const auto fromPeer = perPeer.find(connection->peer());
  if (fromPeer != perPeer.end() && --fromPeer->second <= 0) perPeer.erase(fromPeer);
  if (connections.empty()) drained.notify_all();
}

void HttpServer::Impl::RunTask(const std::shared_ptr<httpd::Delay>& delay) {
  try {
    delay->task();
  } catch (const std::exception& e) {
    notes.Note(httpd::Notes::kHandlerThrew, std::string("a scheduled task threw: ") + e.what());
  }
  std::lock_guard lock(mutex);
  delays.erase(delay);
  if (delays.empty()) drained.notify_all();
}

void HttpServer::Impl::Serve() {
  while (true) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      notes.Note(httpd::Notes::kHandlerThrew, std::string("a task threw: ") + e.what());
    }
  }
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::port() const { return impl_->port; }

bool HttpServer::stopping() const { return impl_->stopping; }

HttpServerStats HttpServer::stats() const {
  std::lock_guard lock(impl_->mutex);
  HttpServerStats stats = impl_->counts;
  stats.open = impl_->connections.size();
  for (const auto& [raw, weak] : impl_->connections)
    if (raw->idleSince.load() != 0) ++stats.idle;
  return stats;
}

bool HttpServer::Start(std::string& error) {
  Impl& s = *impl_;
  if (s.running || s.stopped) {
    error = "already started";
    return false;
  }
  const HttpServerOptions& o = s.options;
  if (!o.tlsCertPath.empty() || !o.tlsKeyPath.empty()) {
    s.tls.emplace(asio::ssl::context::tls_server);
    s.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    error_code certError;
    error_code keyError;
    s.tls->use_certificate_chain_file(o.tlsCertPath, certError);
    s.tls->use_private_key_file(o.tlsKeyPath, asio::ssl::context::pem, keyError);
    if (certError || keyError || SSL_CTX_check_private_key(s.tls->native_handle()) != 1) {
      error = "cannot use the TLS certificate '" + o.tlsCertPath + "' with the key '" + o.tlsKeyPath + "'";
      s.tls.reset();
      return false;
    }
  }

  error_code ec;
  tcp::resolver resolver(s.io);
  const auto found = resolver.resolve(o.bindAddress, std::to_string(o.port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  const std::string where = o.bindAddress + ":" + std::to_string(o.port);
  if (ec || found.empty()) {
    error = "cannot listen on " + where + ": " + (ec ? ec.message() : "no such address");
    return false;
  }
  const tcp::endpoint endpoint = found.begin()->endpoint();
  s.acceptor.emplace(asio::make_strand(s.io));
  s.acceptor->open(endpoint.protocol(), ec);
  if (!ec) s.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor->bind(endpoint, ec);
  // The largest backlog the system allows: a burst of new connections waits in the kernel instead
  // of being dropped and retried by the client a second later.
  if (!ec) s.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + where + ": " + ec.message();
    s.acceptor.reset();
    return false;
  }
  s.port = s.acceptor->local_endpoint().port();
  s.acceptRetry.emplace(s.acceptor->get_executor());
  s.work.emplace(s.io.get_executor());
  s.running = true;
  asio::post(s.acceptor->get_executor(), [&s] { s.Accept(); });
  for (int i = 0; i < std::max(1, o.threads); ++i) s.threads.emplace_back([&s] { s.Serve(); });
  return true;
}

void HttpServer::Stop() {
  Impl& s = *impl_;
  std::vector<std::shared_ptr<httpd::ConnectionBase>> open;
  std::vector<std::shared_ptr<httpd::Delay>> delays;
  {
    std::lock_guard lock(s.mutex);
    if (!s.running || s.stopping) return;
    s.stopping = true;
    for (const auto& [raw, weak] : s.connections)
      if (auto strong = weak.lock()) open.push_back(std::move(strong));
    delays.assign(s.delays.begin(), s.delays.end());
  }
  asio::post(s.acceptor->get_executor(), [&s] {
    error_code ignored;
    s.acceptor->close(ignored);
    s.acceptRetry->cancel();
  });
  // A cancelled wait runs its task at once: delayed answers go out now.
  for (const auto& delay : delays) asio::post(delay->timer.get_executor(), [delay] { delay->timer.cancel(); });
  for (const auto& connection : open) connection->BeginStop();
  open.clear();
  {
    // Answers in flight wait for a commit at most, and writes have their deadline; the bound only
    // guards against a handler that never answers.
    std::unique_lock lock(s.mutex);
    const auto bound = std::chrono::milliseconds(s.options.requestDeadlineMs) + std::chrono::seconds(5);
    if (!s.drained.wait_for(lock, bound, [&s] { return s.connections.empty() && s.delays.empty(); })) {
      lock.unlock();
      s.notes.Note(httpd::Notes::kHandlerThrew, "stopping with answers still open");
      s.io.stop();
    }
  }
  s.work.reset();
  for (std::thread& thread : s.threads) thread.join();
  s.threads.clear();
  // Whatever was posted last (a commit's follow-up, say) runs here rather than never.
  s.io.restart();
  s.io.poll();
  s.running = false;
  s.stopped = true;
}

void HttpServer::Post(std::function<void()> task) {
  if (!impl_->running) {
    task();
    return;
  }
  asio::post(impl_->io, std::move(task));
}

void HttpServer::Schedule(int milliseconds, std::function<void()> task) {
  Impl& s = *impl_;
  if (!s.running || s.stopping) return Post(std::move(task));
  auto delay = std::make_shared<httpd::Delay>(asio::make_strand(s.io), std::move(task));
  {
    std::lock_guard lock(s.mutex);
    s.delays.insert(delay);
  }
  asio::post(delay->timer.get_executor(), [&s, delay, milliseconds] {
    // Stop may have passed this timer by before it was set: then it is due at once.
    if (s.stopping) {
      delay->timer.expires_at(Clock::now());
    } else {
      delay->timer.expires_after(std::chrono::milliseconds(milliseconds));
    }
    delay->timer.async_wait([&s, delay](error_code) { s.RunTask(delay); });
  });
}

std::uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace tracker
