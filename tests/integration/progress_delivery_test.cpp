// Progress delivery end to end: ten thousand finished steps reach the real tracker's database
// exactly once while the tracker fails in every way it can be told to, one fault after another.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "tests/integration/gm_tracker_fixture.h"

namespace {

using integration::TrackerProcess;
using TovanGM::TovGm;
using TovanGM::TovGmPlayerProgress;

constexpr int kSteps = 10'000;

struct Phase {
  const char* kind;
  int count;    // requests the fault lasts
  int delayMs;  // waited before the fault acts (for "late": before the stored answer goes out)
  int status;   // for "status" and "nocode"
};

// Each fault in turn; the client's time-out is shortened to 1 s so that "late" stores the batch
// and answers only after the client gave up on it.
constexpr Phase kPhases[] = {
    {"status", 2, 0, 500},  {"status", 2, 0, 429}, {"nocode", 2, 0, 503}, {"garbage", 2, 0, 200},
    {"code", 2, 0, 200},    {"drop", 3, 0, 500},   {"delay", 2, 300, 200}, {"late", 2, 2500, 200},
};

class ProgressDeliveryTest : public integration::GmTrackerFixture {
 protected:
  ProgressDeliveryTest() { TovGmPlayerProgress::SendTimeoutSeconds = 1; }
  ~ProgressDeliveryTest() override { TovGmPlayerProgress::SendTimeoutSeconds = 30; }

  static std::string StepName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%05d", i);
    return name;
  }

  bool FaultsUsedUp(const TrackerProcess& tracker) {
    const auto faults = tracker.ActiveFaults();
    return faults && faults->empty();
  }
};

TEST_F(ProgressDeliveryTest, TenThousandStepsArriveExactlyOnceThroughEveryFault) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
  auto* progress = TovGm::PlayerProgress();
  TovanLog::TovLog::IsDebugModeOn = false;  // 40,000 lines of steps say nothing here

  constexpr int kPerPhase = kSteps / static_cast<int>(std::size(kPhases));
  int finished = 0;
  for (const Phase& phase : kPhases) {
    SCOPED_TRACE(std::string(phase.kind) + " " + std::to_string(phase.status));
    ASSERT_TRUE(tracker.SetFault("updatePlayerProgress", phase.kind, phase.count, phase.delayMs, phase.status));
    const int end = &phase == &kPhases[std::size(kPhases) - 1] ? kSteps : finished + kPerPhase;
    for (; finished < end; ++finished) {
      progress->StartProgress(StepName(finished));
      progress->StopProgress(StepName(finished), finished % 2);
      // Steps keep finishing while posts are in flight, are retried and are answered.
      if (finished % 40 == 0) {
        RunFrames(1);
        engine::Http::WaitForSockets(1);
      }
    }
    ASSERT_TRUE(RunUntil([&] { return FaultsUsedUp(tracker); }, std::chrono::seconds(60)))
        << "the client stopped sending while the tracker failed";
  }
  ASSERT_TRUE(RunUntil([this] { return ProgressSettled(); }, std::chrono::seconds(120)));
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("gmPlayerProgress"));

  std::map<std::string, int> seen;  // step name: how many records and counts the tracker holds
  std::size_t posts = 0;
  for (const auto& report : tracker.Reports("updatePlayerProgress")) {
    ++posts;
    ASSERT_TRUE(report.contains("progress")) << report.dump();
    EXPECT_LE(report["progress"].size(), 500u);
    for (const auto& record : report["progress"]) seen[record.at("stepName").get<std::string>()] += record.at("stepCount").get<int>();
  }
  EXPECT_GE(posts, static_cast<std::size_t>(kSteps / 500));
  int duplicated = 0;
  int missing = 0;
  for (int i = 0; i < kSteps; ++i) {
    const auto it = seen.find(StepName(i));
    if (it == seen.end()) {
      ++missing;
    } else if (it->second != 1) {
      ++duplicated;
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(seen.count("GameStart"), 0u);  // never stopped here: it runs until the first level starts
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSteps));
  ExpectNoSecretIn(tracker);
}

}  // namespace
