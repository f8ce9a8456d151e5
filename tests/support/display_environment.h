#pragma once
// The guard every test that needs a display starts with (in its body or its fixture's SetUp):
//
//   TEST(GlRenderer, ClearsToTheSky) {
//     RUNNER_SKIP_WITHOUT_DISPLAY();
//     ...open the window...
//   }
//
// Without a display ($DISPLAY unset, or set but no window opens on it) the test is skipped with
// the reason, unless $RUNNER_REQUIRE_DISPLAY is 1 (./test sets it once it has started Xvfb):
// then it fails, so a broken display never passes as a run of skipped tests.
// The window probe lives in this header, so the support library links no SDL: only binaries that
// open windows include it. The lines of its .cpp come into each such binary with the guard: they
// pin the display's libraries and tell LeakSanitizer what those libraries keep until exit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/sdl_window.h"

namespace testing_support {

// $RUNNER_REQUIRE_DISPLAY is "1".
[[nodiscard]] bool DisplayRequired();

// Keeps every shared library loaded now in memory until the process ends. SDL loads the OpenGL
// driver with each window and unloads it with the window; the driver's own allocations then lose
// their last reference at the unload and LeakSanitizer can no longer tell whose they were.
// Pinned after the first window, the driver is loaded once, as in the app.
void PinLoadedLibraries();

// For a test after which LeakSanitizer cannot read its process: its tracer crashes ("Tracer caught
// signal 11") while reading the main thread, seen only when ctest starts that test alone. When it
// is the only test its process runs, the process then ends after the tests, with gtest's result,
// without the leak check, and says why; in a run of several tests the check runs as always.
void SkipTheLeakCheckWhenAlone(const char* why);

// Why no window can be opened here, or empty when one can. Asked of the display once per process
// with a small hidden window, closed again before the answer, so the test may open its own.
[[nodiscard]] inline const std::string& NoDisplayReason() {
  static const std::string reason = [] {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
      return std::string("no display: $DISPLAY is unset (./test starts Xvfb for the window tests)");
    std::string error;
    auto probe = engine::SdlWindow::Open({.title = "display probe", .width = 16, .height = 16, .hidden = true}, error);
    if (!probe) return "no window opens on $DISPLAY " + std::string(display) + ": " + error;
    PinLoadedLibraries();
    return std::string();
  }();
  return reason;
}

}  // namespace testing_support

#define RUNNER_SKIP_WITHOUT_DISPLAY()                                                  \
  do {                                                                                 \
    const std::string& runner_why_ = ::testing_support::NoDisplayReason();             \
    if (!runner_why_.empty()) {                                                        \
      if (::testing_support::DisplayRequired())                                        \
        GTEST_FAIL() << runner_why_ << " ($RUNNER_REQUIRE_DISPLAY=1)";                 \
      GTEST_SKIP() << runner_why_;                                                     \
    }                                                                                  \
  } while (false)
