/*
 * Tests the SQLite-backed store of players and reports, and the writer that lets many threads
 * share its transactions. Writes go in as ReportWrite objects, and the store puts the outcome, the
 * assigned player id and the kept entries back into the same objects. Repeats are caught in two
 * ways: by a batch id for a whole report and by entry keys for its parts. Several tests close and
 * reopen the file, or change it through a second connection, to show that the state lives in the
 * database and that a failed write leaves nothing behind.
 */
#include "apps/tracker/report_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <thread>

#include "apps/tracker/report_writer.h"
#include "tests/apps/tracker/tracker_test_support.h"

namespace {

using tracker::WriteOutcome;
using tracker_test::TempDir;

// Runs SQL on a connection of the test's own, next to the store's.
void Exec(const std::string& path, const std::string& sql) {
  // ASSERT_EQ in a helper returns from the helper only. A failure here marks the test as failed,
  // but the calling test runs on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "") << " in " << sql;
  // SQLite sets the message only on an error, and sqlite3_free does nothing with a null pointer,
  // so this is right on both paths.
  sqlite3_free(message);
  sqlite3_close(db);
}

// A keyed write whose stored fields name the kept entries' keys: "k1;k3;".
tracker::ReportWrite Keyed(std::optional<std::int64_t> player, std::vector<std::string> keys) {
  // The last two values are the fields and the batch id. Both stay empty: the text comes from
  // fieldsOfEntries once it is known which entries are new, and repeats are to be found by key
  // alone.
  tracker::ReportWrite write{"updateSessionData", std::nullopt, player, 1, "", ""};
  write.entryKeys = keys;
  // The keys are captured by copy, because the function runs inside Write, after this helper's
  // parameter is gone. The indexes in kept refer to positions in that list: keys k1, k2, k3 with 0
  // and 2 kept give "k1;k3;".
  write.fieldsOfEntries = [keys](const std::vector<std::size_t>& kept) {
    std::string fields;
    for (const std::size_t i : kept) fields += keys.at(i) + ";";
    return fields;
  };
  return write;
}

// Returns the stored texts oldest first, which lets tests compare both content and order. It sees
// at most the newest 100 reports.
std::vector<std::string> FieldsOf(tracker::ReportStore& store, const std::string& endpoint) {
  std::vector<std::string> fields;
  for (const auto& report : store.Latest(endpoint, 100)) fields.push_back(report.fieldsJson);
  return fields;
}

class ReportStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = tracker::ReportStore::Open(dir_.File("t.db"), error);
    ASSERT_NE(store_, nullptr) << error;
  }
  // Declared before the store, so it is destroyed after it: the store lets go of the database file
  // first.
  TempDir dir_;
  std::unique_ptr<tracker::ReportStore> store_;
};

TEST_F(ReportStoreTest, PlayerIdIsStablePerDevice) {
  const auto first = store_->InitializePlayer("device-a", 1000, "{}");
  const auto again = store_->InitializePlayer("device-a", 2000, "{}");
  const auto other = store_->InitializePlayer("device-b", 3000, "{}");
  ASSERT_TRUE(first && again && other);
  EXPECT_EQ(*first, *again);
  EXPECT_NE(*first, *other);
  EXPECT_GT(*first, std::int64_t{1} << 53);  // beyond what a double holds exactly
  EXPECT_EQ(store_->PlayerCount(), 2);
  // Each initialize call is stored as a report too, also for a known device: three calls, two
  // players.
  EXPECT_EQ(store_->CountByEndpoint()["initialize"], 3);
}

TEST_F(ReportStoreTest, PlayerIdSurvivesReopening) {
  const auto first = store_->InitializePlayer("device-a", 1000, "{}");
  // The first store has to be gone before the file is opened again; otherwise the id could come
  // from memory and not from the file.
  store_.reset();
  std::string error;
  store_ = tracker::ReportStore::Open(dir_.File("t.db"), error);
  ASSERT_NE(store_, nullptr) << error;
  EXPECT_EQ(store_->InitializePlayer("device-a", 2000, "{}"), first);
}

