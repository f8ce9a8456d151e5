#pragma once
// Test helpers for the real HTTP client: a server on 127.0.0.1 (plain or TLS) running on its own
// thread, with a few routes that record what arrived, and a bounded loop that drives a transport
// the way the frame loop does, waiting on its sockets instead of sleeping.
//
// Routes (all POST):
//   /record                 200 "ok"; records the raw body (no size limit)
//   /form                   200 "answer-<n>" (n is the form field "n"); records the fields as the
//                           server parsed them (small bodies only)
//   /status/<code>          answers that status with the body "body of <code>"
//   /redirect               302 to /record
//   /bytes/<n>              200 with n bytes and a Content-Length
//   /chunked-bytes/<n>      200 with n bytes in chunks, no Content-Length
//   /hold                   records, then answers only once Release() is called (or the server
//                           goes away)

#include <httplib.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/http_transport.h"

namespace net_test {

struct ReceivedRequest {
  std::string path;
  httplib::Headers headers;  // names compare without regard to case
  std::string body;
  httplib::Params params;    // the server's own parse of a form body (/form only)

  [[nodiscard]] bool Has(const std::string& name) const { return headers.find(name) != headers.end(); }
  [[nodiscard]] std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it != headers.end() ? it->second : std::string();
  }
};

class LoopbackServer {
 public:
  // A plain HTTP server; pass an httplib::SSLServer for HTTPS.
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)), tls_(dynamic_cast<httplib::SSLServer*>(server_.get()) != nullptr) {
    // A thread for every connection the client keeps open, so fifty at once are served together.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Bounds how long an idle kept-alive connection can hold up the shutdown.
    server_->set_keep_alive_timeout(1);
    server_->set_socket_options([this](socket_t sock) { listenSocket_ = sock; });
    AddRoutes();
  }

  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds a free port and serves from a thread. False (and a test failure) when it can't.
  bool Start() {
    if (!server_->is_valid()) {
      ADD_FAILURE() << "the test server is not valid (certificate or key unreadable?)";
      return false;
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      ADD_FAILURE() << "the test server could not bind 127.0.0.1";
      return false;
    }
    // The server library listens with a backlog of 5: a burst of connects from one client
    // overflows it and the dropped handshakes are retried a second or more later. Listening
    // again on the bound socket only raises the backlog.
    if (::listen(listenSocket_, SOMAXCONN) != 0) {
      ADD_FAILURE() << "could not raise the test server's listen backlog";
      return false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it; connections made meanwhile
    // already queue on the bound socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (!server_->is_running()) {
      ADD_FAILURE() << "the test server's accept loop did not start";
      return false;
    }
    return true;
  }

  void Stop() {
    Release();
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string Url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) +
           std::string(path);
  }

  [[nodiscard]] std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  [[nodiscard]] std::size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  // Requests waiting in /hold.
  [[nodiscard]] int held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  // Lets every /hold request answer, now and from now on.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    releasedCv_.notify_all();
  }

 private:
  void Record(ReceivedRequest r) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
  }

  static std::string ReadAll(const httplib::ContentReader& reader) {
    std::string body;
    reader([&](const char* data, std::size_t n) {
      body.append(data, n);
      return true;
    });
    return body;
  }

  void AddRoutes() {
    httplib::Server& s = *server_;
    s.Post("/record", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      Record({req.path, req.headers, ReadAll(reader), {}});
      res.set_content("ok", "text/plain");
    });
    s.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      Record({req.path, req.headers, req.body, req.params});
      res.set_content("answer-" + req.get_param_value("n"), "text/plain");
    });
    s.Post(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Record({req.path, req.headers, req.body, {}});
      res.status = std::stoi(req.matches[1]);
      res.set_content("body of " + std::string(req.matches[1]), "text/plain");
    });
    s.Post("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
      Record({req.path, req.headers, req.body, {}});
      res.set_redirect(Url("/record"));
    });
    s.Post(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    s.Post(R"(/chunked-bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider("application/octet-stream",
                                       [total, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                                         if (sent >= total) {
                                           sink.done();
                                           return true;
                                         }
                                         const std::string chunk(std::min<std::size_t>(1000, total - sent), 'x');
                                         sent += chunk.size();
                                         return sink.write(chunk.data(), chunk.size());
                                       });
    });
    s.Post("/hold", [this](const httplib::Request& req, httplib::Response& res) {
      Record({req.path, req.headers, req.body, {}});
      std::unique_lock lock(mutex_);
      ++held_;
      // Bounded, so a test that forgets to release still ends.
      releasedCv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
      --held_;
      res.set_content("late", "text/plain");
    });
  }

  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_ = 0;
  socket_t listenSocket_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable releasedCv_;
  std::vector<ReceivedRequest> requests_;
  int held_ = 0;
  bool released_ = false;
};

// Polls the transport and waits on its sockets until `done` holds or `seconds` of real time pass.
// True when `done` held.
inline bool DriveUntil(engine::HttpTransport& transport, const std::function<bool()>& done, double seconds = 5) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    transport.Poll();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    transport.WaitForSockets(20);
  }
}

// Drives the transport until the call is done (false after `seconds`).
inline bool DriveUntilDone(engine::HttpTransport& transport, const engine::HttpCallPtr& call, double seconds = 5) {
  return DriveUntil(transport, [&] { return call->done(); }, seconds);
}

}  // namespace net_test
