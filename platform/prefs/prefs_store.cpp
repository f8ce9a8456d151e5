/*
 * Keeps preferences in a memory cache that answers the reads, and writes changes through to an
 * SQLite file. A change goes into values_ first, then to the file by row, by batch in one
 * transaction, or on the writer thread. What fails to reach the file is remembered in pending_ or
 * pendingDeleteAll_ and written again later from the cache. A damaged file is moved aside and
 * rebuilt from the cache; one that cannot be used leaves the store in memory with db_ null. Calls
 * that change anything first settle a running background batch, because both threads use the same
 * connection.
 */
#include "platform/prefs/prefs_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "platform/core/log.h"
#include "platform/prefs/prefs_writer.h"

namespace engine {
namespace {

// Values of the type column. Files on devices hold them: never renumber.
enum class StoredType : int { Int = 0, Float = 1, String = 2 };

// The value column has no declared type, so SQLite keeps what is bound unconverted: 2.0 comes back
// as a float, not as the integer 2, and ReadValue depends on that.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    "key TEXT NOT NULL PRIMARY KEY, type INTEGER NOT NULL, value) WITHOUT ROWID";

bool IsDamage(int code) {
  // The low byte of an extended result code is its primary code: 267 (SQLITE_CORRUPT_VTAB) gives
  // 267 & 0xff = 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, so a dangling symbolic link still counts as a name in use; a
  // rename onto it would replace it.
  return ::lstat(path.c_str(), &info) == 0;
}

std::string DamagedName(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  std::string name = path + ".damaged-" + stamp;
  // Two damaged files within one second must not overwrite each other.
  for (int n = 2; Exists(name) || Exists(name + "-wal") || Exists(name + "-shm"); ++n) {
    // The first file of a second has no number, the next ends in -2, then -3.
    name = path + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  return name;
}

using StoredValue = std::variant<int, float, std::string>;

// Runs one statement, handing each row to onRow. Returns the SQLite code.
template <class OnRow>
int Run(sqlite3* db, const char* sql, OnRow&& onRow) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  // A row turns the code back to SQLITE_OK to go on; a failed prepare skips the loop, and any
  // other step result, such as SQLITE_BUSY, ends it and is returned.
  while (code == SQLITE_OK) {
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
      onRow(statement);
      code = SQLITE_OK;
    } else if (code == SQLITE_DONE) {
      code = SQLITE_OK;
      break;
    }
  }
  sqlite3_finalize(statement);
  return code;
}

// The value of a row (type in column 1, value in column 2); none when the row is not one this
// version reads: a type it does not know (left in the file), or a value that does not fit it.
std::optional<StoredValue> ReadValue(sqlite3_stmt* s) {
  // Asked for before the value is read, since SQLite leaves the reported type undefined once a
  // read has converted the column.
  const int valueType = sqlite3_column_type(s, 2);
  switch (static_cast<StoredType>(sqlite3_column_int(s, 1))) {
    case StoredType::Int: {
      const sqlite3_int64 n = sqlite3_column_int64(s, 2);
      if (valueType != SQLITE_INTEGER || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        return std::nullopt;
      }
      return StoredValue(static_cast<int>(n));
    }
    case StoredType::Float:
      // SQLite keeps NaN as NULL.
      if (valueType == SQLITE_NULL) return StoredValue(std::numeric_limits<float>::quiet_NaN());
      // WriteValue widened a float to a double, which is exact, so narrowing it again gives the
      // same float.
      if (valueType == SQLITE_FLOAT) return StoredValue(static_cast<float>(sqlite3_column_double(s, 2)));
      return std::nullopt;
    case StoredType::String: {
      // The text is fetched before its byte count, so the count belongs to the UTF-8 form. Using
      // the count keeps zero bytes inside a string.
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
      return StoredValue(std::string(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 2))));
    }
  }
  return std::nullopt;
}

// Same type and same bits: -0.0 differs from 0.0, so writing one over the other is not skipped.
bool SameValue(const std::variant<int, float, std::string>& a, const std::variant<int, float, std::string>& b) {
  if (a.index() != b.index()) return false;
  // Comparing bits also makes a NaN equal to itself. With == it would differ every time, and
  // storing the same NaN each frame would commit each frame.
  if (const float* f = std::get_if<float>(&a)) {
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  }
  return a == b;
}

}  // namespace

