// A batch of writes reaches the file in one transaction: a kill leaves all of it or none, the
// write observer only ever sees it whole, and a batch that cannot be committed stays readable and
// is retried like any failed write.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/prefs/prefs_fixture.h"

namespace {

using engine::PrefsStore;

using PrefsBatchTest = prefs_test::PrefsFixture;

constexpr int kKeysPerBatch = 40;

std::string Key(int i) { return "k" + std::to_string(i); }

TEST_F(PrefsBatchTest, ABatchIsCommittedWholeAndTheObserverSeesOnlyTheWhole) {
  {
    auto store = OpenDb();
    store->SetInt("a", 1);
    store->SetString("c", "old");
    store->SetFloat("d", 0.5f);

    std::vector<std::string> observed;
    store->SetWriteObserverForTesting([&](std::string_view key) {
      observed.emplace_back(key);
      // Whichever key it is told of, the whole batch is there already.
      EXPECT_EQ(store->GetInt("a"), 3);
      EXPECT_EQ(store->GetString("b"), "x");
      EXPECT_FALSE(store->HasKey("c"));
    });
    PrefsStore::Batch batch;
    batch.SetInt("a", 2).SetString("b", "x").DeleteKey("c").SetFloat("d", 0.5f).SetInt("a", 3).DeleteKey("never");
    store->Write(batch);
    // The unchanged value and the delete of a key that is not there write nothing.
    EXPECT_EQ(observed, (std::vector<std::string>{"a", "b", "c"}));
    store->SetWriteObserverForTesting(nullptr);
    store->Write(PrefsStore::Batch{});
  }
  auto reopened = OpenDb();
  EXPECT_EQ(reopened->GetInt("a"), 3);
  EXPECT_EQ(reopened->GetString("b"), "x");
  EXPECT_FALSE(reopened->HasKey("c"));
  EXPECT_EQ(reopened->GetFloat("d"), 0.5f);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
}

// A child writes batches that give every key the same number, one after another, until an alarm
// ends it wherever it is, without any clean-up (the default action of SIGALRM): the file never
// holds two numbers.
TEST_F(PrefsBatchTest, AKillLeavesEachBatchWholeOrNotAtAll) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DbPath() + suffix);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto store = PrefsStore::Open(DbPath());
      // A different moment each round, well inside the stream of writes.
      itimerval alarm{};
      alarm.it_value.tv_usec = 20'000 + round * 13'000;
      if (::setitimer(ITIMER_REAL, &alarm, nullptr) != 0) ::_exit(3);
      for (int n = 1;; ++n) {
        PrefsStore::Batch batch;
        for (int i = 0; i < kKeysPerBatch; ++i) batch.SetInt(Key(i), n);
        store->Write(batch);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;

    auto store = OpenDb();
    const int first = store->GetInt(Key(0), -1);
    EXPECT_GT(first, 0);
    for (int i = 1; i < kKeysPerBatch; ++i) ASSERT_EQ(store->GetInt(Key(i), -1), first) << Key(i);
  }
}

TEST_F(PrefsBatchTest, ABatchThatCannotBeCommittedStaysReadableAndIsWrittenWithTheNextWrite) {
  auto store = OpenDb();
  store->SetInt("seed", 1);
  // Another connection holds the write lock: the batch cannot begin.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DbPath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  PrefsStore::Batch batch;
  batch.SetInt("a", 7).SetString("b", "y");
  store->Write(batch);
  EXPECT_EQ(store->GetInt("a"), 7);
  EXPECT_EQ(store->GetString("b"), "y");
  EXPECT_EQ(log_.CountContaining("could not save a batch of 2 keys"), 1u);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  store->SetInt("later", 2);  // the file takes writes again: the batch follows
  {
    auto reader = PrefsStore::Open(DbPath());
    EXPECT_EQ(reader->GetInt("a"), 7);
    EXPECT_EQ(reader->GetString("b"), "y");
    EXPECT_EQ(reader->GetInt("later"), 2);
  }
}

}  // namespace
