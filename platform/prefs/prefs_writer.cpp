#include "platform/prefs/prefs_writer.h"

#include <sqlite3.h>

#include <utility>

namespace engine {

PrefsWriter::PrefsWriter(std::string path, bool durable)
    : path_(std::move(path)), durable_(durable), thread_([this] { Run(); }) {}

PrefsWriter::~PrefsWriter() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (folder_ != nullptr) sqlite3_close_v2(folder_);
}

void PrefsWriter::Start(Job job) {
  {
    const std::lock_guard lock(mutex_);
    job_ = std::move(job);
    hasJob_ = true;
    done_ = false;
  }
  wake_.notify_one();
}

std::optional<PrefsWriter::Outcome> PrefsWriter::Poll() {
  const std::lock_guard lock(mutex_);
  if (!done_) return std::nullopt;
  return outcome_;
}

PrefsWriter::Outcome PrefsWriter::Wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return done_; });
  return outcome_;
}

void PrefsWriter::RequestFold() {
  {
    const std::lock_guard lock(mutex_);
    foldRequested_ = true;
  }
  wake_.notify_one();
}

std::optional<std::string> PrefsWriter::TakeFoldError() {
  const std::lock_guard lock(mutex_);
  return std::exchange(foldError_, std::nullopt);
}

void PrefsWriter::SetGate(std::function<void()> gate) {
  const std::lock_guard lock(mutex_);
  gate_ = std::move(gate);
}

void PrefsWriter::Run() {
  for (;;) {
    Job job;
    std::function<void()> gate;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || hasJob_ || foldRequested_; });
      // A job first: the store may be waiting for it. A fold asked for before a stop still runs.
      if (hasJob_) {
        job = std::move(job_);
        gate = gate_;
      } else if (foldRequested_) {
        foldRequested_ = false;
      } else {
        return;
      }
    }
    if (!job) {
      Fold();
      continue;
    }
    if (gate) gate();
    Outcome outcome;
    outcome.ok = job(outcome.message);
    {
      const std::lock_guard lock(mutex_);
      hasJob_ = false;
      done_ = true;
      outcome_ = std::move(outcome);
    }
    finished_.notify_all();
  }
}

// A passive fold: it takes what is committed and never holds up the store's commits. A fold
// that cannot finish (the store writing meanwhile) leaves the rest for the next.
void PrefsWriter::Fold() {
  std::string failure;
  if (folder_ == nullptr) {
    // Never creates the file: a store moved aside must not come back empty under its name.
    if (sqlite3_open_v2(path_.c_str(), &folder_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      failure = folder_ != nullptr ? sqlite3_errmsg(folder_) : "out of memory";
      sqlite3_close_v2(folder_);
      folder_ = nullptr;
    } else {
      sqlite3_busy_timeout(folder_, 250);
      sqlite3_exec(folder_, durable_ ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr,
                   nullptr);
    }
  }
  if (folder_ != nullptr) {
    int logPages = 0;
    int foldedPages = 0;
    const int rc = sqlite3_wal_checkpoint_v2(folder_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &foldedPages);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      failure = sqlite3_errmsg(folder_);
    } else if (rc == SQLITE_OK && logPages > 0 && foldedPages == logPages) {
      StartLogOver();
    }
  }
  if (failure.empty()) return;
  const std::lock_guard lock(mutex_);
  foldError_ = std::move(failure);
}

// A log folded whole starts over with the next commit, which first writes and syncs its new
// header: the writer makes that commit here (the schema's version number written unchanged), so
// the sync is not in a commit of the game's. The store committing meanwhile is no failure: it
// then starts the log over itself.
void PrefsWriter::StartLogOver() {
  if (sqlite3_exec(folder_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  int version = 0;
  sqlite3_stmt* read = nullptr;
  bool ok = sqlite3_prepare_v2(folder_, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
            sqlite3_step(read) == SQLITE_ROW;
  if (ok) version = sqlite3_column_int(read, 0);
  sqlite3_finalize(read);
  const std::string write = "PRAGMA user_version=" + std::to_string(version);
  ok = ok && sqlite3_exec(folder_, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok || sqlite3_exec(folder_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(folder_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace engine