TEST_F(ReportStoreTest, StoresReportsAndRefusesUnknownPlayers) {
  const auto player = store_->InitializePlayer("device-a", 1000, R"({"deviceId":"device-a"})");
  ASSERT_TRUE(player);
  EXPECT_EQ(store_->AddReport("payment", *player, 2000, R"({"receipt":"r1"})"), WriteOutcome::Stored);
  // One above the only assigned id, so it belongs to no player. The refused report must leave no
  // row, hence three reports below and not four.
  EXPECT_EQ(store_->AddReport("payment", *player + 1, 2500, R"({"receipt":"r2"})"), WriteOutcome::UnknownPlayer);
  EXPECT_EQ(store_->AddReport("performance", std::nullopt, 3000, R"({"qualitySetting":"7"})"), WriteOutcome::Stored);

  // An empty endpoint name selects the reports of all endpoints.
  const auto all = store_->Latest("", 10);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].endpoint, "initialize");
  EXPECT_EQ(all[1].endpoint, "payment");
  EXPECT_EQ(all[1].playerId, player);
  EXPECT_EQ(all[1].receivedMs, 2000);
  EXPECT_EQ(all[1].fieldsJson, R"({"receipt":"r1"})");
  EXPECT_FALSE(all[2].playerId.has_value());

  const auto latestPayment = store_->Latest("payment", 1);
  ASSERT_EQ(latestPayment.size(), 1u);
  EXPECT_EQ(latestPayment[0].fieldsJson, R"({"receipt":"r1"})");
}

TEST_F(ReportStoreTest, LatestKeepsTheNewestInOrder) {
  for (int i = 0; i < 5; ++i) store_->AddReport("performance", std::nullopt, i, std::to_string(i));
  // The limit picks the newest rows, but they come back in the order they were stored: of 0 to 4
  // with a limit of 2, that is 3 and then 4.
  const auto latest = store_->Latest("performance", 2);
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest[0].fieldsJson, "3");
  EXPECT_EQ(latest[1].fieldsJson, "4");
}

TEST_F(ReportStoreTest, TextIsStoredAsGivenNeverAsSql) {
  // The quote and parenthesis would end a literal if the text were pasted into a statement.
  // Reading back the identical text, and still being able to count players, shows it was handled
  // as data.
  const std::string hostile = R"({"receipt":"'); DROP TABLE reports; --"})";
  const auto player = store_->InitializePlayer("x'); DROP TABLE players; --", 1, "{}");
  ASSERT_TRUE(player);
  EXPECT_EQ(store_->AddReport("payment", *player, 2, hostile), WriteOutcome::Stored);
  EXPECT_EQ(store_->Latest("payment", 1).at(0).fieldsJson, hostile);
  EXPECT_EQ(store_->PlayerCount(), 1);
}

TEST_F(ReportStoreTest, ABatchStoresEachWriteWithItsOwnOutcome) {
  tracker::ReportWrite init{"initialize", std::string("device-z"), std::nullopt, 1, "{}"};
  tracker::ReportWrite good{"updateSession", std::nullopt, std::nullopt, 2, "{}"};
  tracker::ReportWrite stranger{"payment", std::nullopt, std::int64_t{12345}, 3, "{}"};
  // Write takes pointers and reports back through them, so the three objects must outlive the
  // call. The unknown player of the last one must not undo the two before it.
  tracker::ReportWrite* batch[] = {&init, &good, &stranger};
  store_->Write(batch);
  EXPECT_EQ(init.outcome, WriteOutcome::Stored);
  EXPECT_NE(init.assignedPlayerId, 0);
  EXPECT_EQ(good.outcome, WriteOutcome::Stored);
  EXPECT_EQ(stranger.outcome, WriteOutcome::UnknownPlayer);
  EXPECT_EQ(store_->Latest("", 10).size(), 2u);
}

