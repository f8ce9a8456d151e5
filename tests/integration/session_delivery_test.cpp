// Session entries end to end: the client's keyed entries reach the real tracker's database once
// each, whatever the tracker does to the sends and acknowledgements, and across restarts of the app.

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <map>
#include <ostream>
#include <string>

#include "tests/integration/session_tracker_fixture.h"

namespace {

using integration::SessionEntry;
using integration::TrackerProcess;
using std::chrono::seconds;
using TovanGM::TovGmSessionReporting;

struct Phase {
  const char* endpoint;
  const char* kind;
  int count;    // requests the fault lasts
  int delayMs;  // waited before the fault acts (for "late": between storing and answering)
  int status;   // for "status" and "nocode"
};

// Each fault in turn, on the sends and then on the acknowledgements. The late answer comes after
// the client's 10-second time-out: the tracker holds the entries the client thinks were lost.
constexpr Phase kPhases[] = {
    {"updateSessionData", "status", 2, 0, 500},         {"updateSessionData", "status", 2, 0, 429},
    {"updateSessionData", "nocode", 2, 0, 503},         {"updateSessionData", "drop", 3, 0, 500},
    {"updateSessionData", "delay", 2, 300, 200},        {"updateSessionData", "late", 1, 10500, 200},
    {"updateSessionDataSuccess", "status", 2, 0, 500},  {"updateSessionDataSuccess", "drop", 3, 0, 500},
    {"updateSessionDataSuccess", "delay", 1, 300, 200},
};

class SessionDeliveryTest : public integration::SessionTrackerFixture {};

TEST_F(SessionDeliveryTest, EveryEntryArrivesOnceThroughEveryFault) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  Boot(tracker);
  int banners = 0;
  int fullscreens = 0;
  for (const Phase& phase : kPhases) {
    SCOPED_TRACE(std::string(phase.endpoint) + " " + phase.kind + " " + std::to_string(phase.status));
    ASSERT_TRUE(tracker.SetFault(phase.endpoint, phase.kind, phase.count, phase.delayMs, phase.status));
    // Ads shown during this stretch of play; the interval turns them and the seconds into an entry.
    session().SaveAdWatched(TovanAd::AdFormat::Banner);
    ++banners;
    for (int i = 0; i < 2; ++i, ++fullscreens) Impression("adnet", "Fullscreen", 0.25f);
    RunSeconds(TovGmSessionReporting::_sendSessionDataInterval + 1);
    ASSERT_TRUE(RunUntil([&] { return FaultsUsedUp(tracker); }, seconds(60)))
        << "the client stopped sending while the tracker failed\n"
        << Recent(tracker);
  }
  // The stopwatch ran from the boot to the pause; what follows only delivers.
  const double played = clock().MonotonicSeconds() - bootedAt_;
  Pause();
  ASSERT_TRUE(RunUntil([this] { return SessionSettled(); }, seconds(60))) << Recent(tracker);

  const std::map<std::string, SessionEntry> sent = SentEntries();
  std::map<std::string, int> times;
  const std::map<std::string, SessionEntry> stored = StoredEntries(tracker, &times);
  EXPECT_EQ(stored, sent);  // none lost, none changed
  for (const auto& [key, count] : times) EXPECT_EQ(count, 1) << key;
  EXPECT_GE(stored.size(), std::size(kPhases));

  // Each entry rounds its own seconds, so the sum may be off by half a second per entry.
  int total = 0;
  for (const auto& [key, entry] : stored) total += entry.duration;
  EXPECT_NEAR(total, played, 0.5 * static_cast<double>(stored.size()) + 0.1);
  EXPECT_EQ(ImpressionsByFormat(stored),
            (std::map<std::string, int>{{"Banner", banners}, {"Fullscreen", fullscreens}}));

  // Acknowledgements that failed were never stored, so each key is acknowledged exactly once.
  std::map<std::string, int> everyKeyOnce;
  for (const auto& [key, entry] : stored) everyKeyOnce[key] = 1;
  EXPECT_EQ(Acknowledged(tracker), everyKeyOnce);
  ExpectNoSecretIn(tracker);
}

// A 200 whose body says the report was not taken (or says nothing readable): the tracker stored
// nothing, so the client must not drop the entries, or the keys to acknowledge, as done.
struct NotTaken {
  const char* endpoint;
  const char* kind;  // "code": {"ServerReturnCode":-1}; "garbage": a page that is not JSON
};

void PrintTo(const NotTaken& n, std::ostream* out) { *out << n.endpoint << " " << n.kind; }

class SessionNotTakenTest : public integration::SessionTrackerFixture,
                            public ::testing::WithParamInterface<NotTaken> {};

