#pragma once
// CurlTransport: form posts over libcurl's multi interface. One multi handle carries every
// request; Poll moves them on without ever blocking, so the frame loop can call it each frame.
//
// A frame's cost must not grow with the number of requests in flight: libcurl tells which sockets
// it waits on, an epoll set holds them, and Poll hands libcurl only the sockets that are ready and
// its timer when due. Opening a connection is the dearest step, so a Poll starts new requests
// only within kStartBudgetSeconds (and always at least one); the rest wait for the next frames
// (their time-out counts from their start).
//
// HTTPS always verifies the peer's certificate chain and that it names the host. Trusted CAs are
// the system's, or only those of the bundle named by Http::SetCaBundle. Revocation is checked
// against the CRL file named by Http::SetCrlFile when there is one (for every certificate of the
// chain); without one it is not checked, as nothing is fetched online on a player's device.

#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/net/http_transport.h"

namespace engine {

class CurlTransport final : public HttpTransport {
 public:
  // Answers with a larger body end in an error result instead of filling memory.
  static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{4} << 20;
  static constexpr double kStartBudgetSeconds = 0.00025;

  explicit CurlTransport(std::size_t maxBodyBytes = kDefaultMaxBodyBytes);
  // Requests still in flight end with kHttpTransportClosedError.
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  [[nodiscard]] HttpCallPtr Post(std::string_view url, const Form& form, const HttpPostOptions& options) override;
  void Poll() override;
  int WaitForSockets(int maxMilliseconds) override;

  // Transfers not yet completed or dropped, started or waiting to start.
  [[nodiscard]] std::size_t InFlight() const { return requests_.size(); }
  [[nodiscard]] std::size_t maxBodyBytes() const { return maxBodyBytes_; }

 private:
  struct Request;
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* request);
  static std::size_t OnReadBody(char* buffer, std::size_t size, std::size_t count, void* request);
  static int OnSocket(void* easy, int socket, int what, void* transport, void* socketData);
  static int OnTimer(void* multi, long timeoutMs, void* transport);
  bool Begin(Request& request);
  void StartWaiting(double pollStartedAt);
  void DriveTimer();
  void CollectFinished();
  void Finish(Request& request, int code);
  void Release(Request& request);
  [[nodiscard]] int MillisecondsToTimer() const;

  std::size_t maxBodyBytes_;
  void* multi_;  // CURLM*
  int epoll_ = -1;
  double timerDue_ = -1;  // steady seconds at which libcurl's timer fires; below 0: none
  std::vector<std::unique_ptr<Request>> requests_;
  std::deque<Request*> waiting_;  // posted, not yet handed to libcurl, oldest first
};

}  // namespace engine
