#pragma once
// UrlOpener: hands a web address (a store page, a help page) to the installed backend's opener;
// the headless backend's is the desktop's ("xdg-open"). Only http and https addresses are
// opened; the address goes to the opener as one argument, never through a shell, so nothing in
// it can run as a command. Tests see what would have been opened through their TestBackend.
//
//   engine::UrlOpener::Open("https://play.google.com/store/apps/details?id=com.tovan.runner");

#include <string>
#include <string_view>

namespace engine {

class UrlOpener {
 public:
  // False, with an error entry, when the address is refused, the backend has no opener or the
  // opener could not start.
  static bool Open(std::string_view url);

  // Starts `xdg-open url` without waiting for it; the child is reaped in the background.
  static bool OpenWithDesktop(const std::string& url);
};

}  // namespace engine
