/*
 * Keeps players and their reports in one SQLite file and recognises batch ids and entry keys it
 * has stored before. Opening for writing sets up the tables, prepares the statements and loads the
 * held ids and keys into memory; opening for reading only prepares statements. InitializePlayer
 * and AddReport go through Write, which runs a group in one transaction and, if that fails, each
 * write in its own. The in-memory sets follow the transaction and are put back on rollback. The
 * mutex guards the shared statements and those sets.
 */
#include "apps/tracker/report_store.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <exception>

namespace tracker {
namespace {

// Resets a statement whatever way the scope is left, so a later use starts clean.
class Reset {
 public:
  // Destroyed after a return value is computed, so a returned column is still read from a live
  // row. Without the reset, a SELECT stopped at its first row would stay active.
  explicit Reset(sqlite3_stmt* statement) : statement_(statement) {}
  ~Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Reset(const Reset&) = delete;
  Reset& operator=(const Reset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// Random ids well above 2^53 on purpose: a client that reads them through a double loses digits
// at once instead of some day in production.
std::optional<std::int64_t> NewPlayerId() {
  std::uint64_t bits = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&bits), sizeof bits) != 1) return std::nullopt;
  // Keeps the low 62 bits and sets bit 60, so ids lie from 2^60 to 2^62 - 1: never zero and never
  // negative as int64, whatever was drawn.
  bits &= (std::uint64_t{1} << 62) - 1;
  bits |= std::uint64_t{1} << 60;
  return static_cast<std::int64_t>(bits);
}

// Parameter indexes start at 1, column indexes at 0. SQLITE_TRANSIENT makes SQLite copy the bytes,
// so the text need not outlive this call.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Copies the text, since SQLite's pointer dies with the next step or reset. The text is fetched
// before its length because fetching may convert the value. NULL comes back as an empty string.
std::string ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                         : std::string();
}

}  // namespace

std::unique_ptr<ReportStore> ReportStore::Open(const std::string& path, std::string& error) {
  return OpenWith(path, true, error);
}

std::unique_ptr<ReportStore> ReportStore::OpenForReading(const std::string& path, std::string& error) {
  return OpenWith(path, false, error);
}

// The order matters: the statements and LoadHeldKeys name tables and columns that SetUp creates.
// Held keys are loaded only for a writable store, because only writes look at them. Each early
// return drops `store`, whose destructor closes what was opened.
std::unique_ptr<ReportStore> ReportStore::OpenWith(const std::string& path, bool writable, std::string& error) {
  std::unique_ptr<ReportStore> store(new ReportStore());
  store->writable_ = writable;
  const int flags =
      (writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &store->db_, flags, nullptr) != SQLITE_OK) {
    error = "cannot open database '" + path + "': " + (store->db_ ? sqlite3_errmsg(store->db_) : "out of memory");
    return nullptr;
  }
  // Set before SetUp, whose changes need locks another process may hold; SQLite then retries for
  // up to five seconds before it reports SQLITE_BUSY.
  sqlite3_busy_timeout(store->db_, 5000);
  if (writable && !store->SetUp(path, error)) return nullptr;
  if (!store->PrepareStatements(path, error)) return nullptr;
  if (writable && !store->LoadHeldKeys(error)) {
    error = "cannot read the batch ids and entry keys of '" + path + "': " + error;
    return nullptr;
  }
  return store;
}

bool ReportStore::SetUp(const std::string& path, std::string& error) {
  // WAL lets a reader (tracker --print-reports, a test) look at the file while requests keep
  // writing; NORMAL gives up power-loss durability of the last commits, never consistency.
  static const char* const kSetup[] = {
      "PRAGMA journal_mode=WAL",
      "PRAGMA synchronous=NORMAL",
      // A checkpoint copies each page once however often the log holds it, so a longer log
      // (40 MiB, instead of 4) costs every commit less; the file is cut back after each one.
      "PRAGMA wal_autocheckpoint=10000",
      "PRAGMA journal_size_limit=67108864",
      "CREATE TABLE IF NOT EXISTS players("
      " id INTEGER PRIMARY KEY,"
      " device_id TEXT NOT NULL UNIQUE,"
      " created_ms INTEGER NOT NULL,"
      " last_seen_ms INTEGER NOT NULL)",
      "CREATE TABLE IF NOT EXISTS reports("
      " id INTEGER PRIMARY KEY,"
      " endpoint TEXT NOT NULL,"
      " player_id INTEGER,"
      " received_ms INTEGER NOT NULL,"
      " fields TEXT NOT NULL,"
      " batch_id TEXT,"
      " entry_keys TEXT)",
  };
  for (const char* sql : kSetup) {
    sqlite3_stmt* statement = nullptr;
    if (!Prepare(sql, statement, error)) {
      error = "cannot set up database '" + path + "': " + sqlite3_errmsg(db_);
      return false;
    }
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      error = "cannot set up database '" + path + "': " + sqlite3_errmsg(db_);
      return false;
    }
  }
  for (const char* column : {"batch_id", "entry_keys"}) {
    if (!AddColumnIfMissing(column, error)) {
      error = "cannot set up database '" + path + "': " + error;
      return false;
    }
  }
  return true;
}

