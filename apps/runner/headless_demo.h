#pragma once
// The headless demo: a small world run for a number of simulated seconds, telling what happens.
// It stands in for the game until the game's own scenes exist.

#include <ostream>

#include "apps/runner/options.h"

namespace runner {

// Runs the world and writes what it did to `out`. Returns the process exit code.
int RunHeadlessDemo(const Options& options, std::ostream& out);

}  // namespace runner
