#pragma once
// Device preferences: integers, floats and strings under string keys, kept in one SQLite file.
// Every write is committed before it returns, so killing the process afterwards loses nothing;
// the one exception is WriteInBackground, whose caller learns when its batch is committed.
// Main thread only: a store has no locks and must not be shared between threads (its writer
// thread is its own business).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/prefs/prefs_writer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

struct PrefsOptions {
  // FULL sync: a committed write also survives a power cut, at the cost of an fsync per write.
  // Off, a committed write survives a crash or kill of the process.
  bool durableAgainstPowerLoss = false;
};

class PrefsStore {
 public:
  // Always gives a store. A damaged file is moved aside and replaced by a fresh one; a path that
  // cannot hold a store gives a store in memory. Both are reported on the engine log.
  static std::unique_ptr<PrefsStore> Open(const std::string& path, PrefsOptions options = {});
  static std::unique_ptr<PrefsStore> InMemory();

  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  // A key missing, empty, or written with another type gives the default.
  [[nodiscard]] int GetInt(std::string_view key, int defaultValue = 0) const;
  [[nodiscard]] float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

  [[nodiscard]] bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);

  // Writes to several keys that must never be seen apart: Write commits them in one transaction,
  // so a kill leaves the file with all of them or with none. Later writes to a key replace earlier
  // ones in the same batch.
  class Batch {
   public:
    Batch& SetInt(std::string_view key, int value) { return Add(key, value); }
    Batch& SetFloat(std::string_view key, float value) { return Add(key, value); }
    Batch& SetString(std::string_view key, std::string_view value) { return Add(key, std::string(value)); }
    Batch& DeleteKey(std::string_view key) { return Add(key, std::nullopt); }
    [[nodiscard]] bool Empty() const { return writes_.empty(); }

   private:
    friend class PrefsStore;
    Batch& Add(std::string_view key, std::optional<std::variant<int, float, std::string>> value);
    std::vector<std::pair<std::string, std::optional<std::variant<int, float, std::string>>>> writes_;
  };
  // Should the commit fail (disk full...), the new values stay readable and are retried with the
  // other failed writes, one key at a time, as any failed write is.
  void Write(const Batch& batch);
  // A batch too big to commit inside a frame (a session entry of hundreds of kilobytes): its
  // values are readable at once and it is committed on the store's writer thread. Until
  // Committed(ticket) says so, a kill leaves the file as it was before the batch, so whatever
  // acts on what the batch stored (sends it) waits for that. Every other use of the file waits
  // for the batch first, so writes reach the file in the order they were made. A store in memory
  // or with failed writes to retry commits the batch at once, as Write does, and gives ticket 0.
  [[nodiscard]] std::uint64_t WriteInBackground(Batch batch);
  // True once the batch of the ticket is committed, or failed and waits with the other failed
  // writes to be retried, as a failed Write does; the write observer has then been told. Also
  // true for tickets this store does not know (0, another store's).
  [[nodiscard]] bool Committed(std::uint64_t ticket);
  // Returns once Committed(ticket) is true: at once when the writer is done, as it normally is a
  // frame after the batch.
  void WaitForCommit(std::uint64_t ticket);
  // A background batch is with the writer thread and not yet taken back by the store.
  [[nodiscard]] bool HasBatchInBackground() const { return backgroundTicket_ != 0; }
  void DeleteAll();
  // Writes are already committed; this only retries writes that failed earlier (disk full...).
  void Save();

  // The path given to Open, also when the store fell back to memory; empty for InMemory().
  [[nodiscard]] const std::string& Path() const { return path_; }
  // True while the values go to a file.
  [[nodiscard]] bool IsPersistent() const { return db_ != nullptr; }

  // Test seam: called after every write that changed the store (a set, a delete; an empty key for
  // delete-all; each changed key of a batch, once the whole batch is committed), once the new
  // value can be read. Tests snapshot the store there to stand for a
  // kill between two writes. Null removes it.
  using WriteObserver = std::function<void(std::string_view key)>;
  void SetWriteObserverForTesting(WriteObserver observer) { writeObserver_ = std::move(observer); }
  // Test seam: runs on the writer thread before it begins a background batch. A test holds it
  // there to look at the file while the batch is readable but not yet committed.
  void SetBackgroundCommitGateForTesting(std::function<void()> gate);

 private:
  using Value = std::variant<int, float, std::string>;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;
  using KeySet = std::unordered_set<std::string, Hash, std::equal_to<>>;

  struct Statements;
  using Row = std::pair<std::string, std::optional<Value>>;
  enum class OpenResult { Ok, Damaged, Unusable };

  PrefsStore(std::string path, PrefsOptions options);

  void OpenFile();
  // Opens path_ and loads its rows into *loaded (when given); closes again on any failure.
  OpenResult TryOpenFile(std::string& message, Map* loaded);
  // keepLog: leave the write-ahead log untouched (the file is damaged).
  void CloseFile(bool keepLog = false);
  // False when the file could not be moved; the store is then in memory.
  bool MoveDamagedAside(const std::string& reason);
  void FallBackToMemory(const std::string& reason);
  // Damage found after open: move the file aside and write the cached values to a fresh one.
  void Recover(const std::string& reason);

  void Set(std::string_view key, Value value);
  // Takes the batch's changes into the cache; the keys (views into the batch) that changed.
  std::vector<std::string_view> ApplyToCache(const Batch& batch);
  // Waits for the batch on the writer thread, if any, and handles its outcome.
  void SettleBackgroundWrite();
  void FinishBackgroundWrite(const PrefsWriter::Outcome& outcome);
  PrefsWriter& Writer();
  // After each commit, on the thread that made it: asks the writer to fold a long log.
  static int OnCommitted(void* store, sqlite3* db, const char* name, int pages);
  void WriteKey(std::string_view key);
  // One transaction for all keys; false (rolled back) when any of them fails.
  bool WriteRows(const std::vector<std::string_view>& keys, std::string& message);
  bool WriteRow(std::string_view key, std::string& message);
  bool WriteValue(std::string_view key, const Value* value, std::string& message);
  // The writer thread's transaction: every row or none.
  bool CommitRows(const std::vector<Row>& rows, std::string& message);
  bool WriteDeleteAll(std::string& message);
  bool RetryPending(std::string& message);
  bool Step(sqlite3_stmt* statement, std::string& message);
  void HandleWriteError(const std::string& message, std::string_view what);

  static bool RefuseEmpty(std::string_view key);
  const Value* Find(std::string_view key) const;

  std::string path_;
  PrefsOptions options_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  // Every value of the table, loaded at open: reads never touch the file, and a value whose
  // write failed stays visible for the rest of the process.
  Map values_;
  // Keys whose last write failed, retried after the next write that succeeds, by Save and on
  // close. A key absent from values_ stands for a delete.
  KeySet pending_;
  bool pendingDeleteAll_ = false;
  int lastErrorCode_ = 0;
  WriteObserver writeObserver_;
  std::unique_ptr<PrefsWriter> writer_;
  // The background batch the writer thread holds: its ticket (0: none) and its keys.
  std::uint64_t backgroundTicket_ = 0;
  std::vector<std::string> backgroundKeys_;
};

}  // namespace engine