bool ReportStore::PrepareStatements(const std::string& path, std::string& error) {
  struct Statement {
    sqlite3_stmt** slot;
    const char* sql;
    bool writes;
  };
  // A read-only store skips the rows marked as writing; findPlayer_ is among them because only
  // WriteOne uses it. Preparing checks names against the schema, so a file without these tables
  // fails here. The latest queries pick the newest ids, then turn them round: ids 1 to 5 with
  // limit 2 select 5 and 4, returned as 4, 5. BEGIN IMMEDIATE takes the write lock up front, so no
  // other process can write between a lookup and the insert that relies on it.
  const Statement statements[] = {
      {&findPlayer_, "SELECT id FROM players WHERE device_id = ?1", true},
      {&insertPlayer_,
       "INSERT OR IGNORE INTO players(id, device_id, created_ms, last_seen_ms) VALUES(?1, ?2, ?3, ?3)", true},
      {&touchPlayer_, "UPDATE players SET last_seen_ms = ?2 WHERE id = ?1", true},
      {&insertReport_,
       "INSERT INTO reports(endpoint, player_id, received_ms, fields, batch_id, entry_keys)"
       " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
       true},
      {&insertPlayerReport_,
       "INSERT INTO reports(endpoint, player_id, received_ms, fields, batch_id, entry_keys)"
       " SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS (SELECT 1 FROM players WHERE id = ?2)",
       true},
      {&countReports_, "SELECT endpoint, COUNT(*) FROM reports GROUP BY endpoint", false},
      {&countPlayers_, "SELECT COUNT(*) FROM players", false},
      {&latestAll_,
       "SELECT id, endpoint, player_id, received_ms, fields FROM"
       " (SELECT * FROM reports ORDER BY id DESC LIMIT ?1) ORDER BY id",
       false},
      {&latestOne_,
       "SELECT id, endpoint, player_id, received_ms, fields FROM"
       " (SELECT * FROM reports WHERE endpoint = ?2 ORDER BY id DESC LIMIT ?1) ORDER BY id",
       false},
      {&begin_, "BEGIN IMMEDIATE", true},
      {&commit_, "COMMIT", true},
      {&rollback_, "ROLLBACK", true},
  };
  for (const Statement& s : statements) {
    if (s.writes && !writable_) continue;
    if (!Prepare(s.sql, *s.slot, error)) {
      error = "'" + path + "' is not a tracker database (" + error + ")";
      return false;
    }
  }
  return true;
}

