/*
 * Prints stored reports from a database opened read-only: a failed open puts the reason on err and
 * returns 1, otherwise each report becomes one line on out.
 */
#include "apps/tracker/print_reports.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "apps/tracker/report_store.h"
#include "apps/tracker/report_summary.h"

namespace tracker {

std::string UtcTimeText(std::int64_t ms) {
  // Division rounds toward zero, so times before 1970 are shifted to round down, which keeps
  // millis within 0 to 999: -1 ms gives second -1 and 999 ms, where plain division would leave -1
  // ms.
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const int millis = static_cast<int>(ms - seconds * 1000);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (::gmtime_r(&t, &utc) == nullptr) return std::to_string(ms) + "ms";
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

int PrintReports(const PrintReportsOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto store = ReportStore::OpenForReading(options.databasePath, error);
  if (store == nullptr) {
    err << "tracker: " << error << "\n";
    return 1;
  }
  for (const StoredReport& report : store->Latest(options.endpoint, options.limit)) {
    out << UtcTimeText(report.receivedMs) << ' ' << report.endpoint << " player="
        << (report.playerId ? std::to_string(*report.playerId) : std::string("-")) << ' '
        << ReportSummary(report.endpoint, report.fieldsJson) << '\n';
  }
  out.flush();
  return 0;
}

}  // namespace tracker