struct PrefsStore::Statements {
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* removeAll = nullptr;

  ~Statements() {
    // Finalizing a null statement does nothing, so a set that was only partly prepared can be
    // destroyed too.
    for (sqlite3_stmt* s : {upsert, remove, removeAll}) sqlite3_finalize(s);
  }
};

PrefsStore::PrefsStore(std::string path, PrefsOptions options) : path_(std::move(path)), options_(options) {}

PrefsStore::~PrefsStore() {
  // The background batch ends first: if it fails, its keys land in pending_ and still get the
  // retry below.
  SettleBackgroundWrite();
  if (db_ != nullptr && (!pending_.empty() || pendingDeleteAll_)) {
    std::string message;
    if (!RetryPending(message)) {
      Log::Error("Preferences: changes to " + path_ + " could not be saved before closing (" + message +
                 ") and are lost");
    }
  }
  CloseFile();
}

// The result is never null: when the file cannot be used, the store returned works from memory.
std::unique_ptr<PrefsStore> PrefsStore::Open(const std::string& path, PrefsOptions options) {
  std::unique_ptr<PrefsStore> store(new PrefsStore(path, options));
  store->OpenFile();
  return store;
}

std::unique_ptr<PrefsStore> PrefsStore::InMemory() {
  return std::unique_ptr<PrefsStore>(new PrefsStore(std::string(), PrefsOptions{}));
}

void PrefsStore::OpenFile() {
  std::string message;
  OpenResult result = TryOpenFile(message, &values_);
  if (result == OpenResult::Damaged) {
    if (!MoveDamagedAside(message)) return;
    // Tried once more only. If the fresh file fails as well, even as damaged, the store goes to
    // memory instead of looping.
    result = TryOpenFile(message, &values_);
  }
  if (result != OpenResult::Ok) FallBackToMemory(message);
}

// Opens and checks the file, then hands over statements and rows only when every step has worked,
// so a failure leaves values_ as it was. Damaged tells the caller to move the file aside;
// Unusable, as for a locked file, leaves it in place.
PrefsStore::OpenResult PrefsStore::TryOpenFile(std::string& message, Map* loaded) {
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // The reason is taken as a std::string because callers pass sqlite3_errmsg, whose text does not
  // outlive the connection closed here.
  auto fail = [&](int code, std::string why) {
    message = std::move(why);
    CloseFile(IsDamage(code));
    return IsDamage(code) ? OpenResult::Damaged : OpenResult::Unusable;
  };
  // Without a handle there is no connection to ask for a message, so the text comes from the code.
  if (db_ == nullptr) return fail(rc, sqlite3_errstr(rc));
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));
  sqlite3_extended_result_codes(db_, 1);
  // Another process holding the file (a second game instance) gets a short wait, not a failure.
  sqlite3_busy_timeout(db_, 250);

  auto ignoreRows = [](sqlite3_stmt*) {};

  std::string journal;
  rc = Run(db_, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt* s) {
    const unsigned char* mode = sqlite3_column_text(s, 0);
    if (mode != nullptr) journal = reinterpret_cast<const char*>(mode);
  });
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));
  // SQLite can report success here and yet stay in another journal mode, so the mode it names is
  // what counts. SQLITE_CANTOPEN is not damage, so the file is not moved aside.
  if (journal != "wal") return fail(SQLITE_CANTOPEN, "write-ahead logging is not available (journal mode " + journal + ")");

  rc = Run(db_, options_.durableAgainstPowerLoss ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
           ignoreRows);
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));

  // The log is folded into the database on the writer's thread, not inside a commit of a frame.
  sqlite3_wal_hook(db_, &PrefsStore::OnCommitted, this);

  std::string problems;
  rc = Run(db_, "PRAGMA quick_check", [&](sqlite3_stmt* s) {
    const char* line = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string text = line != nullptr ? line : "";
    if (text == "ok") return;
    if (!problems.empty()) problems += "; ";
    problems += text;
  });
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));
  // The check reports problems as rows while the statement itself succeeds, so the damage code is
  // supplied here to make fail return Damaged.
  if (!problems.empty()) return fail(SQLITE_CORRUPT, "quick_check: " + problems);

  rc = Run(db_, kSchema, ignoreRows);
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));

  // Held locally until the end. On a failure these are finalized after fail has closed the
  // connection, which sqlite3_close_v2 allows: it finishes the close with the last statement.
  auto statements = std::make_unique<Statements>();
  const std::pair<sqlite3_stmt**, const char*> sources[] = {
      {&statements->upsert,
       "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&statements->remove, "DELETE FROM prefs WHERE key = ?1"},
      {&statements->removeAll, "DELETE FROM prefs"},
  };
  for (const auto& [target, sql] : sources) {
    rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, target, nullptr);
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));
  }

  Map rows;
  rc = Run(db_, "SELECT key, type, value FROM prefs", [&](sqlite3_stmt* s) {
    const char* keyData = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string key(keyData != nullptr ? keyData : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    if (key.empty()) return;
    // A row ReadValue turns down stays in the file but out of the cache, so reads of its key give
    // the default.
    if (std::optional<StoredValue> value = ReadValue(s)) rows.insert_or_assign(std::move(key), std::move(*value));
  });
  if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));

  statements_ = std::move(statements);
  if (loaded != nullptr) *loaded = std::move(rows);
  return OpenResult::Ok;
}