// Files of servers from before batch ids (or entry keys) have reports without the column. The
// column names are ours, never request text.
bool ReportStore::AddColumnIfMissing(const char* column, std::string& error) {
  sqlite3_stmt* columns = nullptr;
  if (!Prepare("SELECT 1 FROM pragma_table_info('reports') WHERE name = ?1", columns, error)) return false;
  BindText(columns, 1, column);
  const int rc = sqlite3_step(columns);
  // Finalized first, so the query is not still reading when the table is altered. SQLITE_ROW means
  // the column exists, SQLITE_DONE that it is missing.
  sqlite3_finalize(columns);
  if (rc == SQLITE_ROW) return true;
  const std::string alter = std::string("ALTER TABLE reports ADD COLUMN ") + column + " TEXT";
  if (rc != SQLITE_DONE || sqlite3_exec(db_, alter.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

ReportStore::~ReportStore() {
  // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one of them is unfinalized.
  for (sqlite3_stmt* s : {findPlayer_, insertPlayer_, touchPlayer_, insertReport_, insertPlayerReport_,
                          countReports_, countPlayers_, latestAll_, latestOne_, begin_, commit_,
                          rollback_})
    sqlite3_finalize(s);
  sqlite3_close(db_);
}

// Scopes a batch id or entry key to its player: player 7 and key "a" give "7:a". The number holds
// no colon, so the first one ends it and colons inside the key cause no clash.
std::string ReportStore::HeldKey(std::int64_t playerId, std::string_view key) {
  std::string held = std::to_string(playerId);
  held.push_back(':');
  held.append(key);
  return held;
}

// Rebuilds both sets so that repeats are still recognised after a restart. A row of player 7 with
// batch_id b1 and entry_keys ["x","y"] adds 7:b1 to the batches and 7:x and 7:y to the entries.
bool ReportStore::LoadHeldKeys(std::string& error) {
  sqlite3_stmt* statement = nullptr;
  if (!Prepare("SELECT player_id, batch_id, entry_keys FROM reports"
               " WHERE batch_id IS NOT NULL OR entry_keys IS NOT NULL",
               statement, error))
    return false;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    // NULL reads as 0, which matches the value_or(0) WriteOne uses for a report without a player;
    // the two must stay the same.
    const std::int64_t playerId = sqlite3_column_int64(statement, 0);
    if (sqlite3_column_type(statement, 1) != SQLITE_NULL)
      heldBatches_.insert(HeldKey(playerId, ColumnText(statement, 1)));
    if (sqlite3_column_type(statement, 2) == SQLITE_NULL) continue;
    // Written by this store only; a list that does not read back means the file was changed by hand.
    const auto keys = nlohmann::json::parse(ColumnText(statement, 2), nullptr, false);
    if (!keys.is_array()) {
      rc = SQLITE_CORRUPT;
      break;
    }
    for (const auto& key : keys) {
      if (!key.is_string()) continue;
      heldEntries_.insert(HeldKey(playerId, key.get_ref<const std::string&>()));
    }
  }
  sqlite3_finalize(statement);
  if (rc == SQLITE_CORRUPT) {
    error = "a report's entry_keys is not a JSON list";
    return false;
  }
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
  return rc == SQLITE_DONE;
}

// Picks the entries whose keys are new for this player and builds the report from those alone.
// With player 7, keys a, b, a and 7:b already held, keptEntries becomes [0], keptKeys ["7:a"] and
// keysJson ["a"]. When none is new it returns true with keptKeys empty, which the caller takes as
// a duplicate. heldEntries_ is left alone here: WriteOne adds the keys once the row is in.
bool ReportStore::KeepNewEntries(ReportWrite& write, std::int64_t playerId, std::vector<std::string>& keptKeys,
                                 std::string& fieldsJson, std::string& keysJson) {
  // Keys of this transaction's earlier writes are held already, so a repeat within one group of
  // writes is caught like a repeat of a committed one; one within this write by `ofThisWrite`.
  write.keptEntries.clear();
  std::unordered_set<std::string_view> ofThisWrite;
  nlohmann::json keys = nlohmann::json::array();
  for (std::size_t i = 0; i < write.entryKeys.size(); ++i) {
    const std::string& key = write.entryKeys[i];
    std::string held = HeldKey(playerId, key);
    if (heldEntries_.contains(held) || !ofThisWrite.insert(key).second) continue;
    write.keptEntries.push_back(i);
    keptKeys.push_back(std::move(held));
    keys.push_back(key);
  }
  if (write.keptEntries.empty()) return true;
  try {
    // The callback may throw; a std::exception becomes a false, so the caller rolls back instead
    // of leaving the transaction open.
    fieldsJson = write.fieldsOfEntries(write.keptEntries);
    keysJson = keys.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool ReportStore::Prepare(const char* sql, sqlite3_stmt*& out, std::string& error) {
  if (sqlite3_prepare_v2(db_, sql, -1, &out, nullptr) == SQLITE_OK) return true;
  error = std::string("database: ") + sqlite3_errmsg(db_);
  return false;
}

bool ReportStore::Step(sqlite3_stmt* statement) {
  Reset reset(statement);
  return sqlite3_step(statement) == SQLITE_DONE;
}

std::optional<std::int64_t> ReportStore::FindPlayer(const std::string& deviceId) {
  Reset reset(findPlayer_);
  BindText(findPlayer_, 1, deviceId);
  if (sqlite3_step(findPlayer_) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(findPlayer_, 0);
}

// Runs inside the transaction WriteInTransaction opened. False means a failure that undoes the
// whole group; Duplicate and UnknownPlayer are results, not failures, so they return true and the
// group's other writes go on.
bool ReportStore::WriteOne(ReportWrite& write) {
  std::optional<std::int64_t> playerId = write.playerId;
  if (write.deviceId) {
    playerId = FindPlayer(*write.deviceId);
    // A random id may meet one already taken; a few draws make that practically impossible.
    for (int attempt = 0; !playerId && attempt < 8; ++attempt) {
      const auto candidate = NewPlayerId();
      if (!candidate) return false;
      Reset reset(insertPlayer_);
      sqlite3_bind_int64(insertPlayer_, 1, *candidate);
      BindText(insertPlayer_, 2, *write.deviceId);
      sqlite3_bind_int64(insertPlayer_, 3, write.nowMs);
      if (sqlite3_step(insertPlayer_) != SQLITE_DONE) return false;
      // OR IGNORE lets the step succeed even when the id is taken, so only the change count tells
      // whether this draw was used.
      if (sqlite3_changes(db_) == 1) playerId = candidate;
    }
    if (!playerId) return false;
    Reset reset(touchPlayer_);
    sqlite3_bind_int64(touchPlayer_, 1, *playerId);
    sqlite3_bind_int64(touchPlayer_, 2, write.nowMs);
    if (sqlite3_step(touchPlayer_) != SQLITE_DONE) return false;
    write.assignedPlayerId = *playerId;
  }
  // Ids of this transaction's earlier writes are in the set already, so a repeat within one batch
  // of writes is caught like a repeat of a committed one.
  std::string batchKey;
  if (!write.batchId.empty()) {
    batchKey = HeldKey(playerId.value_or(0), write.batchId);
    if (heldBatches_.contains(batchKey)) {
      write.outcome = WriteOutcome::Duplicate;
      return true;
    }
  }
  const std::string* fieldsJson = &write.fieldsJson;
  std::vector<std::string> keptKeys;
  std::string keyedFields;
  std::string keysJson;
  // A write with keyed entries stores the text built from its new entries, not write.fieldsJson,
  // so an old entry sent again beside new ones is not stored twice.
  if (write.fieldsOfEntries) {
    if (!KeepNewEntries(write, playerId.value_or(0), keptKeys, keyedFields, keysJson)) return false;
    if (keptKeys.empty()) {
      write.outcome = WriteOutcome::Duplicate;
      return true;
    }
    fieldsJson = &keyedFields;
  }
  {
    // A report of a named player goes in only when the player exists; the initialize's own report
    // has just made sure of that.
    sqlite3_stmt* statement = write.playerId ? insertPlayerReport_ : insertReport_;
    Reset reset(statement);
    BindText(statement, 1, write.endpoint);
    if (playerId)
      sqlite3_bind_int64(statement, 2, *playerId);
    else
      sqlite3_bind_null(statement, 2);
    sqlite3_bind_int64(statement, 3, write.nowMs);
    BindText(statement, 4, *fieldsJson);
    if (write.batchId.empty())
      sqlite3_bind_null(statement, 5);
    else
      BindText(statement, 5, write.batchId);
    if (keysJson.empty())
      sqlite3_bind_null(statement, 6);
    else
      BindText(statement, 6, keysJson);
    if (sqlite3_step(statement) != SQLITE_DONE) return false;
    // For an unknown player insertPlayerReport_ selects no row, so the step succeeds with zero
    // changes. Returning before the sets are updated leaves the batch id and keys free for a later
    // try.
    if (sqlite3_changes(db_) != 1) {
      write.outcome = WriteOutcome::UnknownPlayer;
      return true;
    }
  }
  // Held before the commit and also listed, so failAll can undo it. The set copies the key before
  // it is moved into the list.
  if (!batchKey.empty()) {
    heldBatches_.insert(batchKey);
    batchesOfTransaction_.push_back(std::move(batchKey));
  }
  for (std::string& key : keptKeys) {
    heldEntries_.insert(key);
    entriesOfTransaction_.push_back(std::move(key));
  }
  write.outcome = WriteOutcome::Stored;
  return true;
}

bool ReportStore::WriteInTransaction(std::span<ReportWrite* const> batch) {
  batchesOfTransaction_.clear();
  entriesOfTransaction_.clear();
  // Writes before the failing one may already say Stored, so each outcome is overwritten. A listed
  // key was absent until this transaction added it, so erasing it cannot drop one an earlier
  // commit holds.
  const auto failAll = [&] {
    for (ReportWrite* write : batch) {
      write->outcome = WriteOutcome::Failed;
      write->keptEntries.clear();
    }
    // Rolled back: the ids and keys it added are not held after all.
    for (const std::string& key : batchesOfTransaction_) heldBatches_.erase(key);
    for (const std::string& key : entriesOfTransaction_) heldEntries_.erase(key);
    batchesOfTransaction_.clear();
    entriesOfTransaction_.clear();
    return false;
  };
  if (!Step(begin_)) return failAll();
  for (ReportWrite* write : batch) {
    if (!WriteOne(*write)) {
      Step(rollback_);
      return failAll();
    }
  }
  // A failed commit can leave the transaction open; the rollback ends it so that the next BEGIN
  // can succeed.
  if (!Step(commit_)) {
    Step(rollback_);
    return failAll();
  }
  return true;
}

void ReportStore::Write(std::span<ReportWrite* const> batch) {
  if (batch.empty()) return;
  std::lock_guard lock(mutex_);
  if (!writable_) {
    for (ReportWrite* write : batch) write->outcome = WriteOutcome::Failed;
    return;
  }
  // One failing write undoes its whole group, so the group is tried again one by one: if the
  // second of three fails, the first and third can still be stored. A group of one is not
  // repeated.
  if (WriteInTransaction(batch) || batch.size() == 1) return;
  for (ReportWrite* write : batch) WriteInTransaction(std::span<ReportWrite* const>(&write, 1));
}

std::optional<std::int64_t> ReportStore::InitializePlayer(const std::string& deviceId, std::int64_t nowMs,
                                                          const std::string& fieldsJson) {
  // A device without a player id makes WriteOne find or create the player and use the
  // unconditional insert, so UnknownPlayer cannot come back.
  ReportWrite write{"initialize", deviceId, std::nullopt, nowMs, fieldsJson, {}};
  ReportWrite* batch[] = {&write};
  Write(batch);
  if (write.outcome != WriteOutcome::Stored) return std::nullopt;
  return write.assignedPlayerId;
}

// Without a playerId the report is stored with a NULL player. An empty batchId turns off the check
// for repeats.
WriteOutcome ReportStore::AddReport(std::string_view endpoint, std::optional<std::int64_t> playerId,
                                    std::int64_t nowMs, const std::string& fieldsJson, std::string_view batchId) {
  ReportWrite write{std::string(endpoint), std::nullopt, playerId, nowMs, fieldsJson, std::string(batchId)};
  ReportWrite* batch[] = {&write};
  Write(batch);
  return write.outcome;
}

std::map<std::string, std::int64_t> ReportStore::CountByEndpoint() {
  std::lock_guard lock(mutex_);
  Reset reset(countReports_);
  std::map<std::string, std::int64_t> counts;
  while (sqlite3_step(countReports_) == SQLITE_ROW)
    counts[ColumnText(countReports_, 0)] = sqlite3_column_int64(countReports_, 1);
  return counts;
}

std::int64_t ReportStore::PlayerCount() {
  std::lock_guard lock(mutex_);
  Reset reset(countPlayers_);
  return sqlite3_step(countPlayers_) == SQLITE_ROW ? sqlite3_column_int64(countPlayers_, 0) : 0;
}

// An empty endpoint selects from all of them. Both statements take the limit as ?1, and only
// latestOne_ has a ?2.
std::vector<StoredReport> ReportStore::Latest(const std::string& endpoint, int limit) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = endpoint.empty() ? latestAll_ : latestOne_;
  Reset reset(statement);
  sqlite3_bind_int(statement, 1, limit);
  if (!endpoint.empty()) BindText(statement, 2, endpoint);
  std::vector<StoredReport> reports;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    StoredReport report;
    report.id = sqlite3_column_int64(statement, 0);
    report.endpoint = ColumnText(statement, 1);
    if (sqlite3_column_type(statement, 2) != SQLITE_NULL) report.playerId = sqlite3_column_int64(statement, 2);
    report.receivedMs = sqlite3_column_int64(statement, 3);
    report.fieldsJson = ColumnText(statement, 4);
    reports.push_back(std::move(report));
  }
  return reports;
}

}  // namespace tracker
