// Delivery of finished steps: which answers end a batch, batches of bounded size for big backlogs,
// records the server refuses, and the promise behind all of it: a kill between any two preference
// writes loses no finished step and, with the batch id, counts none twice.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "gm/stored_batch.h"
#include "gm/stored_progress.h"
#include "gm/tov_gm_player_progress.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/progress_fixture.h"

namespace {

using engine::PlayerPrefs;
using testing_support::DeepArrays;
using testing_support::kAccepted;
using testing_support::kRejected;
using testing_support::ScriptedAnswer;
using TovanGM::TovGm;
using TovanGM::TovGmPlayerProgress;

using ProgressDeliveryTest = testing_support::ProgressFixture;

std::string StepName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "S%05d", i);
  return name;
}

// A stored backlog in the form earlier versions wrote: a plain dictionary of finished records.
std::string StoredBacklog(int count) {
  TovanGM::ProgressDictionary dictionary;
  for (int i = 0; i < count; ++i) {
    TovanGM::PlayerProgress p;
    p.stepName = StepName(i);
    p.stepCount = 1;
    p.stepDuration = i % 7;
    p.status = 1;
    dictionary.Add(p.Key(), p);
  }
  nlohmann::json j;
  TovanUtils::WriteJson(j, dictionary);
  return j.dump();
}

