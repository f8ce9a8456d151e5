#include "apps/tracker/report_writer.h"

namespace tracker {

ReportWriter::ReportWriter(ReportStore& store, std::function<void(Task)> post)
    : store_(store), post_(std::move(post)) {}

ReportWriter::~ReportWriter() { Stop(); }

void ReportWriter::Submit(ReportWrite& write, Task done) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    ReportWrite* one[] = {&write};
    store_.Write(one);
    done();
    return;
  }
  queue_.push_back({&write, std::move(done)});
  if (committing_) return;  // the one committing now, or the next group's commit, takes it
  committing_ = true;
  if (post_) {
    lock.unlock();
    post_([this] {
      std::unique_lock next(mutex_);
      CommitGroups(next);
    });
    return;
  }
  CommitGroups(lock);
}

void ReportWriter::Submit(ReportWrite& write) {
  bool finished = false;
  Submit(write, [this, &finished] {
    std::lock_guard lock(mutex_);
    finished = true;
    settled_.notify_all();
  });
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return finished; });
}

void ReportWriter::Stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  settled_.wait(lock, [&] { return !committing_; });
}

std::uint64_t ReportWriter::transactions() const {
  std::lock_guard lock(mutex_);
  return transactions_;
}

std::uint64_t ReportWriter::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void ReportWriter::CommitGroups(std::unique_lock<std::mutex>& lock) {
  std::vector<Pending> group;
  std::vector<ReportWrite*> writes;
  while (true) {
    group.swap(queue_);
    lock.unlock();
    writes.clear();
    for (const Pending& pending : group) writes.push_back(pending.write);
    store_.Write(writes);
    lock.lock();
    ++transactions_;
    writes_ += writes.size();
    const bool more = !queue_.empty();
    if (!more) committing_ = false;
    settled_.notify_all();
    lock.unlock();
    // The next group commits on another thread while this one hands out the outcomes of its own:
    // the database never waits for answers to be written.
    if (more && post_) {
      post_([this] {
        std::unique_lock next(mutex_);
        CommitGroups(next);
      });
    }
    // Outside the lock: a done may answer its client, whose next report may come straight back.
    for (Pending& pending : group) pending.done();
    group.clear();
    if (!more || post_) return;
    lock.lock();
  }
}

}  // namespace tracker
