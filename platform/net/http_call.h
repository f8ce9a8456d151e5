#pragma once
// HttpCall: one request in flight, shared by the code that asked for it and the transport that
// carries it. The transport completes it from its poll; a routine waits for it without blocking
// the frame:
//
//   auto call = engine::Http::Post(url, form);
//   co_yield engine::WaitForHttp(call);
//   const engine::HttpResult& r = call->result();

#include <memory>
#include <string>
#include <string_view>

#include "platform/routine/routine.h"

namespace engine {

struct HttpResult {
  long status = 0;     // the HTTP status; 0 when no answer came
  std::string error;   // why no answer came; empty whenever one did, whatever its status
  std::string body;    // the answer's body, empty when none came
};

// Error texts that callers and test transports share. None of them carries a field value.
inline constexpr std::string_view kHttpCancelledError = "Request cancelled";
inline constexpr std::string_view kHttpTransportClosedError = "HTTP transport closed";
inline constexpr std::string_view kHttpUrlRefusedError = "Only http and https URLs are allowed";
[[nodiscard]] std::string HttpTimeoutError(double timeoutSeconds);

class HttpCall {
 public:
  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] bool cancelled() const { return cancelled_; }
  // Empty until done.
  [[nodiscard]] const HttpResult& result() const { return result_; }

  // Ends the call now with the cancel error; the transport drops the transfer on its next poll.
  // Nothing happens once the call is done.
  void Cancel();

  // For transports: the first completion counts; false (and nothing changes) once done.
  bool Complete(HttpResult result);

 private:
  HttpResult result_;
  bool done_ = false;
  bool cancelled_ = false;
};

using HttpCallPtr = std::shared_ptr<HttpCall>;

// A routine's wait for a call: over once the call is done (at once for a null call).
class WaitForHttp final : public CustomYieldInstruction {
 public:
  explicit WaitForHttp(HttpCallPtr call) : call_(std::move(call)) {}
  [[nodiscard]] bool keepWaiting() override { return call_ != nullptr && !call_->done(); }

 private:
  HttpCallPtr call_;
};

}  // namespace engine