TEST_F(ReportStoreTest, ABatchIdIsStoredOncePerPlayer) {
  const auto a = store_->InitializePlayer("device-a", 1, "{}");
  const auto b = store_->InitializePlayer("device-b", 1, "{}");
  ASSERT_TRUE(a && b);
  // The rows build on each other: each meets the ids stored by the rows above it, so reordering
  // them changes the expected outcomes.
  const struct {
    std::optional<std::int64_t> player;
    const char* batchId;
    WriteOutcome outcome;
  } writes[] = {
      {*a, "batch-1", WriteOutcome::Stored},
      {*a, "batch-1", WriteOutcome::Duplicate},  // a resend
      {*b, "batch-1", WriteOutcome::Stored},     // ids are the client's own: another player may use the same
      {*a, "batch-2", WriteOutcome::Stored},
      {*a, "Batch-1", WriteOutcome::Stored},  // compared exactly
      {*a, "", WriteOutcome::Stored},         // no id: an older client, stored every time
      {*a, "", WriteOutcome::Stored},
      {*a + 1, "batch-3", WriteOutcome::UnknownPlayer},
      {std::nullopt, "batch-1", WriteOutcome::Stored},  // no player: one space of its own
      {std::nullopt, "batch-1", WriteOutcome::Duplicate},
  };
  int i = 0;
  for (const auto& w : writes) {
    // The row number is stored as the fields text. Rows 1, 7 and 9 are refused, so exactly 0, 2,
    // 3, 4, 5, 6 and 8 remain to be found below.
    EXPECT_EQ(store_->AddReport("updatePlayerProgress", w.player, 10 + i, std::to_string(i), w.batchId), w.outcome)
        << "write " << i;
    ++i;
  }
  const auto stored = store_->Latest("updatePlayerProgress", 100);
  std::vector<std::string> fields;
  for (const auto& report : stored) fields.push_back(report.fieldsJson);
  // The first of each id is the one kept.
  EXPECT_EQ(fields, (std::vector<std::string>{"0", "2", "3", "4", "5", "6", "8"}));

  // The ids outlive the connection: a restarted server still knows them.
  store_.reset();
  std::string error;
  store_ = tracker::ReportStore::Open(dir_.File("t.db"), error);
  ASSERT_NE(store_, nullptr) << error;
  EXPECT_EQ(store_->AddReport("updatePlayerProgress", *a, 99, "again", "batch-2"), WriteOutcome::Duplicate);
  // Still seven: the duplicate sent after reopening added no row.
  EXPECT_EQ(store_->CountByEndpoint()["updatePlayerProgress"], 7);
}

TEST_F(ReportStoreTest, EachEntryKeyIsStoredOncePerPlayer) {
  const auto a = store_->InitializePlayer("device-a", 1, "{}");
  const auto b = store_->InitializePlayer("device-b", 1, "{}");
  ASSERT_TRUE(a && b);
  // Uses "k5" as a batch id first, so that the later entry key "k5" of the same player proves the
  // two do not collide.
  ASSERT_EQ(store_->AddReport("updatePlayerProgress", *a, 1, "progress", "k5"), WriteOutcome::Stored);
  const struct {
    std::int64_t player;
    std::vector<std::string> keys;
    WriteOutcome outcome;
    // Positions in keys, not the keys themselves: for k2 and k3 with k2 already stored, it is {1}.
    std::vector<std::size_t> kept;
  } writes[] = {
      {*a, {"k1", "k2"}, WriteOutcome::Stored, {0, 1}},
      {*a, {"k2", "k3"}, WriteOutcome::Stored, {1}},  // a resend with a new entry: only the new one
      {*a, {"k3", "k1"}, WriteOutcome::Duplicate, {}},
      {*b, {"k1"}, WriteOutcome::Stored, {0}},  // keys are per player
      {*a, {"k4", "k4"}, WriteOutcome::Stored, {0}},  // twice in one report: once
      {*a, {"k5"}, WriteOutcome::Stored, {0}},  // batch ids are another space
      {*a + 1, {"k9"}, WriteOutcome::UnknownPlayer, {}},
      {*a + 1, {"k9"}, WriteOutcome::UnknownPlayer, {}},  // a refused write holds no key
  };
  int i = 0;
  for (const auto& w : writes) {
    tracker::ReportWrite write = Keyed(w.player, w.keys);
    tracker::ReportWrite* batch[] = {&write};
    store_->Write(batch);
    EXPECT_EQ(write.outcome, w.outcome) << "write " << i;
    // The kept entries are compared for stored writes only; the test asks nothing of them after a
    // duplicate or a refusal.
    if (w.outcome == WriteOutcome::Stored) {
      EXPECT_EQ(write.keptEntries, w.kept) << "write " << i;
    }
    ++i;
  }
  EXPECT_EQ(FieldsOf(*store_, "updateSessionData"), (std::vector<std::string>{"k1;k2;", "k3;", "k1;", "k4;", "k5;"}));

  // The keys outlive the connection.
  store_.reset();
  std::string error;
  store_ = tracker::ReportStore::Open(dir_.File("t.db"), error);
  ASSERT_NE(store_, nullptr) << error;
  // k2 and k4 were stored before the reopening, so only k6 at position 1 is new and the stored
  // text becomes "k6;".
  tracker::ReportWrite again = Keyed(*a, {"k2", "k6", "k4"});
  tracker::ReportWrite* batch[] = {&again};
  store_->Write(batch);
  EXPECT_EQ(again.outcome, WriteOutcome::Stored);
  EXPECT_EQ(again.keptEntries, (std::vector<std::size_t>{1}));
  EXPECT_EQ(FieldsOf(*store_, "updateSessionData").back(), "k6;");
}

