/*
 * Turns a count of finished runs into progress text on the stream given at construction. Update
 * stores the count and decides whether the state is worth writing; Bar and Line only format, so
 * Update and Finish share them. Elapsed time counts from construction, when the clock is first
 * read. Finish writes the last stored count, and after it further calls to either do nothing.
 */
#include "apps/runner/level_validation_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace runner {
namespace {

constexpr int kBarWidth = 30;
constexpr double kRedrawSeconds = 0.1;

// Extrapolates the mean time per run: 120 of 480 done in 12 s is 0.1 s each, so 360 more take 36
// s. Testing done >= total first keeps the unsigned subtraction from wrapping.
std::string Left(std::size_t done, std::size_t total, double elapsed) {
  if (done >= total) return "done";
  if (done == 0 || elapsed <= 0) return "time left unknown";
  const double left = elapsed / static_cast<double>(done) * static_cast<double>(total - done);
  return "about " + ValidationProgress::Duration(left) + " left";
}

// Truncates, so 479 of 480 shows 99 and 100 appears only once every run is done.
int Percent(std::size_t done, std::size_t total) {
  return total == 0 ? 100
                    : static_cast<int>(100.0 * static_cast<double>(std::min(done, total)) / static_cast<double>(total));
}

}  // namespace

// startedAt_ calls now_, so now_ must stay declared before it in the class.
ValidationProgress::ValidationProgress(std::ostream& out, bool terminal, std::size_t total, std::function<double()> now)
    : out_(out), terminal_(terminal), total_(total), now_(std::move(now)), startedAt_(now_()) {}

std::string ValidationProgress::Duration(double seconds) {
  // Rounding before the split makes 59.6 s read 1:00, not 0:60.
  const auto whole = static_cast<long long>(std::max(0.0, std::round(seconds)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

std::string ValidationProgress::Bar(std::size_t done, std::size_t total, double elapsedSeconds) {
  const int filled = total == 0
                         ? kBarWidth
                         : static_cast<int>(static_cast<double>(kBarWidth) *
                                            static_cast<double>(std::min(done, total)) / static_cast<double>(total));
  char counts[64];
  std::snprintf(counts, sizeof counts, "  %zu/%zu  %3d%%  ", done, total, Percent(done, total));
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]" + counts + Duration(elapsedSeconds) +
         " elapsed, " + Left(done, total, elapsedSeconds);
}

std::string ValidationProgress::Line(std::size_t done, std::size_t total, double elapsedSeconds) {
  char counts[96];
  std::snprintf(counts, sizeof counts, "validation: %zu/%zu runs (%d%%), ", done, total, Percent(done, total));
  return counts + Duration(elapsedSeconds) + " elapsed, " + Left(done, total, elapsedSeconds);
}

void ValidationProgress::Update(std::size_t done) {
  if (finished_) return;
  done_ = done;
  const double now = now_();
  const double elapsed = now - startedAt_;
  if (terminal_) {
    // A changed count is drawn at once; an unchanged one waits out the interval, which keeps the
    // elapsed time moving.
    if (done == drawnDone_ && drawnAt_ >= 0 && now - drawnAt_ < kRedrawSeconds) return;
    // Back to the line's start, the bar, and the rest of an older, longer line cleared.
    out_ << "\r" << Bar(done, total_, elapsed) << "\x1b[K" << std::flush;
    drawnAt_ = now;
    drawnDone_ = done;
    return;
  }
  // With 480 runs, 47 done is still tenth 0 and 48 is tenth 1. The initial drawnDone_ value lets
  // the first call write even at tenth 0.
  const std::size_t tenths = total_ == 0 ? 10 : std::min(done, total_) * 10 / total_;
  if (drawnDone_ == static_cast<std::size_t>(-1) || tenths > tenthsShown_) {
    out_ << Line(done, total_, elapsed) << "\n" << std::flush;
    tenthsShown_ = tenths;
    drawnDone_ = done;
  }
}

void ValidationProgress::Finish() {
  if (finished_) return;
  const double elapsed = now_() - startedAt_;
  if (terminal_) {
    out_ << "\r" << Bar(done_, total_, elapsed) << "\x1b[K\n" << std::flush;
  } else if (done_ != drawnDone_) {
    // Skipped when Update has already written this very count.
    out_ << Line(done_, total_, elapsed) << "\n" << std::flush;
  }
  finished_ = true;
}

}  // namespace runner
