#pragma once
// ReportWriter: one thread that stores the reports of every request thread, many to a transaction.
//
// A request thread hands its write over and waits until the transaction holding it has committed,
// so an answer that says "stored" is only sent once the report is in the database. Under load the
// writes that arrive while one transaction commits go together into the next (group commit).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "apps/tracker/report_store.h"

namespace tracker {

class ReportWriter {
 public:
  explicit ReportWriter(ReportStore& store);
  ~ReportWriter();  // Stop()
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Blocks until the write is committed or has failed; its outcome is then set. After Stop the
  // write is done on the calling thread.
  void Submit(ReportWrite& write);
  // Stores what is queued, then ends the thread.
  void Stop();

  // Transactions committed so far and the writes they held (for tests and benchmarks).
  [[nodiscard]] std::uint64_t transactions() const;
  [[nodiscard]] std::uint64_t writes() const;

 private:
  void Run();

  ReportStore& store_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the writer: work or stop
  std::condition_variable done_;  // the submitters: a batch ended
  std::vector<ReportWrite*> queue_;
  std::uint64_t queued_ = 0;     // tickets handed out
  std::uint64_t completed_ = 0;  // every ticket up to this one is done
  std::uint64_t transactions_ = 0;
  std::uint64_t writes_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tracker
