#include "apps/tracker/elastic_pool.h"

#include <algorithm>

namespace tracker {

ElasticPool::ElasticPool(std::size_t maxThreads) : maxThreads_(std::max<std::size_t>(1, maxThreads)) {}

ElasticPool::~ElasticPool() { shutdown(); }

void ElasticPool::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (shutdown_) return;  // the server has stopped accepting; nothing enqueues now
  jobs_.push_back(std::move(job));
  // Idle workers take queued jobs one each; only a job none of them will take needs a new one.
  if (jobs_.size() > idle_ && threads_.size() < maxThreads_) threads_.emplace_back([this] { Work(); });
  wake_.notify_one();
}

void ElasticPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& t : threads) t.join();
}

std::size_t ElasticPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ElasticPool::Work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
    --idle_;
    if (jobs_.empty()) return;  // shut down and nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace tracker
