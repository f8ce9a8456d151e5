#pragma once
// HttpTransport: what carries form posts. The process uses one (see Http); the desktop and phone
// builds use CurlTransport, unit tests of SDK code a scripted one.

#include <string_view>

#include "platform/net/form.h"
#include "platform/net/http_call.h"

namespace engine {

struct HttpPostOptions {
  // Seconds for the whole request, connecting included; 0 or less waits for ever.
  double timeoutSeconds = 30;
  // Off: the body goes with a fixed Content-Length. On: Transfer-Encoding: chunked.
  bool chunked = false;
  // Off: no Expect header, the body follows the headers at once, whatever its size.
  bool expect100 = false;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  // Starts a post of the form's fields, URL-encoded. Answers arrive through Poll; only a request
  // that can't start (a refused URL) comes back already done.
  [[nodiscard]] virtual HttpCallPtr Post(std::string_view url, const Form& form, const HttpPostOptions& options) = 0;
  // Moves every request on as far as it can without waiting and completes the finished ones.
  virtual void Poll() = 0;
  // Waits until a request has network activity or its own timer is due, at most maxMilliseconds;
  // returns at once when nothing is in flight. Gives the number of sockets with activity.
  virtual int WaitForSockets(int /*maxMilliseconds*/) { return 0; }
};

// http:// or https:// (any letter case) followed by a host; no spaces or control bytes.
[[nodiscard]] bool IsHttpUrl(std::string_view url);
// The already-done call of a post to a URL that IsHttpUrl refuses.
[[nodiscard]] HttpCallPtr RefusedUrlCall();

}  // namespace engine
