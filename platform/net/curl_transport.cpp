/*
 * Runs form posts through one libcurl multi handle driven by an epoll set. Post only queues a
 * request; Poll later feeds ready sockets and the due timer to libcurl, starts queued requests and
 * collects finished ones. libcurl answers through callbacks: OnSocket keeps the epoll set in step
 * with the sockets it watches, and OnTimer records when it next wants to be called. Each request
 * ends in Release, which frees its curl handles, and its call is completed with a result unless it
 * was cancelled first. Nothing here locks, so a transport's calls belong on one thread.
 */
#include "platform/net/curl_transport.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "platform/device/application.h"
#include "platform/net/http.h"

namespace engine {

// The state of one post. libcurl keeps raw pointers to it and into its buffers while the transfer
// runs, so it is held by unique_ptr: its address stays the same when requests_ grows.
struct CurlTransport::Request {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  HttpCallPtr call;
  std::string url;
  std::string body;  // sent from here, so it lives as long as the transfer
  std::string caBundle;
  std::string crlFile;
  HttpPostOptions options;
  // Bytes of body already handed over by OnReadBody; used by chunked posts alone.
  std::size_t sent = 0;
  std::string received;
  std::size_t maxBody = 0;
  bool overflow = false;
  // Set by Release. The entry stays in requests_ until the end of Poll, so loops over the list are
  // not disturbed.
  bool finished = false;
  char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

// The steady clock, so that changing the system time neither fires nor delays a timer.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

HttpCallPtr FailedCall(std::string error) {
  auto call = std::make_shared<HttpCall>();
  call->Complete(HttpResult{0, std::move(error), {}});
  return call;
}

// Rounds up, so a tiny time-out such as 0.0004 s becomes 1 ms and not 0, which would mean no
// limit. NaN fails the comparison and also gives 0. The cap keeps the value within a 32-bit long.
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
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  // After a failure here or below multi_ stays null, and Post answers with an already failed call.
  if (epoll_ < 0) return;
  multi_ = curl_multi_init();
  if (multi_ == nullptr) return;
  curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &OnSocket);
  curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &OnTimer);
  curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, this);
}

CurlTransport::~CurlTransport() {
  for (auto& r : requests_) {
    HttpCallPtr call = r->call;
    // Easy handles leave the multi handle before it is cleaned up. A call that was cancelled keeps
    // its cancel error, as Complete ignores a second result.
    Release(*r);
    call->Complete(HttpResult{0, std::string(kHttpTransportClosedError), {}});
  }
  requests_.clear();
  waiting_.clear();
  if (multi_ != nullptr) curl_multi_cleanup(Multi(multi_));
  // Closed last, so socket changes libcurl reports during its cleanup still find the epoll set
  // open.
  if (epoll_ >= 0) ::close(epoll_);
}

HttpCallPtr CurlTransport::Post(std::string_view url, const Form& form, const HttpPostOptions& options) {
  if (!IsHttpUrl(url)) return RefusedUrlCall();
  if (multi_ == nullptr) return FailedCall("HTTP client could not start");

  // Only what the call itself needs happens here; the transfer is set up when it starts in Poll.
  auto request = std::make_unique<Request>();
  Request& r = *request;
  r.call = std::make_shared<HttpCall>();
  r.url = std::string(url);
  r.body = form.UrlEncoded();
  // Copied at posting time: a later change of the bundle or CRL file does not touch requests
  // already queued.
  r.caBundle = Http::caBundle();
  r.crlFile = Http::crlFile();
  r.options = options;
  r.maxBody = maxBodyBytes_;
  HttpCallPtr call = r.call;
  waiting_.push_back(&r);
  requests_.push_back(std::move(request));
  return call;
}

