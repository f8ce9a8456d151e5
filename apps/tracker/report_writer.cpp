#include "apps/tracker/report_writer.h"

namespace tracker {

ReportWriter::ReportWriter(ReportStore& store) : store_(store), thread_([this] { Run(); }) {}

ReportWriter::~ReportWriter() { Stop(); }

void ReportWriter::Submit(ReportWrite& write) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    ReportWrite* batch[] = {&write};
    store_.Write(batch);
    return;
  }
  queue_.push_back(&write);
  const std::uint64_t ticket = ++queued_;
  wake_.notify_one();
  done_.wait(lock, [&] { return completed_ >= ticket; });
}

void ReportWriter::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t ReportWriter::transactions() const {
  std::lock_guard lock(mutex_);
  return transactions_;
}

std::uint64_t ReportWriter::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void ReportWriter::Run() {
  std::vector<ReportWrite*> batch;
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;  // stopping, nothing left
    batch.swap(queue_);
    const std::uint64_t last = queued_;
    lock.unlock();
    store_.Write(batch);
    lock.lock();
    ++transactions_;
    writes_ += batch.size();
    batch.clear();
    completed_ = last;
    done_.notify_all();
  }
}

}  // namespace tracker