void PrefsStore::CloseFile(bool keepLog) {
  // The writer's fold connection goes first: the store's own is then the last, whose close folds
  // and removes the log.
  writer_.reset();
  // Finalized before the close, since a statement still alive would put off the real close of the
  // connection.
  statements_.reset();
  if (db_ != nullptr) {
    // Closing would fold the write-ahead log into a damaged file, or delete it: keep it as it is.
    if (keepLog) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool PrefsStore::MoveDamagedAside(const std::string& reason) {
  // Recover comes here with the file still open. It has to be closed before the renames; after a
  // failed open, this call finds nothing left to close.
  CloseFile(true);
  const std::string moved = DamagedName(path_);
  if (std::rename(path_.c_str(), moved.c_str()) != 0) {
    FallBackToMemory("it is damaged (" + reason + ") and could not be moved aside: " + std::strerror(errno));
    return false;
  }
  // A fresh database must not pick up the old write-ahead log.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string from = path_ + suffix;
    const std::string to = moved + suffix;
    // A companion file that does not exist is normal and not a failure.
    if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
      FallBackToMemory("it is damaged (" + reason + ") and " + from + " could not be moved aside: " +
                       std::strerror(errno));
      return false;
    }
  }
  Log::Error("Preferences: the database " + path_ + " is damaged (" + reason + "); it was moved to " + moved +
             " and a fresh store is used");
  return true;
}

// From here on the null db_ marks memory mode, and the write paths test it. The owed changes are
// dropped because no file will take them; values_ stays, so reads go on as before.
void PrefsStore::FallBackToMemory(const std::string& reason) {
  CloseFile();
  pending_.clear();
  pendingDeleteAll_ = false;
  Log::Error("Preferences: the store " + path_ + " cannot be used (" + reason +
             "); values are kept in memory for this process only");
}

void PrefsStore::Recover(const std::string& reason) {
  if (!MoveDamagedAside(reason)) return;
  std::string message;
  // Nothing is loaded, because the cache is newer than any file and must not be replaced.
  if (TryOpenFile(message, nullptr) != OpenResult::Ok) {
    FallBackToMemory(message);
    return;
  }
  // The cache holds every value, so the fresh file gets all of them back.
  pending_.clear();
  // Every key is marked as owed and RetryPending writes them. An owed delete-all is dropped, as
  // the fresh file has no rows to delete.
  for (const auto& entry : values_) pending_.insert(entry.first);
  pendingDeleteAll_ = false;
  if (!RetryPending(message)) {
    Log::Error("Preferences: the values could not be written to the fresh store " + path_ + " (" + message +
               "); they are kept in memory and retried with the next write");
  }
}

bool PrefsStore::RefuseEmpty(std::string_view key) {
  if (!key.empty()) return false;
  Log::Error("Preferences: the key is empty");
  return true;
}