// Sets up the transfer and adds it to the multi handle. On false the request may be half built;
// StartWaiting then releases it and fails its call.
bool CurlTransport::Begin(Request& r) {
  r.easy = curl_easy_init();
  if (r.easy == nullptr) return false;
  CURL* e = r.easy;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  // Redirects are not followed; a redirect's status reaches the caller as it is.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Lets CollectFinished get from a finished easy handle back to its Request.
  curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.errorText);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, TimeoutMilliseconds(r.options.timeoutSeconds));
  const std::string agent = Application::identifier() + "/" + Application::version();
  // libcurl copies string options such as this one, so the local may go. The post body, header
  // list and error buffer are not copied and must outlive the transfer.
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());

  curl_easy_setopt(e, CURLOPT_POST, 1L);
  r.headers = curl_slist_append(r.headers, "Content-Type: application/x-www-form-urlencoded");
  // An empty Expect header stops curl from adding its own for large bodies.
  r.headers = curl_slist_append(r.headers, r.options.expect100 ? "Expect: 100-continue" : "Expect:");
  if (r.options.chunked) {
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
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBody));

  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!r.caBundle.empty()) {
    // Only the named bundle: the system's CA folder would widen the trust again.
    curl_easy_setopt(e, CURLOPT_CAINFO, r.caBundle.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  if (!r.crlFile.empty()) curl_easy_setopt(e, CURLOPT_CRLFILE, r.crlFile.c_str());
  return curl_multi_add_handle(Multi(multi_), e) == CURLM_OK;
}

// Starts queued requests, oldest first. The budget counts from the start of the poll, so socket
// work uses it up too: if that took 0.3 ms of the 0.25 ms allowed, exactly one request is started.
void CurlTransport::StartWaiting(double pollStartedAt) {
  bool startedOne = false;
  while (!waiting_.empty()) {
    // Always one a poll, so requests move on however slow the machine; more while the poll is
    // within its budget.
    if (startedOne && SteadySeconds() - pollStartedAt >= kStartBudgetSeconds) break;
    Request* r = waiting_.front();
    waiting_.pop_front();
    if (r->finished) continue;  // cancelled while waiting
    // Set before Begin, so a failed start counts as well and a run of failures can't exceed the
    // budget unchecked.
    startedOne = true;
    if (!Begin(*r)) {
      HttpCallPtr call = r->call;
      Release(*r);
      call->Complete(HttpResult{0, "HTTP client could not start a request", {}});
      continue;
    }
    DriveTimer();  // a new request sets a due timer: its connection opens now
  }
}

// Called by libcurl when its interest in a socket changes. The descriptor stored in the event is
// what Poll hands back to libcurl.
int CurlTransport::OnSocket(void* /*easy*/, int socket, int what, void* transport, void* /*socketData*/) {
  auto& self = *static_cast<CurlTransport*>(transport);
  if (what == CURL_POLL_REMOVE) {
    ::epoll_ctl(self.epoll_, EPOLL_CTL_DEL, socket, nullptr);
    return 0;
  }
  epoll_event event{};
  event.data.fd = socket;
  if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) event.events |= EPOLLIN;
  if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) event.events |= EPOLLOUT;
  // Tries to modify first and adds on ENOENT, so no record of registered sockets is needed.
  if (::epoll_ctl(self.epoll_, EPOLL_CTL_MOD, socket, &event) != 0 && errno == ENOENT)
    ::epoll_ctl(self.epoll_, EPOLL_CTL_ADD, socket, &event);
  return 0;
}

// Only notes the due time, as libcurl must not be re-entered from its own callback. At 100.0 s a
// time-out of 250 gives 100.25; 0 is due at once and a negative one clears the timer.
int CurlTransport::OnTimer(void* /*multi*/, long timeoutMs, void* transport) {
  auto& self = *static_cast<CurlTransport*>(transport);
  self.timerDue_ = timeoutMs < 0 ? -1 : SteadySeconds() + static_cast<double>(timeoutMs) / 1000.0;
  return 0;
}

void CurlTransport::DriveTimer() {
  if (timerDue_ < 0 || SteadySeconds() < timerDue_) return;
  timerDue_ = -1;  // libcurl sets the next one from inside the call
  int running = 0;
  curl_multi_socket_action(Multi(multi_), CURL_SOCKET_TIMEOUT, 0, &running);
}

