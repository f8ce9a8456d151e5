#include "tests/support/display_environment.h"

#include <dlfcn.h>
#include <link.h>

#if defined(RUNNER_SANITIZED)
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#endif

namespace testing_support {

bool DisplayRequired() {
  const char* required = std::getenv("RUNNER_REQUIRE_DISPLAY");
  return required != nullptr && std::strcmp(required, "1") == 0;
}

void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The main program has no name here; it is never unloaded anyway.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          (void)dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

namespace {
const char* skipLeakCheckBecause = nullptr;
}  // namespace

void SkipTheLeakCheckWhenAlone(const char* why) { skipLeakCheckBecause = why; }

}  // namespace testing_support

#if defined(RUNNER_SANITIZED)
namespace {

// LeakSanitizer's check stops every thread of the process to read it, and its tracer crashed
// ("Tracer caught signal 11") after window tests had passed on a loaded machine: the OpenGL
// driver's worker threads end on their own some time after their window is gone, and one caught
// half-way out of the process breaks the tracer. So the check runs here, once every test of the
// process has run, after waiting (a few seconds at most) until the main thread is the only one
// left; it fails the process on a leak exactly as the check at exit does, which then does not run.
std::size_t ThreadsOfThisProcess() {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

class LeakCheckAfterTheTests : public ::testing::Environment {
 public:
  void TearDown() override {
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    if (testing_support::skipLeakCheckBecause != nullptr && tests.test_to_run_count() == 1) {
      std::fprintf(stderr, "No leak check for this process: %s\n", testing_support::skipLeakCheckBecause);
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(tests.Passed() ? 0 : 1);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadsOfThisProcess() > 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    __lsan_do_leak_check();
  }
};

[[maybe_unused]] ::testing::Environment* const leakCheck =
    ::testing::AddGlobalTestEnvironment(new LeakCheckAfterTheTests);

}  // namespace
#endif

// LeakSanitizer reads this list at exit in every binary that uses the display guard (this file is
// linked in with it). Only third-party libraries belong here, each for a leak seen in a run:
//   libdbus  the session bus connection SDL's video start makes, which SDL frees only in SDL_Quit,
//            never called here because each window ends just its own subsystem.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
