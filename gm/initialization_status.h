/*
 * Numbers the handshake states and gives each a printable name, usable at compile time.
 */
#pragma once
// InitializationStatus: where the handshake with the tracking server stands.

#include <string_view>

namespace TovanGM {

enum class InitializationStatus {
  Failed = -1,
  NotStarted = 0,
  Initializing = 1,
  RetryingToSolveConnectionProblems = 2,
  WaitingToConnectInternet = 3,
  Initialized = 5,
};

// The views point at string literals, so they stay valid for the whole run.
[[nodiscard]] constexpr std::string_view ToString(InitializationStatus status) {
  switch (status) {
    case InitializationStatus::Failed: return "Failed";
    case InitializationStatus::NotStarted: return "NotStarted";
    case InitializationStatus::Initializing: return "Initializing";
    case InitializationStatus::RetryingToSolveConnectionProblems: return "RetryingToSolveConnectionProblems";
    case InitializationStatus::WaitingToConnectInternet: return "WaitingToConnectInternet";
    case InitializationStatus::Initialized: return "Initialized";
  }
  // Reached only by a number cast to the enum without an enumerator, such as 4, which the list
  // skips.
  return "Unknown";
}

}  // namespace TovanGM
