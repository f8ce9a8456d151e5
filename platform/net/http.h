#pragma once
// Http: the process-wide HTTP client. Game and SDK code post through it and wait in a routine:
//
//   auto call = engine::Http::Post(url, engine::Form().Add("gameId", "7"), {.timeoutSeconds = 5});
//   co_yield engine::WaitForHttp(call);
//
// Posting makes an HttpModule in the current world, which polls the transport at the start of
// every frame; without a world the caller polls. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/world.h"
#include "platform/net/http_transport.h"

namespace engine {

class Http {
 public:
  // URLs other than http and https come back done with kHttpUrlRefusedError; nothing is sent.
  [[nodiscard]] static HttpCallPtr Post(std::string_view url, const Form& form, const HttpPostOptions& options = {});
  static void Poll();
  // See HttpTransport::WaitForSockets: lets a loop wait for the network instead of sleeping.
  static int WaitForSockets(int maxMilliseconds);

  // The transport in use; a CurlTransport is made on first use.
  [[nodiscard]] static HttpTransport& transport();
  // Installs a transport (null: a CurlTransport again, made on next use) and hands back the
  // previous one, whose requests still in flight are the caller's to keep or drop.
  static std::unique_ptr<HttpTransport> SetTransport(std::unique_ptr<HttpTransport> transport);

  // A PEM file: when set, HTTPS trusts only its CAs (tests trust their own CA this way).
  static void SetCaBundle(std::string path);
  [[nodiscard]] static const std::string& caBundle();
  // A PEM file of CRLs: when set, every certificate of a chain must be covered by it and not be
  // revoked. Without it revocation is not checked.
  static void SetCrlFile(std::string path);
  [[nodiscard]] static const std::string& crlFile();
};

// Installs a transport for its lifetime and puts the previous one back.
class ScopedHttpTransport {
 public:
  explicit ScopedHttpTransport(std::unique_ptr<HttpTransport> transport)
      : previous_(Http::SetTransport(std::move(transport))) {}
  ~ScopedHttpTransport() { Http::SetTransport(std::move(previous_)); }
  ScopedHttpTransport(const ScopedHttpTransport&) = delete;
  ScopedHttpTransport& operator=(const ScopedHttpTransport&) = delete;

 private:
  std::unique_ptr<HttpTransport> previous_;
};

// Polls Http at the input phase of its world's frames, so requests move on while frames run.
class HttpModule final : public WorldModule {
 public:
  explicit HttpModule(World& /*world*/) {}
  void OnPhase(Phase phase) override;
};

}  // namespace engine