// Looks in the cache only, so reads neither touch the file nor wait for the writer thread, and
// they see a background batch before it is committed. The pointer holds until that entry is
// erased.
const PrefsStore::Value* PrefsStore::Find(std::string_view key) const {
  if (RefuseEmpty(key)) return nullptr;
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void PrefsStore::SetInt(std::string_view key, int value) { Set(key, Value(value)); }
void PrefsStore::SetFloat(std::string_view key, float value) { Set(key, Value(value)); }
void PrefsStore::SetString(std::string_view key, std::string_view value) { Set(key, Value(std::string(value))); }

int PrefsStore::GetInt(std::string_view key, int defaultValue) const {
  const Value* v = Find(key);
  // Types are not converted: a key stored as the float 3.0 gives the default here, although HasKey
  // says true.
  const int* n = v != nullptr ? std::get_if<int>(v) : nullptr;
  return n != nullptr ? *n : defaultValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
  const Value* v = Find(key);
  const float* f = v != nullptr ? std::get_if<float>(v) : nullptr;
  return f != nullptr ? *f : defaultValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const Value* v = Find(key);
  const std::string* s = v != nullptr ? std::get_if<std::string>(v) : nullptr;
  return s != nullptr ? *s : std::string(defaultValue);
}

bool PrefsStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void PrefsStore::Set(std::string_view key, Value value) {
  if (RefuseEmpty(key)) return;
  // The connection is opened without SQLite's own lock, so it must not be used while the writer
  // thread has it. Waiting also keeps the order: an older batch cannot land on top of this value.
  SettleBackgroundWrite();
  auto it = values_.find(key);
  // A key in pending_, or an owed delete-all, means the file may differ from the cache, so even an
  // equal value is then written.
  if (it != values_.end()) {
    // Games often store the same value every frame; an unchanged row needs no commit.
    if (SameValue(it->second, value) && !pendingDeleteAll_ && !pending_.contains(key)) return;
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  // WriteKey takes the value from values_, so the cache has to be updated before this call.
  WriteKey(key);
  if (writeObserver_) writeObserver_(key);
}

void PrefsStore::DeleteKey(std::string_view key) {
  if (RefuseEmpty(key)) return;
  SettleBackgroundWrite();
  auto it = values_.find(key);
  if (it == values_.end() && !pendingDeleteAll_ && !pending_.contains(key)) return;  // no row to delete
  if (it != values_.end()) values_.erase(it);
  // The key is no longer in the cache, which makes WriteRow delete its row.
  WriteKey(key);
  if (writeObserver_) writeObserver_(key);
}

// The last write to a key wins but keeps the first one's place, and no value means a deletion:
// a=1, b=2, then a without a value leaves a deleted and b=2. WriteInBackground needs each key at
// most once.
PrefsStore::Batch& PrefsStore::Batch::Add(std::string_view key,
                                          std::optional<std::variant<int, float, std::string>> value) {
  for (auto& write : writes_) {
    if (write.first == key) {
      write.second = std::move(value);
      return *this;
    }
  }
  writes_.emplace_back(std::string(key), std::move(value));
  return *this;
}

// Returns the keys that need writing. The views point into the batch, so it must outlive them.
std::vector<std::string_view> PrefsStore::ApplyToCache(const Batch& batch) {
  std::vector<std::string_view> changed;
  changed.reserve(batch.writes_.size());
  for (const auto& [key, value] : batch.writes_) {
    if (RefuseEmpty(key)) continue;
    // Stale means the file may not match the cache, so comparing with the cache cannot prove a
    // write needless.
    const bool stale = pendingDeleteAll_ || pending_.contains(key);
    auto it = values_.find(key);
    if (value) {
      if (it != values_.end()) {
        if (SameValue(it->second, *value) && !stale) continue;
        it->second = *value;
      } else {
        values_.emplace(key, *value);
      }
    } else {
      // Deleting a key the cache lacks is skipped unless stale, when an old row may still be in
      // the file.
      if (it == values_.end() && !stale) continue;
      if (it != values_.end()) values_.erase(it);
    }
    changed.push_back(key);
  }
  return changed;
}

void PrefsStore::Write(const Batch& batch) {
  SettleBackgroundWrite();
  const std::vector<std::string_view> changed = ApplyToCache(batch);
  if (changed.empty()) return;
  if (db_ != nullptr) {
    std::string message;
    if (!WriteRows(changed, message)) {
      // The rollback undid the whole batch, so each of its keys is owed, not just the one that
      // failed.
      for (std::string_view key : changed) pending_.emplace(key);
      HandleWriteError(message, "a batch of " + std::to_string(changed.size()) + " keys");
    } else if (!pending_.empty()) {
      // These keys have just been committed with their newest values, which settles their earlier
      // failures.
      for (std::string_view key : changed) {
        if (auto it = pending_.find(key); it != pending_.end()) pending_.erase(it);
      }
      if (!RetryPending(message) && IsDamage(lastErrorCode_)) Recover(message);
    }
  }
  // Observers run last and also after a failed write, since the cache has changed either way.
  if (writeObserver_) {
    for (std::string_view key : changed) writeObserver_(key);
  }
}

std::uint64_t PrefsStore::WriteInBackground(Batch batch) {
  SettleBackgroundWrite();
  // CommitRows knows nothing of owed changes or memory mode, so those cases take the direct path.
  // Ticket 0 means there is nothing to wait for.
  if (db_ == nullptr || !pending_.empty() || pendingDeleteAll_) {
    Write(batch);
    return 0;
  }
  const std::vector<std::string_view> changed = ApplyToCache(batch);
  if (changed.empty()) return 0;
  // Each key is once in a batch: its changed writes move to the writer thread as they are.
  std::vector<Row> rows;
  rows.reserve(changed.size());
  backgroundKeys_.clear();
  for (auto& write : batch.writes_) {
    if (std::find(changed.begin(), changed.end(), std::string_view(write.first)) == changed.end()) continue;
    // The key is copied before the row is moved out, because the move leaves it unspecified.
    // FinishBackgroundWrite needs the copies once the rows belong to the writer.
    backgroundKeys_.push_back(write.first);
    rows.push_back(std::move(write));
  }
  // One counter serves all stores in the process, so a ticket from a store since replaced cannot
  // match one of a new store. Counting starts at 1, which leaves 0 free for no batch.
  static std::uint64_t lastTicket = 0;
  backgroundTicket_ = ++lastTicket;
  Writer().Start([this, rows = std::move(rows)](std::string& message) { return CommitRows(rows, message); });
  return backgroundTicket_;
}

// True means the batch is over, not that it reached the file: a failed one is logged and its keys
// are owed. An older ticket is over too, since a new batch starts only after the last is settled.
bool PrefsStore::Committed(std::uint64_t ticket) {
  if (ticket == 0 || ticket != backgroundTicket_) return true;
  // A ticket that is still current was handed out with a started writer, so writer_ is not null.
  const std::optional<PrefsWriter::Outcome> outcome = writer_->Poll();
  if (!outcome) return false;
  FinishBackgroundWrite(*outcome);
  return true;
}

void PrefsStore::WaitForCommit(std::uint64_t ticket) {
  if (ticket != 0 && ticket == backgroundTicket_) SettleBackgroundWrite();
}

void PrefsStore::SettleBackgroundWrite() {
  if (writer_ != nullptr) {
    // Fold errors are collected even when no batch is running, as folds are requested by ordinary
    // commits too.
    if (std::optional<std::string> failure = writer_->TakeFoldError()) {
      Log::Error("Preferences: the write-ahead log of " + path_ + " could not be folded into the database (" +
                 *failure + "); it grows until a later fold succeeds");
    }
  }
  if (backgroundTicket_ == 0) return;
  FinishBackgroundWrite(writer_->Wait());
}

void PrefsStore::FinishBackgroundWrite(const PrefsWriter::Outcome& outcome) {
  // The ticket is cleared and the keys are taken out before anything else, so an observer that
  // writes to the store again neither waits for this batch nor changes the list being walked.
  backgroundTicket_ = 0;
  const std::vector<std::string> keys = std::move(backgroundKeys_);
  backgroundKeys_.clear();
  if (!outcome.ok) {
    // Keys are enough: the cache already has the new values, and a retry reads them from there.
    for (const std::string& key : keys) pending_.insert(key);
    HandleWriteError(outcome.message, "a batch of " + std::to_string(keys.size()) + " keys");
  }
  if (writeObserver_) {
    for (const std::string& key : keys) writeObserver_(key);
  }
}

void PrefsStore::SetBackgroundCommitGateForTesting(std::function<void()> gate) {
  SettleBackgroundWrite();
  if (db_ != nullptr) Writer().SetGate(std::move(gate));
}

// Made on first use, and again after CloseFile has dropped it. A batch is started through this
// method, so the writer already exists when its own commit reaches OnCommitted.
PrefsWriter& PrefsStore::Writer() {
  if (writer_ == nullptr) writer_ = std::make_unique<PrefsWriter>(path_, options_.durableAgainstPowerLoss);
  return *writer_;
}

// SQLite calls this after a commit with the number of pages in the log; having a hook replaces its
// automatic fold. At 999 pages nothing happens, from 1000 the writer is asked to fold, and from
// 10000 this thread does it.
int PrefsStore::OnCommitted(void* store, sqlite3* db, const char* /*name*/, int pages) {
  // The writer folds once the log holds as many pages as SQLite's own automatic fold waits for.
  // Commits that come faster than folds keep a log from starting over; past ten times that, the
  // commit folds itself, as SQLite's would, so the log never grows without bound.
  constexpr int kFoldAtPages = 1000;
  constexpr int kFoldInCommitAtPages = 10 * kFoldAtPages;
  if (pages >= kFoldInCommitAtPages) {
    // A passive fold moves what it can without waiting for other connections.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (pages >= kFoldAtPages) {
    static_cast<PrefsStore*>(store)->Writer().RequestFold();
  }
  // An error returned here would make the statement fail although its commit has already happened.
  return SQLITE_OK;
}

// Runs on the writer thread with values carried in rows, so it does not touch values_ or pending_.
// It does set lastErrorCode_, which the main thread reads only after the batch is over.
bool PrefsStore::CommitRows(const std::vector<Row>& rows, std::string& message) {
  // Takes the write lock at the start, so a file held by another process fails here, before any
  // row is written.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    lastErrorCode_ = sqlite3_errcode(db_);
    message = sqlite3_errmsg(db_);
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; ok && i < rows.size(); ++i) {
    ok = WriteValue(rows[i].first, rows[i].second ? &*rows[i].second : nullptr, message);
  }
  if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  // Still true here means that COMMIT failed; for a failed row, Step has already filled in the
  // code and message.
  if (ok) {
    lastErrorCode_ = sqlite3_errcode(db_);
    message = sqlite3_errmsg(db_);
  }
  const int failure = lastErrorCode_;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  lastErrorCode_ = failure;
  return false;
}

// Writes the cached state of the keys, all or none.
bool PrefsStore::WriteRows(const std::vector<std::string_view>& keys, std::string& message) {
  const auto exec = [this, &message](const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    lastErrorCode_ = rc;
    message = sqlite3_errmsg(db_);
    return false;
  };
  if (!exec("BEGIN IMMEDIATE")) return false;
  // A delete-all that failed earlier goes first, inside the transaction: it must not wipe the
  // rows of this batch afterwards, and a rollback undoes it too.
  const bool deleteAllWasPending = pendingDeleteAll_;
  bool ok = !pendingDeleteAll_ || WriteDeleteAll(message);
  for (std::size_t i = 0; ok && i < keys.size(); ++i) ok = WriteRow(keys[i], message);
  if (ok && exec("COMMIT")) return true;
  const int failure = lastErrorCode_;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // WriteDeleteAll cleared the flag inside the transaction just undone, so the deletion is owed
  // again.
  pendingDeleteAll_ = deleteAllWasPending;
  lastErrorCode_ = failure;
  return false;
}

void PrefsStore::DeleteAll() {
  SettleBackgroundWrite();
  values_.clear();
  if (db_ != nullptr) {
    // Changes owed from before no longer matter, as their rows are to go as well. The flag is set
    // before the attempt, and only a successful one clears it.
    pending_.clear();
    pendingDeleteAll_ = true;
    std::string message;
    if (!WriteDeleteAll(message)) HandleWriteError(message, "the deletion of all keys");
  }
  // An empty key tells the observer that all keys changed; it cannot be mistaken for a single key,
  // since empty keys are refused.
  if (writeObserver_) writeObserver_({});
}

// Changes are written as they are made, so this only waits for a running batch and retries what
// failed.
void PrefsStore::Save() {
  SettleBackgroundWrite();
  if (db_ == nullptr || (pending_.empty() && !pendingDeleteAll_)) return;
  std::string message;
  if (!RetryPending(message)) HandleWriteError(message, "the changes that failed earlier");
}

void PrefsStore::WriteKey(std::string_view key) {
  if (db_ == nullptr) return;
  std::string message;
  // A failed delete-all must reach the file before anything written after it.
  if ((pendingDeleteAll_ && !WriteDeleteAll(message)) || !WriteRow(key, message)) {
    // If the delete-all went through and only the row failed, the flag is already clear and just
    // this key is owed.
    pending_.emplace(key);
    HandleWriteError(message, "the key '" + std::string(key) + "'");
    return;
  }
  if (pending_.empty()) return;
  if (auto it = pending_.find(key); it != pending_.end()) pending_.erase(it);
  // The file takes writes again: catch up quietly; only damage needs handling here.
  if (!RetryPending(message) && IsDamage(lastErrorCode_)) Recover(message);
}

bool PrefsStore::WriteDeleteAll(std::string& message) {
  if (!Step(statements_->removeAll, message)) return false;
  pendingDeleteAll_ = false;
  return true;
}

bool PrefsStore::RetryPending(std::string& message) {
  if (pendingDeleteAll_ && !WriteDeleteAll(message)) return false;
  // One row at a time, so a row that keeps failing does not hold the others back.
  bool all = true;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (WriteRow(*it, message)) {
      it = pending_.erase(it);
      continue;
    }
    // Damage ends the walk and is left to the caller: recovery refills pending_, which must not
    // happen while this loop holds an iterator into it.
    if (IsDamage(lastErrorCode_)) return false;
    all = false;
    ++it;
  }
  return all;
}

