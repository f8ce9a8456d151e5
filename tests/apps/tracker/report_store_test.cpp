#include "apps/tracker/report_store.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "apps/tracker/report_writer.h"
#include "tests/apps/tracker/tracker_test_support.h"

namespace {

using tracker::WriteOutcome;
using tracker_test::TempDir;

class ReportStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = tracker::ReportStore::Open(dir_.File("t.db"), error);
    ASSERT_NE(store_, nullptr) << error;
  }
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
  EXPECT_EQ(store_->CountByEndpoint()["initialize"], 3);
}

TEST_F(ReportStoreTest, PlayerIdSurvivesReopening) {
  const auto first = store_->InitializePlayer("device-a", 1000, "{}");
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
  EXPECT_EQ(store_->AddReport("payment", *player + 1, 2500, R"({"receipt":"r2"})"), WriteOutcome::UnknownPlayer);
  EXPECT_EQ(store_->AddReport("performance", std::nullopt, 3000, R"({"qualitySetting":"7"})"), WriteOutcome::Stored);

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
  const auto latest = store_->Latest("performance", 2);
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest[0].fieldsJson, "3");
  EXPECT_EQ(latest[1].fieldsJson, "4");
}

TEST_F(ReportStoreTest, TextIsStoredAsGivenNeverAsSql) {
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
  tracker::ReportWrite* batch[] = {&init, &good, &stranger};
  store_->Write(batch);
  EXPECT_EQ(init.outcome, WriteOutcome::Stored);
  EXPECT_NE(init.assignedPlayerId, 0);
  EXPECT_EQ(good.outcome, WriteOutcome::Stored);
  EXPECT_EQ(stranger.outcome, WriteOutcome::UnknownPlayer);
  EXPECT_EQ(store_->Latest("", 10).size(), 2u);
}

TEST_F(ReportStoreTest, ReaderSeesWritesOfAnotherConnection) {
  std::string error;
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
  EXPECT_EQ(tracker::ReportStore::Open(dir.Write("junk.db", std::string(4096, 'x')), error), nullptr);
  EXPECT_NE(error.find("junk.db"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(tracker::ReportStore::OpenForReading(dir.File("missing.db"), error), nullptr);
  EXPECT_NE(error.find("missing.db"), std::string::npos) << error;
  EXPECT_EQ(tracker::ReportStore::Open(dir.File("no/such/folder/t.db"), error), nullptr);
}

TEST_F(ReportStoreTest, WriterStoresEveryWriteOfManyThreadsInFewerTransactions) {
  tracker::ReportWriter writer(*store_);
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  std::vector<int> stored(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        tracker::ReportWrite write{"updateSession", std::nullopt, std::nullopt, i, std::to_string(t)};
        writer.Submit(write);
        if (write.outcome == WriteOutcome::Stored) ++stored[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  writer.Stop();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(stored[t], kEach) << "thread " << t;
  EXPECT_EQ(store_->CountByEndpoint()["updateSession"], kThreads * kEach);
  EXPECT_EQ(writer.writes(), static_cast<std::uint64_t>(kThreads * kEach));
  // Threads that wait while one transaction commits share the next one.
  EXPECT_LT(writer.transactions(), writer.writes());
}

TEST_F(ReportStoreTest, WriterAfterStopWritesOnTheCallersThread) {
  tracker::ReportWriter writer(*store_);
  writer.Stop();
  tracker::ReportWrite write{"performance", std::nullopt, std::nullopt, 1, "{}"};
  writer.Submit(write);
  EXPECT_EQ(write.outcome, WriteOutcome::Stored);
}

}  // namespace
