#pragma once
// ElasticPool: the server's worker threads. A connection holds a worker for as long as it is open
// (keep-alive and delayed answers included), so the pool starts a new worker whenever a connection
// would otherwise wait, up to a cap; past the cap connections queue. Workers stay until shutdown.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tracker {

class ElasticPool final : public httplib::TaskQueue {
 public:
  explicit ElasticPool(std::size_t maxThreads);
  ~ElasticPool() override;

  void enqueue(std::function<void()> job) override;
  void shutdown() override;  // runs what is queued, then joins every worker

  [[nodiscard]] std::size_t threads() const;

 private:
  void Work();

  const std::size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;  // workers waiting for a job
  bool shutdown_ = false;
};

}  // namespace tracker
