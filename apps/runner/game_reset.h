#pragma once
// ResetGameState: every process-wide piece of the game, its SDK and their stand-ins back as at
// process start (static events, single instances, caches, stored routines). A program makes the
// game once; tests and benchmarks that make it again in the same process call this first.

namespace runner {

void ResetGameState();

}  // namespace runner
