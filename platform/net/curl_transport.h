#pragma once
// CurlTransport: form posts over libcurl's multi interface. One multi handle carries every
// request; Poll moves them on without ever blocking, so the frame loop can call it each frame.
//
// HTTPS always verifies the peer's certificate chain and that it names the host. Trusted CAs are
// the system's, or only those of the bundle named by Http::SetCaBundle. Revocation is checked
// against the CRL file named by Http::SetCrlFile when there is one (for every certificate of the
// chain); without one it is not checked, as nothing is fetched online on a player's device.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/net/http_transport.h"

namespace engine {

class CurlTransport final : public HttpTransport {
 public:
  // Answers with a larger body end in an error result instead of filling memory.
  static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{4} << 20;

  explicit CurlTransport(std::size_t maxBodyBytes = kDefaultMaxBodyBytes);
  // Requests still in flight end with kHttpTransportClosedError.
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  [[nodiscard]] HttpCallPtr Post(std::string_view url, const Form& form, const HttpPostOptions& options) override;
  void Poll() override;
  int WaitForSockets(int maxMilliseconds) override;

  // Transfers not yet completed or dropped.
  [[nodiscard]] std::size_t InFlight() const { return requests_.size(); }
  [[nodiscard]] std::size_t maxBodyBytes() const { return maxBodyBytes_; }

 private:
  struct Request;
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* request);
  static std::size_t OnReadBody(char* buffer, std::size_t size, std::size_t count, void* request);
  void Finish(Request& request, int code);
  void Release(Request& request);

  std::size_t maxBodyBytes_;
  void* multi_;  // CURLM*
  std::vector<std::unique_ptr<Request>> requests_;
};

}  // namespace engine