TEST_P(SessionNotTakenTest, AnAnswerThatIsNoSuccessLosesNothing) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  Boot(tracker);
  ASSERT_TRUE(tracker.SetFault(GetParam().endpoint, GetParam().kind, 1));
  Impression("adnet", "Banner", 0.5f);
  RunSeconds(TovGmSessionReporting::_sendSessionDataInterval + 1);
  ASSERT_TRUE(RunUntil([&] { return FaultsUsedUp(tracker); }, seconds(30)));
  Pause();
  ASSERT_TRUE(RunUntil([this] { return SessionSettled(); }, seconds(60))) << Recent(tracker);
  const auto sent = SentEntries();
  ASSERT_FALSE(sent.empty());
  const auto stored = StoredEntries(tracker);
  EXPECT_EQ(stored, sent);
  std::map<std::string, int> everyKeyOnce;
  for (const auto& [key, entry] : stored) everyKeyOnce[key] = 1;
  EXPECT_EQ(Acknowledged(tracker), everyKeyOnce);
}

INSTANTIATE_TEST_SUITE_P(Faults, SessionNotTakenTest,
                         ::testing::Values(NotTaken{"updateSessionData", "code"},
                                           NotTaken{"updateSessionData", "garbage"},
                                           NotTaken{"updateSessionDataSuccess", "code"},
                                           NotTaken{"updateSessionDataSuccess", "garbage"}),
                         [](const ::testing::TestParamInfo<NotTaken>& info) {
                           return std::string(info.param.endpoint) + "_" + info.param.kind;
                         });

// The app is killed after the tracker took a send and before the keys are acknowledged; the next
// start finishes the work: each entry stored once, each key acknowledged once.
enum class KillPoint {
  AnswerLost,       // the tracker stored the entries; the answer never reached the client
  NotAcknowledged,  // the client took the answer and stored the keys; the acknowledgement failed
};

void PrintTo(KillPoint point, std::ostream* out) {
  *out << (point == KillPoint::AnswerLost ? "AnswerLost" : "NotAcknowledged");
}

class SessionRestartTest : public integration::SessionTrackerFixture,
                           public ::testing::WithParamInterface<KillPoint> {};

TEST_P(SessionRestartTest, KeysAreAcknowledgedOnceAndEntriesStoredOnce) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  Boot(tracker);
  Impression("adnet", "Rewarded Video", 1.5f);
  if (GetParam() == KillPoint::AnswerLost) {
    ASSERT_TRUE(tracker.SetFault("updateSessionData", "late", 1, 30000));
    RunSeconds(TovGmSessionReporting::_sendSessionDataInterval + 1);
    ASSERT_TRUE(RunUntil([&] { return !tracker.Reports("updateSessionData").empty(); }));
    ASSERT_TRUE(session().IsSessionDataUpdateInProgress());  // still waiting for the answer
    ASSERT_NE(TovGmSessionReporting::SentSessionDataText(), TovanGM::kEmptyJson);
  } else {
    ASSERT_TRUE(tracker.SetFault("updateSessionDataSuccess", "status"));
    RunSeconds(TovGmSessionReporting::_sendSessionDataInterval + 1);
    ASSERT_TRUE(RunUntil([&] {
      return !tracker.Reports("updateSessionData").empty() &&
             TovGmSessionReporting::SentSessionDataText() == TovanGM::kEmptyJson &&
             !TovGmSessionReporting::UpdatedSessionDataKeyString().empty();
    }));
    ASSERT_TRUE(RunUntil([&] { return log().CountContaining("NotifyServer FAILED!") > 0; }));
  }
  const std::map<std::string, SessionEntry> beforeKill = SentEntries();
  ASSERT_EQ(beforeKill.size(), 1u);
  Kill();
  ASSERT_TRUE(tracker.ClearFaults());

  Boot(tracker);
  // Keys left from the last run go with the acknowledgement after the next send.
  RunSeconds(TovGmSessionReporting::_sendSessionDataInterval + 1);
  Pause();
  ASSERT_TRUE(RunUntil([this] { return SessionSettled(); }, seconds(30)));

  std::map<std::string, int> times;
  const auto stored = StoredEntries(tracker, &times);
  EXPECT_EQ(stored, SentEntries());
  const std::string& firstKey = beforeKill.begin()->first;
  EXPECT_EQ(stored.at(firstKey), beforeKill.begin()->second);
  // A lost answer makes the next start send the entry again, under its key.
  std::size_t sends = 0;
  for (const auto& entry : log().Entries())
    if (entry.message.find("Sending Session Data:") != std::string::npos &&
        entry.message.find(firstKey) != std::string::npos)
      ++sends;
  EXPECT_EQ(sends, GetParam() == KillPoint::AnswerLost ? 2u : 1u);
  std::map<std::string, int> everyKeyOnce;
  for (const auto& [key, entry] : stored) everyKeyOnce[key] = 1;
  EXPECT_EQ(times, everyKeyOnce);
  EXPECT_EQ(Acknowledged(tracker), everyKeyOnce);
  EXPECT_EQ(ImpressionsByFormat(stored), (std::map<std::string, int>{{"Rewarded Video", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Points, SessionRestartTest,
                         ::testing::Values(KillPoint::AnswerLost, KillPoint::NotAcknowledged),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           return info.param == KillPoint::AnswerLost ? "AnswerLost" : "NotAcknowledged";
                         });

}  // namespace
