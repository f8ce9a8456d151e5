#pragma once
// ReportSummary: a stored report as one line for people to read, in words of its endpoint:
//   updateSessionData  entries=2: 77_1734430000 30s 3 impressions (Banner 1, Fullscreen 2); ...
//   payment            subscription=no userInitiated=yes price=4.99 currency=EUR
//                      receipt=<812 bytes sha256:1a2b3c4d5e6f>
// The receipt and the push token are the player's secrets: only their length and the start of
// their SHA-256 are shown, enough to tell two apart. Every value the client sent is quoted when it
// holds a blank, a quote or a control character, so one report is always one line.

#include <string>

namespace tracker {

// The fields as the store holds them (a JSON object); a line that says so when they are not.
[[nodiscard]] std::string ReportSummary(const std::string& endpoint, const std::string& fieldsJson);

}  // namespace tracker