TEST_F(ReportStoreTest, KeyedWritesInOneTransactionAndAfterARollback) {
  const auto a = store_->InitializePlayer("device-a", 1, "{}");
  ASSERT_TRUE(a);
  // A repeat within one group of writes is caught like a repeat of a committed one.
  tracker::ReportWrite first = Keyed(*a, {"x"});
  // "x" is not committed yet when this write is handled, but it must already count as taken. Only
  // "y" at position 1 is left, so the write is stored and not a duplicate.
  tracker::ReportWrite overlapping = Keyed(*a, {"x", "y"});
  tracker::ReportWrite* group[] = {&first, &overlapping};
  store_->Write(group);
  EXPECT_EQ(first.outcome, WriteOutcome::Stored);
  EXPECT_EQ(overlapping.outcome, WriteOutcome::Stored);
  EXPECT_EQ(overlapping.keptEntries, (std::vector<std::size_t>{1}));

  // A failed transaction keeps none of its keys: the resend of the failed write goes in.
  Exec(dir_.File("t.db"),
       "CREATE TRIGGER refuse_doomed BEFORE INSERT ON reports WHEN NEW.entry_keys LIKE '%doomed%'"
       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Shares a transaction with a write that the trigger aborts. It must still end up stored, and
  // its key "g" must stay taken.
  tracker::ReportWrite good = Keyed(*a, {"g"});
  tracker::ReportWrite bad = Keyed(*a, {"z", "doomed"});
  tracker::ReportWrite* failing[] = {&good, &bad};
  store_->Write(failing);
  EXPECT_EQ(good.outcome, WriteOutcome::Stored);
  EXPECT_EQ(bad.outcome, WriteOutcome::Failed);
  // The resend below contains "doomed" again, so the trigger has to go first.
  Exec(dir_.File("t.db"), "DROP TRIGGER refuse_doomed");
  // "g" was stored, while "z" was lost along with "doomed" although the trigger did not name it:
  // the keys of a write are kept together or not at all. That leaves positions 1 and 2, stored as
  // "z;doomed;".
  tracker::ReportWrite resent = Keyed(*a, {"g", "z", "doomed"});
  tracker::ReportWrite* retry[] = {&resent};
  store_->Write(retry);
  EXPECT_EQ(resent.outcome, WriteOutcome::Stored);
  EXPECT_EQ(resent.keptEntries, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(FieldsOf(*store_, "updateSessionData"), (std::vector<std::string>{"x;", "y;", "g;", "z;doomed;"}));

  // Fields that cannot be made fail the write, never the store.
  tracker::ReportWrite throwing = Keyed(*a, {"t"});
  // The exception is thrown while the store is in the middle of a write. It must come back as a
  // Failed outcome and not leave Write.
  throwing.fieldsOfEntries = [](const std::vector<std::size_t>&) -> std::string { throw std::runtime_error("no"); };
  tracker::ReportWrite* thrown[] = {&throwing};
  store_->Write(thrown);
  EXPECT_EQ(throwing.outcome, WriteOutcome::Failed);
  // The same four reports as before, so the throwing write left no row.
  EXPECT_EQ(store_->CountByEndpoint()["updateSessionData"], 4);
}

TEST_F(ReportStoreTest, ARepeatInsideOneTransactionIsADuplicate) {
  const auto a = store_->InitializePlayer("device-a", 1, "{}");
  const auto b = store_->InitializePlayer("device-b", 1, "{}");
  ASSERT_TRUE(a && b);
  tracker::ReportWrite first{"updatePlayerProgress", std::nullopt, *a, 2, "first", "b1"};
  // Has the same player and batch id as the write before it and differs only in its text, so the
  // stored text tells which of the two was kept.
  tracker::ReportWrite repeat{"updatePlayerProgress", std::nullopt, *a, 2, "repeat", "b1"};
  tracker::ReportWrite other{"updatePlayerProgress", std::nullopt, *b, 2, "other", "b1"};
  tracker::ReportWrite* batch[] = {&first, &repeat, &other};
  store_->Write(batch);
  EXPECT_EQ(first.outcome, WriteOutcome::Stored);
  EXPECT_EQ(repeat.outcome, WriteOutcome::Duplicate);
  EXPECT_EQ(other.outcome, WriteOutcome::Stored);
  const auto stored = store_->Latest("updatePlayerProgress", 10);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].fieldsJson, "first");
  EXPECT_EQ(stored[1].fieldsJson, "other");
}

