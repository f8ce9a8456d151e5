#include "platform/net/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "platform/device/application.h"
#include "platform/net/http.h"

namespace engine {

struct CurlTransport::Request {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  HttpCallPtr call;
  std::string body;  // sent from here, so it lives as long as the transfer
  std::size_t sent = 0;
  std::string received;
  std::size_t maxBody = 0;
  bool overflow = false;
  bool finished = false;
  double timeoutSeconds = 0;
  char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

HttpCallPtr FailedCall(std::string error) {
  auto call = std::make_shared<HttpCall>();
  call->Complete(HttpResult{0, std::move(error), {}});
  return call;
}

long TimeoutMilliseconds(double seconds) {
  if (!(seconds > 0)) return 0;  // curl's "never"
  return static_cast<long>(std::min(std::ceil(seconds * 1000.0), 2.0e9));
}

std::string BodyTooLargeError(std::size_t limit) {
  return "Response body larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

CurlTransport::CurlTransport(std::size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes), multi_(nullptr) {
  GlobalInit();
  multi_ = curl_multi_init();
}

CurlTransport::~CurlTransport() {
  for (auto& r : requests_) {
    HttpCallPtr call = r->call;
    Release(*r);
    call->Complete(HttpResult{0, std::string(kHttpTransportClosedError), {}});
  }
  requests_.clear();
  if (multi_ != nullptr) curl_multi_cleanup(Multi(multi_));
}

HttpCallPtr CurlTransport::Post(std::string_view url, const Form& form, const HttpPostOptions& options) {
  if (!IsHttpUrl(url)) return RefusedUrlCall();
  if (multi_ == nullptr) return FailedCall("HTTP client could not start");

  auto request = std::make_unique<Request>();
  Request& r = *request;
  r.easy = curl_easy_init();
  if (r.easy == nullptr) return FailedCall("HTTP client could not start a request");
  r.call = std::make_shared<HttpCall>();
  r.body = form.UrlEncoded();
  r.maxBody = maxBodyBytes_;
  r.timeoutSeconds = options.timeoutSeconds;

  CURL* e = r.easy;
  const std::string target(url);
  curl_easy_setopt(e, CURLOPT_URL, target.c_str());
  // Redirects are not followed; a redirect's status reaches the caller as it is.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.errorText);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, TimeoutMilliseconds(options.timeoutSeconds));
  const std::string agent = Application::identifier() + "/" + Application::version();
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());

  curl_easy_setopt(e, CURLOPT_POST, 1L);
  r.headers = curl_slist_append(r.headers, "Content-Type: application/x-www-form-urlencoded");
  // An empty Expect header stops curl from adding its own for large bodies.
  r.headers = curl_slist_append(r.headers, options.expect100 ? "Expect: 100-continue" : "Expect:");
  if (options.chunked) {
    r.headers = curl_slist_append(r.headers, "Transfer-Encoding: chunked");
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnReadBody);
    curl_easy_setopt(e, CURLOPT_READDATA, &r);
  } else {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headers);

  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  // Refuses early when the announced length is already too much.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));

  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!Http::caBundle().empty()) {
    // Only the named bundle: the system's CA folder would widen the trust again.
    curl_easy_setopt(e, CURLOPT_CAINFO, Http::caBundle().c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  if (!Http::crlFile().empty()) curl_easy_setopt(e, CURLOPT_CRLFILE, Http::crlFile().c_str());

  if (curl_multi_add_handle(Multi(multi_), e) != CURLM_OK) {
    Release(r);
    return FailedCall("HTTP client could not queue a request");
  }
  HttpCallPtr call = r.call;
  requests_.push_back(std::move(request));
  return call;
}

void CurlTransport::Poll() {
  for (auto& r : requests_)
    if (r->call->cancelled()) Release(*r);
  if (multi_ != nullptr && std::any_of(requests_.begin(), requests_.end(), [](auto& r) { return !r->finished; })) {
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      Request* r = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &r);
      if (r != nullptr) Finish(*r, code);
    }
  }
  std::erase_if(requests_, [](const auto& r) { return r->finished; });
}

int CurlTransport::WaitForSockets(int maxMilliseconds) {
  // curl_multi_poll would wait the whole time with nothing to do.
  if (multi_ == nullptr || requests_.empty()) return 0;
  int active = 0;
  curl_multi_poll(Multi(multi_), nullptr, 0, std::max(0, maxMilliseconds), &active);
  return active;
}

std::size_t CurlTransport::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  if (bytes > r.maxBody - r.received.size()) {
    r.overflow = true;
    return 0;  // aborts the transfer
  }
  r.received.append(data, bytes);
  return bytes;
}

std::size_t CurlTransport::OnReadBody(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t n = std::min(size * count, r.body.size() - r.sent);
  std::copy_n(r.body.data() + r.sent, n, buffer);
  r.sent += n;
  return n;
}

void CurlTransport::Finish(Request& r, int code) {
  HttpResult result;
  if (code == CURLE_OK) {
    curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &result.status);
    result.body = std::move(r.received);
  } else if (r.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = BodyTooLargeError(r.maxBody);
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.error = HttpTimeoutError(r.timeoutSeconds);
  } else {
    // curl's own texts name hosts, ports and TLS problems, never the body.
    result.error = r.errorText[0] != '\0' ? std::string(r.errorText) : curl_easy_strerror(static_cast<CURLcode>(code));
  }
  HttpCallPtr call = r.call;
  Release(r);
  call->Complete(std::move(result));
}

void CurlTransport::Release(Request& r) {
  if (r.finished) return;
  r.finished = true;
  if (r.easy != nullptr) {
    if (multi_ != nullptr) curl_multi_remove_handle(Multi(multi_), r.easy);
    curl_easy_cleanup(r.easy);
    r.easy = nullptr;
  }
  curl_slist_free_all(r.headers);
  r.headers = nullptr;
}

}  // namespace engine
