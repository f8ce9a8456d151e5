#pragma once
// ValidationProgress: how far the runs of a level validation are, on stderr. On a terminal a
// bar redrawn in place (at most ten times a second, and at each change of the count); elsewhere
// (a pipe, a log file) a plain line at each further tenth of the runs, so a log is not flooded.
// Each shows the runs done of the total, the percentage, the time elapsed and an estimate of the
// time left (from the pace so far).
//
//   runner::ValidationProgress progress(std::cerr, ::isatty(STDERR_FILENO) != 0, total, wallSeconds);
//   progress.Update(done);  // as often as wished
//   progress.Finish();

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace runner {

class ValidationProgress {
 public:
  // `now` gives wall seconds (any origin).
  ValidationProgress(std::ostream& out, bool terminal, std::size_t total, std::function<double()> now);

  void Update(std::size_t done);
  // The last state drawn, and on a terminal the line ended.
  void Finish();

  // "[#########...........]  120/480   25%  0:12 elapsed, about 0:36 left"
  [[nodiscard]] static std::string Bar(std::size_t done, std::size_t total, double elapsedSeconds);
  // "validation: 120/480 runs (25%), 0:12 elapsed, about 0:36 left"
  [[nodiscard]] static std::string Line(std::size_t done, std::size_t total, double elapsedSeconds);
  // "0:07", "12:30", "1:02:03".
  [[nodiscard]] static std::string Duration(double seconds);

 private:
  std::ostream& out_;
  bool terminal_;
  std::size_t total_;
  std::function<double()> now_;
  double startedAt_;
  std::size_t done_ = 0;  // the latest count
  double drawnAt_ = -1;
  std::size_t drawnDone_ = static_cast<std::size_t>(-1);
  std::size_t tenthsShown_ = 0;  // plain lines: the tenths written so far
  bool finished_ = false;
};

}  // namespace runner