TEST_F(ProgressDeliveryTest, OnlyAnAnswerThatJudgedTheBatchEndsItAndOnlyMinusOneReleasesIt) {
  enum class Fate {
    Taken,     // done: nothing pending, nothing sent again
    Kept,      // outcome unknown: stored, sent again with the same id and records
    Released,  // not taken: stored, sent again as a new batch
  };
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    Fate fate;
    bool errorLine;  // "UpdatePlayerProgress REJECTED! ..."
  };
  const std::string deepAccepted = R"({"ServerReturnCode":0,"x":)" + DeepArrays(100'000) + "}";
  const Case cases[] = {
      {"accepted", ScriptedAnswer::Response(200, kAccepted), Fate::Taken, false},
      {"accepted as a repeat", ScriptedAnswer::Response(200, R"({"ServerReturnCode":0,"duplicate":true})"), Fate::Taken,
       false},
      // The server read the request and answered for it: taken, even though not a success.
      {"other code", ScriptedAnswer::Response(200, R"({"ServerReturnCode":4})"), Fate::Taken, false},
      {"400 with a code", ScriptedAnswer::Response(400, R"({"ServerReturnCode":3})"), Fate::Taken, true},
      {"201 with code 0", ScriptedAnswer::Response(201, kAccepted), Fate::Taken, true},
      // The server looked at the batch and did not store it.
      {"code -1", ScriptedAnswer::Response(200, kRejected), Fate::Released, true},
      {"code -1 as text", ScriptedAnswer::Response(200, R"({"ServerReturnCode":"-1"})"), Fate::Released, true},
      {"413 with code -1", ScriptedAnswer::Response(413, kRejected), Fate::Released, true},
      {"500 with code -1", ScriptedAnswer::Response(500, R"({"ServerReturnCode":-1,"error":"the database failed"})"),
       Fate::Released, true},
      // Nothing says whether the batch was stored.
      {"not JSON", ScriptedAnswer::Response(200, "<html>busy</html>"), Fate::Kept, true},
      {"no answer", ScriptedAnswer::Failure("Could not connect to server"), Fate::Kept, true},
      {"time-out", ScriptedAnswer::TimeOut(), Fate::Kept, true},
      {"no code", ScriptedAnswer::Response(200, "{}"), Fate::Kept, true},
      {"code that is no number", ScriptedAnswer::Response(200, R"({"ServerReturnCode":"zero"})"), Fate::Kept, true},
      {"code null", ScriptedAnswer::Response(200, R"({"ServerReturnCode":null})"), Fate::Kept, true},
      {"500 without code", ScriptedAnswer::Response(500, R"({"error":"db"})"), Fate::Kept, true},
      {"503 without code", ScriptedAnswer::Response(503, R"({"error":"busy"})"), Fate::Kept, true},
      {"503 with code 0", ScriptedAnswer::Response(503, kAccepted), Fate::Kept, true},
      {"429 with code 0", ScriptedAnswer::Response(429, kAccepted), Fate::Kept, true},
      {"413 without body", ScriptedAnswer::Response(413, ""), Fate::Kept, true},
      {"302 with code 0", ScriptedAnswer::Response(302, kAccepted), Fate::Kept, true},
      {"nested too deep", ScriptedAnswer::Response(200, deepAccepted), Fate::Kept, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (!TovGm::IsInitialized()) InitializeOnline();
    log().Clear();
    Finish("Step");
    RunFrames(1);
    const std::size_t before = sends().size();
    ASSERT_GE(before, 1u);
    const auto posted = sends().back()->fields();
    AnswerProgress(c.answer);
    EXPECT_EQ(progress().HasPendingProgress(), c.fate != Fate::Taken);
    EXPECT_EQ(progress().OutstandingBatch().has_value(), c.fate == Fate::Kept);
    EXPECT_EQ(PlayerPrefs::HasKey("gmPlayerProgress"), c.fate != Fate::Taken);
    EXPECT_EQ(PlayerPrefs::HasKey("gmPlayerProgressBatch"), c.fate == Fate::Kept);
    EXPECT_EQ(log().CountContaining("UpdatePlayerProgress REJECTED! responseCode: "), c.errorLine ? 1u : 0u);
    RunSeconds(5);
    EXPECT_EQ(sends().size(), before);  // a retry waits its 10 seconds
    RunSeconds(5.2);
    ASSERT_EQ(sends().size(), before + (c.fate != Fate::Taken ? 1 : 0));
    if (c.fate == Fate::Kept) {
      EXPECT_EQ(sends().back()->fields(), posted);
    } else if (c.fate == Fate::Released) {
      EXPECT_EQ(sends().back()->field("progress"), posted[4].second);
      EXPECT_NE(sends().back()->field("batchId"), posted[5].second);
    }
    http->AnswerAll("", ScriptedAnswer::Response(200, kAccepted));
    RunFrames(2);
    EXPECT_FALSE(progress().HasPendingProgress());
    EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgressBatch"));
    *http = testing_support::ScriptedTransport();
  }
}

TEST_F(ProgressDeliveryTest, RecordsTheServerRefusedAreLoggedAndOnlyThoseAreDropped) {
  PlayerPrefs::SetInt("gmProgressGameStart", 1);
  SetUpClient();
  for (const char* name : {"A", "B", "C"}) Finish(name);  // before the handshake: stored, sent after it
  InitializeOnline();
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  ASSERT_EQ(StepNames(LastSent()), (std::vector<std::string>{"A", "B", "C"}));
  log().Clear();
  AnswerProgress(200, R"({"ServerReturnCode":0,"rejected":[{"index":1,"error":"stepDuration is negative"},)"
                      R"({"index":7,"error":"out of range"},{"error":"no index"},{"index":1,"error":"again"}]})");
  EXPECT_EQ(log().Count(engine::LogType::Error,
                        "[TovGm] [SendProgressRoutine]: UpdatePlayerProgress: the server refused the record of step B "
                        "(status 1): stepDuration is negative; it is dropped"),
            1u);
  EXPECT_EQ(log().CountContaining("the server refused 2 records the batch does not have, the first: "
                                  "{\"error\":\"out of range\",\"index\":7}"),
            1u);
  EXPECT_EQ(log().CountContaining("refused the record of step B"), 1u);  // named twice, told once
  EXPECT_EQ(log().CountContaining("refused the record of step A"), 0u);
  EXPECT_EQ(log().CountContaining("refused the record of step C"), 0u);
  // The server stored A and C; B is gone for good, and nothing is sent again.
  EXPECT_FALSE(progress().HasPendingProgress());
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
  RunSeconds(11);
  EXPECT_EQ(sends().size(), 1u);
}

TEST_F(ProgressDeliveryTest, StoredRecordsWithoutANameOrWithANegativeDurationAreNeverSent) {
  PlayerPrefs::SetInt("gmProgressGameStart", 1);
  PlayerPrefs::SetString("gmPlayerProgress",
                         R"({"m_keys":["1","A1","B1"],"m_values":[{"stepCount":1,"stepDuration":4,"status":1},)"
                         R"({"stepName":"A","stepCount":1,"stepDuration":-30,"status":1},)"
                         R"({"stepName":"B","stepCount":1,"stepDuration":2,"status":1}]})");
  PlayerPrefs::SetString("gmNonFinalizedPlayerProgress",
                         R"({"m_keys":["","R"],"m_values":[{"stepName":"","stepDuration":1},{"stepName":"R","stepDuration":-5}]})");
  SetUpClient(/*persistent=*/true);
  EXPECT_EQ(log().CountContaining("1 stored finished records have no step name; they are dropped"), 1u);
  EXPECT_EQ(log().CountContaining("1 stored running records have no step name; they are dropped"), 1u);
  ASSERT_TRUE(progress().NonFinalizedProgress().ContainsKey("R"));
  EXPECT_EQ(progress().NonFinalizedProgress().Find("R")->stepDuration, 0);
  InitializeOnline();
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"A","stepCount":1,"stepDuration":0,"status":1},)"
                                              R"({"stepName":"B","stepCount":1,"stepDuration":2,"status":1}])"));
}