TEST_F(ReportStoreTest, AReportAndItsBatchIdAreCommittedTogetherOrNotAtAll) {
  const auto a = store_->InitializePlayer("device-a", 1, "{}");
  ASSERT_TRUE(a);
  // Make storing the report of the id "doomed" fail.
  Exec(dir_.File("t.db"),
       "CREATE TRIGGER refuse_doomed BEFORE INSERT ON reports WHEN NEW.batch_id = 'doomed'"
       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // With an ordinary insert failing, the caller gets Failed, which differs from Duplicate: the
  // report was not stored and may be sent again.
  EXPECT_EQ(store_->AddReport("updatePlayerProgress", *a, 2, "lost", "doomed"), WriteOutcome::Failed);
  EXPECT_EQ(store_->CountByEndpoint()["updatePlayerProgress"], 0);

  // A failed transaction is retried write by write: the good one is kept with its id, once, and
  // the failed one's id is not held (the ids a rolled-back transaction added are forgotten).
  tracker::ReportWrite good{"updatePlayerProgress", std::nullopt, *a, 3, "good", "fine"};
  tracker::ReportWrite bad{"updatePlayerProgress", std::nullopt, *a, 3, "bad", "doomed"};
  tracker::ReportWrite* batch[] = {&good, &bad};
  store_->Write(batch);
  EXPECT_EQ(good.outcome, WriteOutcome::Stored);
  EXPECT_EQ(bad.outcome, WriteOutcome::Failed);

  Exec(dir_.File("t.db"), "DROP TRIGGER refuse_doomed");
  // The failed id was never kept, so its resend goes in; the stored one stays a duplicate.
  EXPECT_EQ(store_->AddReport("updatePlayerProgress", *a, 4, "resent", "doomed"), WriteOutcome::Stored);
  EXPECT_EQ(store_->AddReport("updatePlayerProgress", *a, 4, "again", "fine"), WriteOutcome::Duplicate);
  const auto stored = store_->Latest("updatePlayerProgress", 10);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].fieldsJson, "good");
  EXPECT_EQ(stored[1].fieldsJson, "resent");
}

TEST(ReportStoreOpen, UpgradesADatabaseOfAnOlderServer) {
  TempDir dir;
  // This layout has no columns for batch ids or entry keys, so Open has to add them without losing
  // rows. The player id is 2^60 + 1, which a double would round to 2^60, so a detour through
  // floating point would show up below.
  const std::string path = dir.File("old.db");
  // The tables as servers before batch ids made them, with a player and a report.
  Exec(path,
       "PRAGMA journal_mode=WAL;"
       "CREATE TABLE players(id INTEGER PRIMARY KEY, device_id TEXT NOT NULL UNIQUE,"
       " created_ms INTEGER NOT NULL, last_seen_ms INTEGER NOT NULL);"
       "CREATE TABLE reports(id INTEGER PRIMARY KEY AUTOINCREMENT, endpoint TEXT NOT NULL, player_id INTEGER,"
       " received_ms INTEGER NOT NULL, fields TEXT NOT NULL);"
       "CREATE INDEX reports_by_endpoint ON reports(endpoint);"
       "INSERT INTO players VALUES(1152921504606846977, 'device-a', 1, 1);"
       "INSERT INTO reports(endpoint, player_id, received_ms, fields)"
       " VALUES('updatePlayerProgress', 1152921504606846977, 1, 'old');");
  std::string error;
  // A reader looks at it as it is.
  const auto reader = tracker::ReportStore::OpenForReading(path, error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->Latest("", 10).size(), 1u);

  const auto store = tracker::ReportStore::Open(path, error);
  ASSERT_NE(store, nullptr) << error;
  // Getting the old id back shows that the player row survived and is still found by its device
  // id.
  EXPECT_EQ(store->InitializePlayer("device-a", 2, "{}"), std::int64_t{1152921504606846977});
  const std::int64_t player = 1152921504606846977;
  EXPECT_EQ(store->AddReport("updatePlayerProgress", player, 3, "new", "b1"), WriteOutcome::Stored);
  EXPECT_EQ(store->AddReport("updatePlayerProgress", player, 4, "repeat", "b1"), WriteOutcome::Duplicate);
  const auto stored = store->Latest("updatePlayerProgress", 10);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].fieldsJson, "old");
  EXPECT_EQ(stored[1].fieldsJson, "new");
  // Entry keys need their own place in the upgraded tables, so they are tried apart from the batch
  // id above.
  tracker::ReportWrite keyed = Keyed(player, {"k1"});
  tracker::ReportWrite* batch[] = {&keyed};
  store->Write(batch);
  EXPECT_EQ(keyed.outcome, WriteOutcome::Stored);
  tracker::ReportWrite repeat = Keyed(player, {"k1"});
  tracker::ReportWrite* again[] = {&repeat};
  store->Write(again);
  EXPECT_EQ(repeat.outcome, WriteOutcome::Duplicate);
}

