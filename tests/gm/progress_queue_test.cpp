// The queue of finished steps: merged by key, oldest first, and a batch put back in front.

#include "gm/progress_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gm/progress_fixture.h"

namespace {

using TovanGM::PlayerProgress;
using TovanGM::ProgressQueue;

using testing_support::ProgressRecord;

TEST(ProgressQueue, ARefusedBatchGoesBackInFrontMergedByKey) {
  ProgressQueue queue;
  for (const char* name : {"A", "B", "C"}) queue.Merge(ProgressRecord(name, 1, 2));
  std::vector<PlayerProgress> batch = queue.TakeOldest(2);
  ASSERT_EQ(queue.Keys(), std::vector<std::string>{"C1"});
  queue.Merge(ProgressRecord("A", 1, 5));  // the same step finished again while the batch was out
  queue.Merge(ProgressRecord("D", 1, 1));

  queue.MergeFront(batch);
  EXPECT_EQ(queue.Keys(), (std::vector<std::string>{"B1", "C1", "A1", "D1"}));
  ASSERT_NE(queue.Find("A1"), nullptr);
  EXPECT_EQ(queue.Find("A1")->stepCount, 2);
  EXPECT_EQ(queue.Find("A1")->stepDuration, 7);

  // Back in front of a queue that never lost its front: positions below the first one made.
  ProgressQueue fresh;
  fresh.Merge(ProgressRecord("X", 1, 1));
  fresh.MergeFront({ProgressRecord("P", 1, 1), ProgressRecord("Q", 1, 1), ProgressRecord("P", 2, 3)});
  EXPECT_EQ(fresh.Keys(), (std::vector<std::string>{"P1", "Q1", "X1"}));
  EXPECT_EQ(fresh.Find("P1")->stepCount, 3);
  EXPECT_EQ(fresh.Find("X1")->stepCount, 1);
  fresh.Merge(ProgressRecord("Q", 1, 1));
  EXPECT_EQ(fresh.Find("Q1")->stepCount, 2);
  const std::vector<PlayerProgress> oldest = fresh.TakeOldest(2);
  ASSERT_EQ(oldest.size(), 2u);
  EXPECT_EQ(oldest[0].Key(), "P1");
  EXPECT_EQ(oldest[1].stepCount, 2);
  EXPECT_EQ(fresh.Keys(), std::vector<std::string>{"X1"});
  EXPECT_EQ(fresh.Find("X1")->stepDuration, 1);
}

}  // namespace
