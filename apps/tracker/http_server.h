#pragma once
// HttpServer: a small event-driven HTTP/1.1 server (plain or TLS) on a few threads. Reading a
// request, waiting for an answer and writing it hold no thread, so slow and idle clients cost a
// socket each and never stop the others:
//   - a request must arrive whole (headers and body) within requestDeadlineMs of its first byte;
//   - a connection silent for idleTimeoutMs before a request begins is closed;
//   - at most maxConnectionsPerPeer connections per peer address (more are closed at accept);
//   - at most maxConnections in all: when full, the longest idle keep-alive connection is closed to
//     let a new one in; with none idle the new one is closed.
// The handler gets every request once it is read whole, or, with `refusal` set, one it will not
// read (its body is left unread and the connection closes after the answer). It answers through
// the HttpReply, at once or later from any thread. tracker's TrackerServer and the benchmarks'
// constant-answer server both stand on it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tracker {

struct HttpServerOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 0;             // 0 picks a free port
  std::string tlsCertPath;  // HTTPS when both are set (PEM chain and key)
  std::string tlsKeyPath;
  int threads = 4;  // serving threads
  std::size_t maxBodyBytes = 1 << 20;
  std::size_t maxHeaderBytes = 16 << 10;
  int idleTimeoutMs = 5000;       // waiting for a request's first byte (a new or a kept-alive connection)
  int requestDeadlineMs = 10000;  // from a request's first byte to its last; also for the TLS handshake and an answer's write
  int maxConnections = 4096;
  int maxConnectionsPerPeer = 256;
  // Notes about connections (refusals, deadlines), at most one a second of each kind; stderr when empty.
  std::function<void(const std::string&)> log;
};

struct HttpRequest {
  std::string method;  // empty when the request line could not be read
  std::string target;  // as sent
  std::string path;    // the target before '?'
  std::string query;   // after '?', still encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peerAddress;  // "127.0.0.1", "::1"; an IPv4 peer of an IPv6 socket in IPv4 form
  std::chrono::steady_clock::time_point started;  // the request's first byte
  // 0 for a request read whole. Else the status the server will not read it for: 400 (not HTTP),
  // 413 (body over maxBodyBytes), 431 (header over maxHeaderBytes); refusalReason says it in words.
  int refusal = 0;
  std::string refusalReason;

  // The first header of that name (any case); empty when absent.
  [[nodiscard]] std::string_view Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // more header lines
  bool close = false;  // close the connection after this answer
  bool drop = false;   // close the connection without any answer
};

// The way back to one request's connection. Copies share it; Send may be called from any thread,
// and only the first Send counts. When the last copy goes without a Send the connection is closed,
// so a forgotten answer never holds a client for ever.
class HttpReply {
 public:
  void Send(HttpResponse response) const;

 private:
  friend struct HttpReplyAccess;
  struct State;
  std::shared_ptr<State> state_;
};

using HttpHandler = std::function<void(HttpRequest request, HttpReply reply)>;

struct HttpServerStats {
  std::size_t open = 0;              // connections now
  std::size_t idle = 0;              // of them kept alive after an answer, waiting for the next request
  std::uint64_t accepted = 0;        // connections let in
  std::uint64_t refusedPerPeer = 0;  // closed at accept: their peer had maxConnectionsPerPeer
  std::uint64_t refusedFull = 0;     // closed at accept: maxConnections open and none idle
  std::uint64_t evictedIdle = 0;     // idle keep-alive connections closed to let a new one in
  std::uint64_t deadlineClosed = 0;  // closed because a request (or handshake, or write) was late
};

class HttpServer {
 public:
  HttpServer(HttpServerOptions options, HttpHandler handler);
  ~HttpServer();  // Stop()
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds (listening with the system's largest backlog) and starts the threads; false and a reason
  // otherwise.
  bool Start(std::string& error);
  // Stops accepting, closes idle and half-read connections at once, runs every Schedule'd task
  // early, waits for the answers in flight, then ends the threads.
  void Stop();

  [[nodiscard]] int port() const;
  [[nodiscard]] bool stopping() const;
  [[nodiscard]] HttpServerStats stats() const;

  // Runs the task on a serving thread soon; on the calling thread when the server is not running.
  void Post(std::function<void()> task);
  // Runs the task after `milliseconds` on a serving thread, without holding one meanwhile; at once
  // when the server is stopping.
  void Schedule(int milliseconds, std::function<void()> task);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Raises this process's soft limit of open files to its hard limit: every connection is a file.
// Returns the limit now in force.
std::uint64_t RaiseOpenFileLimit();

}  // namespace tracker
