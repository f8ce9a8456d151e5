#pragma once
// The SQLite database of players and accepted reports, shared by every request thread.
//
//   players(id INTEGER PRIMARY KEY, device_id TEXT UNIQUE, created_ms, last_seen_ms)
//   reports(id INTEGER PRIMARY KEY, endpoint TEXT, player_id INTEGER NULL,
//           received_ms INTEGER, fields TEXT,   -- fields: JSON object of the form, without the secret
//           batch_id TEXT NULL,                 -- the client's id of the batch, when it sent one
//           entry_keys TEXT NULL)               -- JSON array of the keys of the keyed entries it holds
//
// The batch ids and entry keys already stored are also held in memory, per player, read from the
// file at open: a repeat is then found without a look-up in the file, and keeping an id costs no
// page of its own (a commit's cost is the pages it writes). About 80 bytes per id or key.
//
// Tables and columns missing from an older file are made when it is opened for writing.
// Each commit writes as few pages as it can, since a commit's cost is its page writes: report ids
// are plain row ids (never reused, as nothing is deleted; an older file keeps its AUTOINCREMENT),
// and reports have no index by endpoint (reading by endpoint walks back from the newest, which
// only the read-outs for tests and people do).
// Every statement is prepared once with placeholders; no SQL is ever built from request text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tracker {

struct StoredReport {
  std::int64_t id = 0;
  std::string endpoint;
  std::optional<std::int64_t> playerId;
  std::int64_t receivedMs = 0;
  std::string fieldsJson;
};

enum class WriteOutcome {
  Stored,
  Duplicate,  // its batch id (or each of its entry keys) was stored before for the same player: nothing new is stored
  UnknownPlayer,
  Failed,
};

// One report to store. With a device id it is an initialize: the device's player is found or made
// and the report is stored under it. With a player id the report is stored only when that player
// exists. With a batch id the report is stored only when that id is new for the player (or, for a
// report of no player, new among those); the id is kept in the same transaction as the report.
//
// A keyed write (one with `fieldsOfEntries`) holds entries that each carry a key of the client's,
// one per entry in `entryKeys`, in order. An entry whose key the player's reports already hold, or
// an earlier entry of the same write, is left out: the stored fields are `fieldsOfEntries` of the
// indexes of the entries kept (fieldsJson is not used), and with none kept nothing is stored
// (Duplicate). The kept keys go in the same transaction as the report.
struct ReportWrite {
  std::string endpoint;
  std::optional<std::string> deviceId;
  std::optional<std::int64_t> playerId;
  std::int64_t nowMs = 0;
  std::string fieldsJson;
  std::string batchId;  // empty: none
  std::vector<std::string> entryKeys;
  std::function<std::string(const std::vector<std::size_t>& kept)> fieldsOfEntries;  // runs under the store's lock
  // Set by the store.
  WriteOutcome outcome = WriteOutcome::Failed;
  std::int64_t assignedPlayerId = 0;  // initialize only
  std::vector<std::size_t> keptEntries;  // keyed writes: the entries stored, by index into entryKeys
};

class ReportStore {
 public:
  // nullptr and a reason when the file cannot be opened as our database. Creates it when missing.
  static std::unique_ptr<ReportStore> Open(const std::string& path, std::string& error);
  // Read-only, for looking at a database that a running server may be writing (WAL).
  static std::unique_ptr<ReportStore> OpenForReading(const std::string& path, std::string& error);
  ~ReportStore();
  ReportStore(const ReportStore&) = delete;
  ReportStore& operator=(const ReportStore&) = delete;

  // Stores the whole batch in one transaction and sets each outcome. When the transaction fails,
  // each write is tried again on its own, so one bad write never takes the others down.
  void Write(std::span<ReportWrite* const> batch);

  // One-write forms of Write. InitializePlayer gives the device's player id, nullopt on failure.
  std::optional<std::int64_t> InitializePlayer(const std::string& deviceId, std::int64_t nowMs,
                                               const std::string& fieldsJson);
  WriteOutcome AddReport(std::string_view endpoint, std::optional<std::int64_t> playerId, std::int64_t nowMs,
                         const std::string& fieldsJson, std::string_view batchId = {});

  [[nodiscard]] std::map<std::string, std::int64_t> CountByEndpoint();
  [[nodiscard]] std::int64_t PlayerCount();
  // The latest `limit` reports, oldest first; every endpoint when `endpoint` is empty.
  [[nodiscard]] std::vector<StoredReport> Latest(const std::string& endpoint, int limit);

 private:
  ReportStore() = default;
  static std::unique_ptr<ReportStore> OpenWith(const std::string& path, bool writable, std::string& error);
  // The pragmas and tables of a writable store; false and the error line otherwise.
  bool SetUp(const std::string& path, std::string& error);
  // Every statement the store runs (those that write only when it is writable).
  bool PrepareStatements(const std::string& path, std::string& error);
  bool Prepare(const char* sql, sqlite3_stmt*& out, std::string& error);
  bool Step(sqlite3_stmt* statement);  // runs a statement that returns no rows, then resets it
  bool WriteInTransaction(std::span<ReportWrite* const> batch);
  bool WriteOne(ReportWrite& write);
  std::optional<std::int64_t> FindPlayer(const std::string& deviceId);
  // For files of older servers; the column is TEXT and may be null.
  bool AddColumnIfMissing(const char* column, std::string& error);
  bool LoadHeldKeys(std::string& error);
  // A keyed write's entries that are new, and its stored fields; false when they cannot be made.
  bool KeepNewEntries(ReportWrite& write, std::int64_t playerId, std::vector<std::string>& keptKeys,
                      std::string& fieldsJson, std::string& keysJson);
  // "<player id>:<batch id or entry key>"; player 0 for a report of no player.
  static std::string HeldKey(std::int64_t playerId, std::string_view key);

  std::mutex mutex_;  // one connection; every statement runs under it
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  sqlite3_stmt* findPlayer_ = nullptr;
  sqlite3_stmt* insertPlayer_ = nullptr;
  sqlite3_stmt* touchPlayer_ = nullptr;
  sqlite3_stmt* insertReport_ = nullptr;
  sqlite3_stmt* insertPlayerReport_ = nullptr;
  sqlite3_stmt* countReports_ = nullptr;
  sqlite3_stmt* countPlayers_ = nullptr;
  sqlite3_stmt* latestAll_ = nullptr;
  sqlite3_stmt* latestOne_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  std::unordered_set<std::string> heldBatches_;     // every stored batch id, as HeldKey
  std::unordered_set<std::string> heldEntries_;     // every stored entry key, as HeldKey
  std::vector<std::string> batchesOfTransaction_;  // added by the transaction under way
  std::vector<std::string> entriesOfTransaction_;  // likewise
};

}  // namespace tracker