// Writes what the cache holds now, not what failed earlier: if 1 could not be saved and the cache
// now has 2, a retry writes 2. A key missing from the cache has its row deleted.
bool PrefsStore::WriteRow(std::string_view key, std::string& message) {
  auto it = values_.find(key);
  return WriteValue(key, it != values_.end() ? &it->second : nullptr, message);
}

// Null value: the row is deleted.
bool PrefsStore::WriteValue(std::string_view key, const Value* stored, std::string& message) {
  sqlite3_stmt* statement = stored != nullptr ? statements_->upsert : statements_->remove;
  // SQLITE_STATIC means SQLite keeps the pointer without copying, so key and value must stay
  // unchanged until Step clears the bindings at the end of this method.
  sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (stored != nullptr) {
    const Value& value = *stored;
    if (const int* n = std::get_if<int>(&value)) {
      sqlite3_bind_int(statement, 2, static_cast<int>(StoredType::Int));
      sqlite3_bind_int(statement, 3, *n);
    } else if (const float* f = std::get_if<float>(&value)) {
      sqlite3_bind_int(statement, 2, static_cast<int>(StoredType::Float));
      // A NaN bound here is stored as NULL, which ReadValue turns back into a NaN.
      sqlite3_bind_double(statement, 3, static_cast<double>(*f));
    } else {
      const std::string& s = std::get<std::string>(value);
      sqlite3_bind_int(statement, 2, static_cast<int>(StoredType::String));
      sqlite3_bind_text(statement, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
  }
  return Step(statement, message);
}

bool PrefsStore::Step(sqlite3_stmt* statement, std::string& message) {
  const int rc = sqlite3_step(statement);
  const bool done = rc == SQLITE_DONE || rc == SQLITE_ROW;
  // The code and message are saved before the reset, for HandleWriteError and the damage tests to
  // use.
  if (!done) {
    lastErrorCode_ = rc;
    message = sqlite3_errmsg(db_);
  }
  // The reset also follows a failure: without it the statement could not be bound again for the
  // next row. Clearing drops the pointers to the caller's text.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return done;
}

// The caller must first have noted the change in pending_ or pendingDeleteAll_, because this only
// reports it or rebuilds a damaged file. Which of the two is decided by lastErrorCode_, so no
// other step may run between the failure and this call.
void PrefsStore::HandleWriteError(const std::string& message, std::string_view what) {
  if (IsDamage(lastErrorCode_)) {
    Recover(message);
    return;
  }
  Log::Error("Preferences: could not save " + std::string(what) + " to " + path_ + " (" + message +
             "); the change is kept in memory and retried with the next write");
}

}  // namespace engine
