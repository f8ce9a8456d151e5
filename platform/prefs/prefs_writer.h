#pragma once
// The preference store's own thread. It commits the batches the store hands it (one at a time,
// each taken back by the store before it touches its connection again, so a connection is only
// ever used by one thread at a time), and folds the write-ahead log into the database when a
// commit has left it long, on a connection of its own, so no frame waits for the fold's sync.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace engine {

class PrefsWriter {
 public:
  // `path`: the database the folds open; `durable`: sync as the store does.
  PrefsWriter(std::string path, bool durable);
  // Finishes the job and the fold in hand, then closes the fold's connection.
  ~PrefsWriter();
  PrefsWriter(const PrefsWriter&) = delete;
  PrefsWriter& operator=(const PrefsWriter&) = delete;

  // The job returns whether it succeeded and, if not, why.
  using Job = std::function<bool(std::string& message)>;
  void Start(Job job);
  struct Outcome {
    bool ok = false;
    std::string message;
  };
  // The outcome of the job last started, once it is done; Wait blocks until then.
  [[nodiscard]] std::optional<Outcome> Poll();
  Outcome Wait();

  // Any thread (the store calls it from inside a commit): fold at the next chance.
  void RequestFold();
  // A fold that failed since the last call, with why; the store reports it.
  [[nodiscard]] std::optional<std::string> TakeFoldError();

  // Runs on the writer's thread before each job.
  void SetGate(std::function<void()> gate);

 private:
  void Run();
  void Fold();
  void StartLogOver();

  const std::string path_;
  const bool durable_;
  sqlite3* folder_ = nullptr;  // the fold's connection, used by the writer's thread only

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  Job job_;
  std::function<void()> gate_;
  bool hasJob_ = false;
  bool done_ = false;
  bool foldRequested_ = false;
  bool stop_ = false;
  Outcome outcome_;
  std::optional<std::string> foldError_;
  std::thread thread_;
};

}  // namespace engine
