#include "platform/device/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/core/log.h"
#include "platform/device/backend_install.h"

extern char** environ;

namespace engine {
namespace {

bool IsWebAddress(std::string_view url) {
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  const auto starts = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts("https://") || starts("http://");
}

}  // namespace

bool UrlOpener::Open(std::string_view url) {
  if (!IsWebAddress(url)) {
    Log::Error("UrlOpener: only http and https addresses are opened, not '" + std::string(url) + "'");
    return false;
  }
  const auto opener = BackendInstall::OpenUrl();
  if (!opener) {
    Log::Error("UrlOpener: this platform has no way to open '" + std::string(url) + "'");
    return false;
  }
  return opener(std::string(url));
}

bool UrlOpener::OpenWithDesktop(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  // argv needs writable strings, so both are local copies that live until posix_spawnp returns.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    Log::Error("UrlOpener: could not start " + program + ": " + std::strerror(error));
    return false;
  }
  // An exited child nobody waits for stays a zombie. The thread copies the pid, so it may outlive
  // this call, and it retries when a signal interrupts waitpid.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace engine
