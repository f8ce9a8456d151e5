/*
 * Decides which URLs may be posted to and builds the finished call that answers a refused one, so
 * callers handle a refusal like any other result.
 */
#include "platform/net/http_transport.h"

#include <memory>
#include <string>

namespace engine {
namespace {

// Folds ASCII capitals in a alone, so b must be given in lower case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

bool IsHttpUrl(std::string_view url) {
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  const std::size_t end = url.find("://");
  if (end == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, end);
  if (!EqualsNoCase(scheme, "http") && !EqualsNoCase(scheme, "https")) return false;
  const std::string_view rest = url.substr(end + 3);
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

HttpCallPtr RefusedUrlCall() {
  auto call = std::make_shared<HttpCall>();
  call->Complete(HttpResult{0, std::string(kHttpUrlRefusedError), {}});
  return call;
}

}  // namespace engine
