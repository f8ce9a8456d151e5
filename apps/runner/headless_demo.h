#pragma once
// The headless demo: a small world run for a number of simulated seconds, telling what happens.
// It stands in for the game until the game's own scenes exist.

#include <ostream>

#include <optional>

#include "apps/runner/backend_demo.h"
#include "apps/runner/options.h"

namespace runner {

// Runs the world and writes what it did to `out`. Returns the process exit code. With back-end
// settings the tracking client boots in the world and reports a level step.
int RunHeadlessDemo(const Options& options, const std::optional<BackendSettings>& backend, std::ostream& out);

}  // namespace runner
