// A batch committed on the writer thread: readable at once, in the file only once committed,
// ordered before every later write, retried like any failed write when it cannot be committed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/platform/prefs/prefs_fixture.h"

namespace {

using engine::PrefsStore;

using PrefsBackgroundTest = prefs_test::PrefsFixture;

std::string Big(char fill) { return std::string(300'000, fill); }

// Copies the database and its write-ahead log as a kill at this moment would leave them.
void CopyAsKilled(const std::string& from, const std::string& to) {
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ignored;
    std::filesystem::copy_file(from + suffix, to + suffix, std::filesystem::copy_options::overwrite_existing,
                               ignored);
  }
}

TEST_F(PrefsBackgroundTest, TheBatchIsReadableAtOnceAndInTheFileOnlyOnceCommitted) {
  auto store = OpenDb();
  store->SetString("entries", "{}");
  store->SetString("raw", Big('r'));
  std::vector<std::string> observed;
  store->SetWriteObserverForTesting([&](std::string_view key) { observed.emplace_back(key); });

  std::promise<void> atGate;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  store->SetBackgroundCommitGateForTesting([&atGate, released] {
    atGate.set_value();
    released.wait();
  });
  PrefsStore::Batch batch;
  batch.SetString("entries", Big('e')).SetString("raw", "{}").SetInt("duration", 0);
  const std::uint64_t ticket = store->WriteInBackground(std::move(batch));
  ASSERT_NE(ticket, 0u);
  atGate.get_future().wait();

  // Held before its transaction: the values read new, the file is as it was.
  EXPECT_EQ(store->GetString("entries"), Big('e'));
  EXPECT_EQ(store->GetString("raw"), "{}");
  EXPECT_FALSE(store->Committed(ticket));
  EXPECT_TRUE(observed.empty());
  const std::string killed = PathIn("killed.db");
  CopyAsKilled(DbPath(), killed);
  {
    auto before = PrefsStore::Open(killed);
    EXPECT_EQ(before->GetString("entries"), "{}");
    EXPECT_EQ(before->GetString("raw"), Big('r'));
    EXPECT_FALSE(before->HasKey("duration"));
  }

  release.set_value();
  store->Save();  // waits for the writer
  EXPECT_TRUE(store->Committed(ticket));
  EXPECT_EQ(observed, (std::vector<std::string>{"entries", "raw", "duration"}));
  CopyAsKilled(DbPath(), killed);
  {
    auto after = PrefsStore::Open(killed);
    EXPECT_EQ(after->GetString("entries"), Big('e'));
    EXPECT_EQ(after->GetString("raw"), "{}");
    EXPECT_EQ(after->GetInt("duration", -1), 0);
  }
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
}

TEST_F(PrefsBackgroundTest, LaterWritesReachTheFileAfterTheBatch) {
  std::vector<std::string> observed;
  {
    auto store = OpenDb();
    store->SetWriteObserverForTesting([&](std::string_view key) { observed.emplace_back(key); });
    for (int round = 0; round < 50; ++round) {
      PrefsStore::Batch batch;
      batch.SetString("big", Big(static_cast<char>('a' + round % 26))).SetInt("n", round).SetInt("gone", 1);
      const std::uint64_t ticket = store->WriteInBackground(std::move(batch));
      EXPECT_NE(ticket, 0u);
      // Each of these waits for the batch first: a kill never finds them without it.
      if (round % 3 == 0) store->SetInt("n", -round - 1);
      if (round % 3 == 1) store->DeleteKey("gone");
      if (round % 3 == 2) store->Write(PrefsStore::Batch{}.SetInt("n", 1000 + round));
      EXPECT_TRUE(store->Committed(ticket));
    }
    // The last batch is still on its way when the store closes: closing commits it.
    EXPECT_NE(store->WriteInBackground(PrefsStore::Batch{}.SetString("big", "last").SetInt("n", 7)), 0u);
  }
  ASSERT_GE(observed.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(observed.begin(), observed.begin() + 4),
            (std::vector<std::string>{"big", "n", "gone", "n"}));
  auto reopened = OpenDb();
  EXPECT_EQ(reopened->GetString("big"), "last");
  EXPECT_EQ(reopened->GetInt("n"), 7);
}

TEST_F(PrefsBackgroundTest, ABatchThatCannotBeCommittedIsRetriedLikeAFailedWrite) {
  auto store = OpenDb();
  store->SetInt("seed", 1);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DbPath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::uint64_t ticket =
      store->WriteInBackground(PrefsStore::Batch{}.SetString("entries", Big('e')).SetInt("duration", 0));
  store->Save();  // the writer gives up on the lock; the batch joins the writes to retry
  EXPECT_TRUE(store->Committed(ticket));
  EXPECT_EQ(log_.CountContaining("could not save a batch of 2 keys"), 1u);
  EXPECT_EQ(store->GetString("entries"), Big('e'));
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  // With writes to retry, a background batch is committed at once, behind them.
  EXPECT_EQ(store->WriteInBackground(PrefsStore::Batch{}.SetInt("later", 2)), 0u);
  auto reader = PrefsStore::Open(DbPath());
  EXPECT_EQ(reader->GetString("entries"), Big('e'));
  EXPECT_EQ(reader->GetInt("duration", -1), 0);
  EXPECT_EQ(reader->GetInt("later"), 2);
}

TEST_F(PrefsBackgroundTest, AStoreInMemoryAndAnUnchangedBatchNeedNoWriter) {
  auto memory = PrefsStore::InMemory();
  EXPECT_EQ(memory->WriteInBackground(PrefsStore::Batch{}.SetString("a", "x")), 0u);
  EXPECT_EQ(memory->GetString("a"), "x");
  auto store = OpenDb();
  store->SetString("a", "x");
  EXPECT_EQ(store->WriteInBackground(PrefsStore::Batch{}.SetString("a", "x")), 0u);
  EXPECT_TRUE(store->Committed(0));
}

}  // namespace