TEST_F(ProgressDeliveryTest, ABigBacklogGoesOutInPostsOfAtMostFiveHundredOldestFirst) {
  constexpr int kBacklog = 10'000;
  PlayerPrefs::SetInt("gmProgressGameStart", 1);
  PlayerPrefs::SetString("gmPlayerProgress", StoredBacklog(kBacklog));
  TovanLog::TovLog::IsDebugModeOn = false;
  InitializeOnline();
  std::vector<std::string> delivered;
  for (int post = 0; post < 40 && progress().HasPendingProgress(); ++post) {
    RunFrames(3);
    ASSERT_EQ(sends().size(), static_cast<std::size_t>(post + 1)) << "one post at a time, right after the last";
    const auto records = LastSent();
    EXPECT_LE(records.size(), TovGmPlayerProgress::kMaxRecordsPerPost);
    for (const auto& name : StepNames(records)) delivered.push_back(name);
    AnswerProgress(200, kAccepted);
  }
  EXPECT_EQ(sends().size(), static_cast<std::size_t>(kBacklog / 500));
  ASSERT_EQ(delivered.size(), static_cast<std::size_t>(kBacklog));
  for (int i = 0; i < kBacklog; ++i) ASSERT_EQ(delivered[static_cast<std::size_t>(i)], StepName(i));
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
}

// Everything the client ever stored, as it stood after one write, and what the server had
// taken at that moment.
struct Snapshot {
  std::map<std::string, std::string> keys;
  std::map<std::string, nlohmann::json> taken;  // batch id: records
  std::size_t finished = 0;                      // steps stopped so far
};

// The tracker as far as progress goes: stores each batch id once and answers code 0 to a repeat.
struct BatchStore {
  std::map<std::string, nlohmann::json> taken;
  int unnamed = 0;  // posts without an id: each is stored again

  void Take(const testing_support::ScriptedTransport::Request& post) {
    const std::optional<std::string> id = post.field("batchId");
    const std::string key = id ? *id : "no id " + std::to_string(unnamed++);
    if (taken.count(key) == 0) taken[key] = nlohmann::json::parse(*post.field("progress"));
  }
  [[nodiscard]] std::map<std::string, int> Counts() const {
    std::map<std::string, int> counts;
    for (const auto& [id, records] : taken)
      for (const auto& r : records) counts[r.at("stepName").get<std::string>()] += r.at("stepCount").get<int>();
    return counts;
  }
};

constexpr const char* kProgressKeys[] = {"gmPlayerProgress",        "gmPlayerProgressBatch",
                                         "gmNonFinalizedPlayerProgress", "gmPlayerProgressDamaged",
                                         "gmPlayerProgressBatchDamaged", "gmNonFinalizedPlayerProgressDamaged"};

// How a snapshot's batch key stands to its pending text.
TovanGM::StoredProgress::KeyFit BatchKeyFit(const Snapshot& snapshot) {
  const auto key = snapshot.keys.find("gmPlayerProgressBatch");
  const auto text = snapshot.keys.find("gmPlayerProgress");
  if (key == snapshot.keys.end() || text == snapshot.keys.end()) return TovanGM::StoredProgress::KeyFit::None;
  const auto batch = TovanGM::StoredBatch::Parse(key->second);
  if (!batch) return TovanGM::StoredProgress::KeyFit::None;
  const auto stored = TovanGM::StoredProgress::Parse(text->second, nullptr, &*batch);
  return stored ? stored->keyFit : TovanGM::StoredProgress::KeyFit::None;
}

class KillBetweenWritesTest : public ProgressDeliveryTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TakeSnapshot() {
    Snapshot snapshot;
    for (const char* key : kProgressKeys)
      if (prefs().HasKey(key)) snapshot.keys[key] = prefs().GetString(key);
    snapshot.taken = server.taken;
    snapshot.finished = stopped.size();
    snapshots.push_back(std::move(snapshot));
  }
  void Stop(const std::string& name) {
    progress().StartProgress(name);
    stopped.push_back(name);
    progress().StopProgress(name, 1);
  }
  // The server stores the last post's batch; the client hears `heard`.
  void ServerTakes(const ScriptedAnswer& heard) {
    server.Take(*sends().back());
    http->Answer(IndexOf(sends().back()), heard);
  }
  void ServerRefuses(const ScriptedAnswer& heard) { http->Answer(IndexOf(sends().back()), heard); }
  // Runs frames until the client has made `count` progress posts (a few frames at most).
  void RunUntilPosts(std::size_t count) {
    for (int frame = 0; frame < 10 && sends().size() < count; ++frame) RunFrames(1);
    ASSERT_EQ(sends().size(), count);
    ASSERT_TRUE(sends().back()->pending());
  }

  BatchStore server;
  std::vector<std::string> stopped;
  std::vector<Snapshot> snapshots;
};