TEST_F(ReportStoreTest, ReaderSeesWritesOfAnotherConnection) {
  std::string error;
  // The reader is opened once and used for both reads. It has to see the second report as well, so
  // its first read must not pin it to an old state of the file.
  const auto reader = tracker::ReportStore::OpenForReading(dir_.File("t.db"), error);
  ASSERT_NE(reader, nullptr) << error;
  store_->AddReport("performance", std::nullopt, 1, "{}");
  EXPECT_EQ(reader->Latest("", 10).size(), 1u);
  store_->AddReport("performance", std::nullopt, 2, "{}");
  EXPECT_EQ(reader->CountByEndpoint()["performance"], 2);
  // A reader stores nothing.
  EXPECT_EQ(reader->AddReport("performance", std::nullopt, 3, "{}"), WriteOutcome::Failed);
}

TEST(ReportStoreOpen, RefusesFilesThatAreNotOurs) {
  TempDir dir;
  std::string error;
  // 4096 bytes of "x" lack the header of an SQLite database, so the file must be refused, with its
  // name in the message.
  EXPECT_EQ(tracker::ReportStore::Open(dir.Write("junk.db", std::string(4096, 'x')), error), nullptr);
  EXPECT_NE(error.find("junk.db"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(tracker::ReportStore::OpenForReading(dir.File("missing.db"), error), nullptr);
  EXPECT_NE(error.find("missing.db"), std::string::npos) << error;
  // SQLite can create a missing file but not a missing folder, so opening for writing fails here
  // too.
  EXPECT_EQ(tracker::ReportStore::Open(dir.File("no/such/folder/t.db"), error), nullptr);
}

TEST_F(ReportStoreTest, WriterStoresEveryWriteOfManyThreadsInFewerTransactions) {
  // The writer works on the fixture's store by reference. As a local of the test it is destroyed
  // before the store is.
  tracker::ReportWriter writer(*store_);
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  // One counter per thread: each thread touches only its own element, so no lock is needed, and
  // the totals are read only after the joins.
  std::vector<int> stored(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it while the
    // threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        tracker::ReportWrite write{"updateSession", std::nullopt, std::nullopt, i, std::to_string(t)};
        // The write is a local of this loop and its outcome is read on the next line, so Submit
        // must not return before the write has been carried out.
        writer.Submit(write);
        if (write.outcome == WriteOutcome::Stored) ++stored[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  writer.Stop();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(stored[t], kEach) << "thread " << t;
  // 8 threads of 200 writes make 1600 rows, so grouping must neither lose nor repeat any.
  EXPECT_EQ(store_->CountByEndpoint()["updateSession"], kThreads * kEach);
  EXPECT_EQ(writer.writes(), static_cast<std::uint64_t>(kThreads * kEach));
  // Threads that wait while one transaction commits share the next one.
  EXPECT_LT(writer.transactions(), writer.writes());
}

TEST_F(ReportStoreTest, WriterAfterStopWritesOnTheCallersThread) {
  tracker::ReportWriter writer(*store_);
  writer.Stop();
  tracker::ReportWrite write{"performance", std::nullopt, std::nullopt, 1, "{}"};
  // No worker is left to hand the write to, yet the outcome must be set when the call returns,
  // just as before Stop.
  writer.Submit(write);
  EXPECT_EQ(write.outcome, WriteOutcome::Stored);
}

}  // namespace
