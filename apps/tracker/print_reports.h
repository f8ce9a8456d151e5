#pragma once
// `tracker --print-reports`: the latest stored reports, one line each, oldest first:
//   2025-12-17T10:04:05.123Z updateSession player=1234567890 duration=95s rewarded=1 interstitial=2 banner=3
// with what follows the player as ReportSummary words it (no receipt, no push token). Works
// beside a running server (the database is in WAL mode and opened read-only).

#include <ostream>

#include "apps/tracker/tracker_options.h"

namespace tracker {

// Exit status: 0 when printed (even nothing), 1 when the database cannot be read.
int PrintReports(const PrintReportsOptions& options, std::ostream& out, std::ostream& err);

// Milliseconds since 1970 UTC as 2025-12-17T10:04:05.123Z.
std::string UtcTimeText(std::int64_t ms);

}  // namespace tracker
