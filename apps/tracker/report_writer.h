#pragma once
// ReportWriter: stores the reports of every request, many to a transaction, with no thread of its
// own.
//
// The first write that finds no commit running commits at once, on its own thread, and with it
// every write queued meanwhile (group commit); the others only queue and are completed by whoever
// commits their group. A write's `done` runs once the transaction holding it has committed or
// failed, so an answer that says "stored" only goes out once the report is in the database. When
// more writes queued during a commit, the committer hands their group to `post` (a serving
// thread) rather than committing on and keeping its own request's answer waiting.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "apps/tracker/report_store.h"

namespace tracker {

class ReportWriter {
 public:
  using Task = std::function<void()>;

  // Without `post` the committing thread also commits the groups that queue while it works.
  explicit ReportWriter(ReportStore& store, std::function<void(Task)> post = {});
  ~ReportWriter();  // Stop()
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Stores the write; `done` runs when its outcome is set, on the thread that committed it (maybe
  // this one, before Submit returns). `write` must live until then. After Stop the write is done
  // on the calling thread.
  void Submit(ReportWrite& write, Task done);
  // The same, waiting until the write is committed or has failed.
  void Submit(ReportWrite& write);
  // Waits for the commit in progress; later writes are done on their callers' threads.
  void Stop();

  // Transactions committed so far and the writes they held (for tests and benchmarks).
  [[nodiscard]] std::uint64_t transactions() const;
  [[nodiscard]] std::uint64_t writes() const;

 private:
  struct Pending {
    ReportWrite* write;
    Task done;
  };
  // Called with the lock held and committing_ set; returns with the lock released.
  void CommitGroups(std::unique_lock<std::mutex>& lock);

  ReportStore& store_;
  std::function<void(Task)> post_;
  mutable std::mutex mutex_;
  std::condition_variable settled_;  // a commit ended: blocking submitters and Stop look again
  std::vector<Pending> queue_;
  bool committing_ = false;  // someone commits, or a group's commit is posted
  bool stopping_ = false;
  std::uint64_t transactions_ = 0;
  std::uint64_t writes_ = 0;
};

}  // namespace tracker
