// tracker: the reference tracking server. See apps/tracker/README.md and tracker_server.h.

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "apps/tracker/http_server.h"
#include "apps/tracker/print_reports.h"
#include "apps/tracker/tracker_options.h"
#include "apps/tracker/tracker_server.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tracker::ParsedArgs parsed = tracker::ParseTrackerArgs(args);
  if (parsed.help) {
    std::fputs(tracker::TrackerUsage(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tracker: %s\n%s", parsed.error.c_str(), tracker::TrackerUsage());
    return 2;
  }
  if (parsed.printReports) return tracker::PrintReports(*parsed.printReports, std::cout, std::cerr);

  // Every connection is an open file; the soft limit is often far below what the system allows.
  const std::uint64_t files = tracker::RaiseOpenFileLimit();
  if (files != 0 && files < static_cast<std::uint64_t>(parsed.options->maxConnections) + 64)
    std::fprintf(stderr, "tracker: only %llu open files allowed; connections past that wait in the kernel\n",
                 static_cast<unsigned long long>(files));

  // Signals are taken by sigwait below, so every thread started from here on has them blocked;
  // a peer that hangs up mid-answer must not end the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  tracker::TrackerServer server(*parsed.options);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "tracker: %s\n", error.c_str());
    return 1;
  }
  // Launchers read the port from this one line.
  std::printf("tracker listening on %s\n", server.baseUrl().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::fprintf(stderr, "tracker: %s, stopping\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
  server.Stop();
  std::fprintf(stderr, "tracker: stopped\n");
  return 0;
}