// Cancelled transfers go first, so no more work is spent on them. Collecting comes after all the
// steps that can finish a transfer, so its result is delivered in the same poll.
void CurlTransport::Poll() {
  for (auto& r : requests_)
    if (r->call->cancelled()) Release(*r);
  if (multi_ != nullptr && !requests_.empty()) {
    const double startedAt = SteadySeconds();
    epoll_event events[64];
    // A zero time-out never blocks. With more than 64 ready sockets the rest stay ready for a
    // later poll.
    const int ready = ::epoll_wait(epoll_, events, 64, 0);
    for (int i = 0; i < ready; ++i) {
      int mask = 0;
      if ((events[i].events & EPOLLIN) != 0) mask |= CURL_CSELECT_IN;
      if ((events[i].events & EPOLLOUT) != 0) mask |= CURL_CSELECT_OUT;
      // epoll reports errors and hang-ups even though OnSocket never asks for them; libcurl must
      // hear of them to end the transfer.
      if ((events[i].events & (EPOLLERR | EPOLLHUP)) != 0) mask |= CURL_CSELECT_ERR;
      int running = 0;
      curl_multi_socket_action(Multi(multi_), events[i].data.fd, mask, &running);
    }
    DriveTimer();
    StartWaiting(startedAt);
    CollectFinished();
  }
  std::erase_if(requests_, [](const auto& r) { return r->finished; });
}

void CurlTransport::CollectFinished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Request* r = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &r);
    // Copied out now, because Finish removes the easy handle and the message is not valid after
    // that.
    const CURLcode code = message->data.result;
    if (r != nullptr) Finish(*r, code);
  }
}

int CurlTransport::MillisecondsToTimer() const {
  if (timerDue_ < 0) return -1;
  // Rounded up: with 0.4 ms left the answer is 1, so a wait doesn't end just before the timer is
  // due. An overdue timer gives 0.
  return std::max(0, static_cast<int>(std::ceil((timerDue_ - SteadySeconds()) * 1000.0)));
}

int CurlTransport::WaitForSockets(int maxMilliseconds) {
  // Nothing to wait for: return at once instead of sleeping the whole time.
  if (multi_ == nullptr || requests_.empty()) return 0;
  if (!waiting_.empty()) return 0;  // the next Poll has requests to start
  // A negative time-out would make epoll_wait block without limit. With a maximum of 16 and a
  // timer due in 5 ms, the wait is 5.
  int wait = std::max(0, maxMilliseconds);
  if (const int timer = MillisecondsToTimer(); timer >= 0) wait = std::min(wait, timer);
  epoll_event events[64];
  // Level-triggered: whatever is ready stays ready for the Poll that follows.
  const int ready = ::epoll_wait(epoll_, events, 64, wait);
  // A failed or interrupted wait gives -1, reported as no activity.
  return std::max(0, ready);
}

std::size_t CurlTransport::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t bytes = size * count;
  // received never exceeds maxBody, so the subtraction can't wrap. With a limit of 10 and 8 bytes
  // held, 2 more fit and 3 abort the transfer.
  if (bytes > r.maxBody - r.received.size()) {
    r.overflow = true;
    return 0;  // aborts the transfer
  }
  r.received.append(data, bytes);
  return bytes;
}

// Feeds a chunked body piece by piece; returning 0 tells libcurl it is complete. A body of 20000
// bytes read through a 16384-byte buffer gives 16384, 3616, then 0.
std::size_t CurlTransport::OnReadBody(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& r = *static_cast<Request*>(user);
  const std::size_t n = std::min(size * count, r.body.size() - r.sent);
  std::copy_n(r.body.data() + r.sent, n, buffer);
  r.sent += n;
  return n;
}

// Turns curl's outcome into a result. Any HTTP answer counts as success here, so a 404 arrives as
// a status with an empty error.
void CurlTransport::Finish(Request& r, int code) {
  HttpResult result;
  if (code == CURLE_OK) {
    curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &result.status);
    result.body = std::move(r.received);
  } else if (r.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = BodyTooLargeError(r.maxBody);
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.error = HttpTimeoutError(r.options.timeoutSeconds);
  } else {
    // curl's own texts name hosts, ports and TLS problems, never the body.
    result.error = r.errorText[0] != '\0' ? std::string(r.errorText) : curl_easy_strerror(static_cast<CURLcode>(code));
  }
  HttpCallPtr call = r.call;
  Release(r);
  call->Complete(std::move(result));
}

// Frees what curl holds for a request; repeated calls do nothing. The handle leaves the multi
// handle before its cleanup, and the header list goes last because the handle still points to it.
// A request never begun has neither.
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
