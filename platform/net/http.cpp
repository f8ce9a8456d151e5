/*
 * Keeps one transport and the TLS file paths for the whole process and forwards posts, polls and
 * waits to that transport. Posting creates the default transport when none is set, while polling
 * and waiting do nothing without one.
 */
#include "platform/net/http.h"

#include <utility>

#include "platform/net/curl_transport.h"

namespace engine {
namespace {

struct HttpState {
  std::unique_ptr<HttpTransport> transport;
  std::string caBundle;
  std::string crlFile;
};

HttpState& State() {
  static HttpState state;
  return state;
}

}  // namespace

HttpCallPtr Http::Post(std::string_view url, const Form& form, const HttpPostOptions& options) {
  // Asks the current world for its module, whose input phase then polls this request.
  if (World* world = World::Current()) world->Module<HttpModule>();
  return transport().Post(url, form, options);
}

void Http::Poll() {
  if (HttpTransport* t = State().transport.get()) t->Poll();
}

int Http::WaitForSockets(int maxMilliseconds) {
  HttpTransport* t = State().transport.get();
  return t != nullptr ? t->WaitForSockets(maxMilliseconds) : 0;
}

HttpTransport& Http::transport() {
  auto& t = State().transport;
  if (t == nullptr) t = std::make_unique<CurlTransport>();
  return *t;
}

std::unique_ptr<HttpTransport> Http::SetTransport(std::unique_ptr<HttpTransport> transport) {
  // The old transport is handed back, not destroyed, so its requests are not ended here.
  return std::exchange(State().transport, std::move(transport));
}

void Http::SetCaBundle(std::string path) { State().caBundle = std::move(path); }
const std::string& Http::caBundle() { return State().caBundle; }
void Http::SetCrlFile(std::string path) { State().crlFile = std::move(path); }
const std::string& Http::crlFile() { return State().crlFile; }

// Other phases are ignored, so each frame's input phase polls once.
void HttpModule::OnPhase(Phase phase) {
  if (phase == Phase::Input) Http::Poll();
}

}  // namespace engine
