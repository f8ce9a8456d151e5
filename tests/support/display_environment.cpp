#include "tests/support/display_environment.h"

#include <dlfcn.h>
#include <link.h>

#if defined(RUNNER_SANITIZED)
#include <sanitizer/lsan_interface.h>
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

}  // namespace testing_support

#if defined(RUNNER_SANITIZED)
namespace {

// LeakSanitizer's check at exit twice crashed its own tracer thread ("Tracer caught signal 11")
// after a window test had passed, on a loaded machine, while the display's libraries were being
// torn down at exit. The same check runs here instead, once every test of the process has run and
// before anything is torn down; it fails the process on a leak exactly as the check at exit does,
// which then does not run again.
class LeakCheckAfterTheTests : public ::testing::Environment {
 public:
  void TearDown() override { __lsan_do_leak_check(); }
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
