/*
 * Gives a call its single result: Cancel and transports both go through Complete, where the first
 * one wins.
 */
#include "platform/net/http_call.h"

#include <cstdio>
#include <utility>

namespace engine {

std::string HttpTimeoutError(double timeoutSeconds) {
  // %g drops trailing zeros: 30 prints as "30 s", 2.5 as "2.5 s".
  char text[64];
  std::snprintf(text, sizeof text, "Request timed out after %g s", timeoutSeconds);
  return text;
}

void HttpCall::Cancel() {
  if (done_) return;
  cancelled_ = true;
  Complete(HttpResult{0, std::string(kHttpCancelledError), {}});
}

bool HttpCall::Complete(HttpResult result) {
  if (done_) return false;
  result_ = std::move(result);
  done_ = true;
  return true;
}

}  // namespace engine