TEST_P(KillBetweenWritesTest, EveryFinishedStepIsCountedOnceWhereverTheAppIsKilled) {
  const bool persistent = GetParam();
  PlayerPrefs::SetInt("gmProgressGameStart", 1);
  SetUpClient(persistent);
  InitializeOnline();
  TovanLog::TovLog::IsDebugModeOn = false;
  prefs().SetWriteObserverForTesting([this](std::string_view) { TakeSnapshot(); });
  TakeSnapshot();

  int n = 0;
  const auto next = [&n] { return StepName(n++); };
  progress().StartProgress("Running");
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true);  // persistent: the running steps are stored
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(false);
  Stop(next());
  RunUntilPosts(1);
  Stop(next());  // waits for the post in flight
  ServerTakes(ScriptedAnswer::Response(200, kAccepted));
  Stop(next());  // finished after the server took the batch, before the client heard so
  RunFrames(1);
  RunUntilPosts(2);
  ServerTakes(ScriptedAnswer::Failure("Connection reset"));  // taken, but the answer is lost
  RunFrames(1);
  const std::string refused = next();
  Stop(refused);  // sends the outstanding batch again at once
  RunUntilPosts(3);
  ServerTakes(ScriptedAnswer::Response(200, R"({"ServerReturnCode":0,"duplicate":true})"));
  RunFrames(1);
  RunUntilPosts(4);
  ServerRefuses(ScriptedAnswer::Response(503, R"({"error":"busy"})"));
  RunFrames(1);
  Stop(next());
  RunUntilPosts(5);
  Stop(next());
  Stop(refused);  // the same step again: merged with the refused batch's record when it comes back
  Stop("Running");
  ServerRefuses(ScriptedAnswer::Response(200, kRejected));
  RunFrames(1);
  RunSeconds(10.2);  // the retry
  for (std::size_t posts = 6; posts < 12 && progress().HasPendingProgress(); ++posts) {
    RunUntilPosts(posts);
    ServerTakes(ScriptedAnswer::Response(200, kAccepted));
    RunFrames(1);
  }
  prefs().SetWriteObserverForTesting(nullptr);
  ASSERT_FALSE(progress().HasPendingProgress());
  std::map<std::string, int> all;
  for (const std::string& name : stopped) ++all[name];
  ASSERT_EQ(server.Counts(), all);
  ASSERT_GE(snapshots.size(), 10u);
  // The kills cover a batch key that names the head of its text, and one left behind by a kill
  // after its batch was done with.
  std::map<TovanGM::StoredProgress::KeyFit, int> fits;
  for (const Snapshot& snapshot : snapshots) ++fits[BatchKeyFit(snapshot)];
  EXPECT_GE(fits[TovanGM::StoredProgress::KeyFit::Fits], 3);
  EXPECT_GE(fits[TovanGM::StoredProgress::KeyFit::OtherGeneration], 3);

  // Each snapshot stands for a kill right after that write: a new process starts from it while
  // the server holds what it had taken then, and delivers the rest.
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    const Snapshot& snapshot = snapshots[i];
    SCOPED_TRACE("killed after write " + std::to_string(i));
    for (const char* key : kProgressKeys) prefs().DeleteKey(key);
    for (const auto& [key, value] : snapshot.keys) prefs().SetString(key, value);
    server.taken = snapshot.taken;
    *http = testing_support::ScriptedTransport();
    Restart(persistent);
    InitializeOnline();
    for (int round = 0; round < 20 && progress().HasPendingProgress(); ++round) {
      RunFrames(1);
      if (!sends().empty() && sends().back()->pending()) ServerTakes(ScriptedAnswer::Response(200, kAccepted));
    }
    EXPECT_FALSE(progress().HasPendingProgress());
    std::map<std::string, int> expected;
    for (std::size_t s = 0; s < snapshot.finished; ++s) ++expected[stopped[s]];
    EXPECT_EQ(server.Counts(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(RunningSteps, KillBetweenWritesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Persistent" : "NotPersistent"; });

// Starting a batch writes only its key when the stored text lists the pending steps in their
// order already; otherwise the text is written again first, once. Either way a restart before the answer
// posts exactly what was posted, and every stored step reaches the server once.
TEST_F(ProgressDeliveryTest, ABatchStartIsOneSmallWriteWhenTheStoredTextIsInOrder) {
  const std::string a = R"({"stepName":"A","stepCount":1,"stepDuration":2,"status":1})";
  const std::string b = R"({"stepName":"B","stepCount":1,"stepDuration":3,"status":0})";
  const std::string unnamed = R"({"stepName":"","stepCount":1,"stepDuration":3,"status":1})";
  struct Case {
    const char* name;
    std::string text;
    bool keyOnly;
  };
  const Case cases[] = {
      {"an earlier version's plain dictionary", StoredBacklog(3), true},
      {"this version's text", R"({"m_keys":["A1","B0"],"m_values":[)" + a + "," + b + R"(],"generation":3})", true},
      {"a record merged on reading", R"({"m_keys":["A1","B0","A1#2"],"m_values":[)" + a + "," + b + "," + a + "]}",
       false},
      {"a record without a name", R"({"m_keys":["1","A1"],"m_values":[)" + unnamed + "," + a + "]}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* key : kProgressKeys) PlayerPrefs::DeleteKey(key);
    PlayerPrefs::SetInt("gmProgressGameStart", 1);
    PlayerPrefs::SetString("gmPlayerProgress", c.text);
    *http = testing_support::ScriptedTransport();
    std::vector<std::string> written;  // the progress texts written from the start to the first post
    prefs().SetWriteObserverForTesting([&written](std::string_view key) {
      if (key.starts_with("gmPlayerProgress")) written.emplace_back(key);
    });
    Restart();
    std::map<std::string, int> expected;
    for (const auto& record : progress().FinalizedProgress())
      expected[record.second.stepName] += record.second.stepCount;
    InitializeOnline();
    RunFrames(1);
    prefs().SetWriteObserverForTesting(nullptr);
    ASSERT_EQ(sends().size(), 1u);
    const std::vector<std::string> keyOnly = {"gmPlayerProgressBatch"};
    const std::vector<std::string> textThenKey = {"gmPlayerProgress", "gmPlayerProgressBatch"};
    EXPECT_EQ(written, c.keyOnly ? keyOnly : textThenKey);

    // Killed before the answer: the same post again, then nothing more.
    const auto posted = sends().back()->fields();
    BatchStore server;
    server.Take(*sends().back());
    Restart();
    *http = testing_support::ScriptedTransport();
    InitializeOnline();
    RunFrames(1);
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends().back()->fields(), posted);
    AnswerProgress(200, R"({"ServerReturnCode":0,"duplicate":true})");
    for (int round = 0; round < 5 && progress().HasPendingProgress(); ++round) {
      RunFrames(2);
      if (sends().back()->pending()) {
        server.Take(*sends().back());
        AnswerProgress(200, kAccepted);
      }
    }
    EXPECT_FALSE(progress().HasPendingProgress());
    EXPECT_EQ(server.Counts(), expected);
  }

  // The send routine stopped from outside before it took in a step that waited for it: merged
  // into the same step's record, the text no longer lists it as it is, and is written again
  // before the batch key.
  for (const char* key : kProgressKeys) PlayerPrefs::DeleteKey(key);
  *http = testing_support::ScriptedTransport();
  Restart();
  InitializeOnline();
  Finish("A");
  Finish("A");  // waits: the send routine has started and not yet run
  ASSERT_EQ(progress().WaitingToBeSent().size(), 1u);
  TovanCoroutine::CoroutineController::StopCoroutine(std::string("gmSendProgress"));
  std::vector<std::string> written;
  prefs().SetWriteObserverForTesting([&written](std::string_view key) { written.emplace_back(key); });
  progress().SendProgress();
  RunFrames(1);
  prefs().SetWriteObserverForTesting(nullptr);
  EXPECT_EQ(written, (std::vector<std::string>{"gmPlayerProgress", "gmPlayerProgressBatch"}));
  ASSERT_EQ(sends().size(), 1u);
  const auto posted = sends().back()->fields();
  Restart();
  *http = testing_support::ScriptedTransport();
  InitializeOnline();
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(sends().back()->fields(), posted);
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"A","stepCount":2,"stepDuration":0,"status":1}])"));
}

TEST_F(ProgressDeliveryTest, ThePostTimeOutIsASetting) {
  InitializeOnline();
  TovGmPlayerProgress::SendTimeoutSeconds = 2.5;
  Finish("A");
  RunFrames(1);
  TovGmPlayerProgress::SendTimeoutSeconds = 30;
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(sends().back()->options.timeoutSeconds, 2.5);
}

}  // namespace
