#pragma once
// UrlOpener: hands a web address to the desktop's opener (a store page, a help page). Only http
// and https addresses are opened; the address goes to the opener as one argument, never through
// a shell, so nothing in it can run as a command. Tests and headless tools install their own
// opener to see what would have been opened.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class UrlOpener {
 public:
  using Opener = std::function<bool(const std::string& url)>;

  // False, with an error entry, when the address is refused or the opener could not start.
  static bool Open(std::string_view url);
  // Null: the desktop opener again ("xdg-open").
  static void SetOpener(Opener opener);

  // Starts `xdg-open url` without waiting for it; the child is reaped in the background.
  static bool OpenWithDesktop(const std::string& url);
};

}  // namespace engine
