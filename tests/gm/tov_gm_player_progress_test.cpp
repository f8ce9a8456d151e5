/*
 * Drives the progress tracker through scripted server answers and checks what it posts, stores and
 * logs. A started step runs in NonFinalizedProgress; stopping it makes a record keyed by name plus
 * outcome, so L001 won is "L0011" and L001 failed is "L0010". Records leave as one batch under a
 * batchId: an accepted batch is dropped, a refused one is merged back and sent under a new id, and
 * one without an answer is repeated unchanged. PlayerPrefs mirrors this state, which is what the
 * restart tests rely on. Sending happens in a routine, so a test must run frames after a stop
 * before it looks at sends().
 */
#include "gm/tov_gm_player_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "gm/progress_batch.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/progress_fixture.h"

namespace {

using engine::PlayerPrefs;
using testing_support::kAccepted;
using testing_support::kRejected;
using testing_support::ScriptedAnswer;
using TovanGM::TovGm;
using TovanGM::TovGmPlayerProgress;

using PlayerProgressTest = testing_support::ProgressFixture;

TEST_F(PlayerProgressTest, FirstRunTimesGameStartUntilTheFirstLevelStarts) {
  InitializeOnline();
  ASSERT_TRUE(progress().IsTrackProgressActive());
  EXPECT_TRUE(progress().NonFinalizedProgress().ContainsKey("GameStart"));
  RunSeconds(3);
  progress().StartProgress();
  // The mark is written as soon as GameStart ends, before any post has gone out, so it does not
  // depend on the server's answer. The restart at the end of this test relies on it being set by
  // then.
  EXPECT_EQ(PlayerPrefs::GetInt("gmProgressGameStart", 0), 1);
  EXPECT_TRUE(progress().NonFinalizedProgress().ContainsKey("L001"));
  EXPECT_FALSE(progress().NonFinalizedProgress().ContainsKey("GameStart"));
  RunFrames(1);  // the send routine's first step
  ASSERT_EQ(sends().size(), 1u);
  const auto& post = *sends()[0];
  EXPECT_EQ(post.url, std::string(kTrackerUrl) + "/updatePlayerProgress");
  EXPECT_EQ(post.options.timeoutSeconds, 30);
  EXPECT_FALSE(post.options.expect100);
  const auto fields = post.fields();
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"playerId", "42"}));
  // The bare array of records, members in their order.
  EXPECT_EQ(fields[4].first, "progress");
  // This compares the raw text, which fixes the member order and the whole-number duration. The
  // later tests parse the JSON first, and there the order of members inside a record no longer
  // matters, only the order of the records.
  EXPECT_EQ(fields[4].second, R"([{"stepName":"GameStart","stepCount":1,"stepDuration":3,"status":1}])");
  EXPECT_EQ(fields[5].first, "batchId");
  EXPECT_TRUE(TovanGM::IsBatchId(fields[5].second)) << fields[5].second;
  AnswerProgress(200, kAccepted);
  EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));

  // A second start of the game does not time GameStart again.
  Restart();
  EXPECT_FALSE(progress().NonFinalizedProgress().ContainsKey("GameStart"));
}

// The number is padded to three digits but never cut, so level 1234 keeps all four.
TEST_F(PlayerProgressTest, LevelNamesAndLevelChecks) {
  EXPECT_EQ(TovGmPlayerProgress::LevelStepName(1), "L001");
  EXPECT_EQ(TovGmPlayerProgress::LevelStepName(12), "L012");
  EXPECT_EQ(TovGmPlayerProgress::LevelStepName(1234), "L1234");
  SetUpClient();
  for (int level : {0, -3}) {
    progress().StartProgress(level);
    progress().StopProgress(level, 1);
    progress().PauseProgress(level);
    progress().ResumeProgress(level);
  }
  // Four calls for each of the two bad levels give eight lines. The level is checked before
  // anything else changes: the refused StartProgress does not even end GameStart, so its mark
  // stays absent below.
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] : Level can NOT be lower than 1!"), 8u);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmProgressGameStart"));
  progress().StopProgress("L404", 1);
  EXPECT_EQ(log().CountContaining("Player progress with key L404 does NOT exist!"), 2u);

  // A step without a name is never made: the server would refuse its record.
  log().Clear();
  progress().StartProgress("");
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [StartProgress]: A progress step needs a name; an empty one is refused"),
            1u);
  EXPECT_FALSE(progress().NonFinalizedProgress().ContainsKey(""));
  progress().StopProgress("", 1);
  // The two spaces are deliberate: the empty key is put between them. As with L404 above, one
  // failed stop leaves two lines with this text.
  EXPECT_EQ(log().CountContaining("Player progress with key  does NOT exist!"), 2u);
  EXPECT_FALSE(progress().HasPendingProgress());
}

// A stored level at the top of the range: a won level leaves it there (it overflowed before).
TEST_F(PlayerProgressTest, AWonLevelAtTheTopOfTheRangeStaysThere) {
  InitializeOnline();
  engine::PlayerPrefs::SetInt("gmProgressLevel", std::numeric_limits<int>::max());
  progress().StartProgress();
  RunSeconds(1);
  // With a single argument the number is the outcome and the level is the stored one; with two,
  // the level comes first. Swapping the forms still compiles, so read these calls with care.
  progress().StopProgress(1);
  EXPECT_EQ(TovGmPlayerProgress::ProgressLevel(), std::numeric_limits<int>::max());
}

// The server answers with status 200 here and refuses in the body, so the status alone must not
// count as success. That keeps every record on the client, where the merging can be seen.
TEST_F(PlayerProgressTest, StopsMergeByNameAndOutcomeUntilTheServerTakesThem) {
  InitializeOnline();
  http->AnswerAll("/updatePlayerProgress", ScriptedAnswer::Response(200, kRejected));
  progress().StartProgress();  // GameStart stops, L001 starts
  RunSeconds(2);
  progress().StopProgress(1);  // L001 won: level 2 next
  EXPECT_EQ(TovGmPlayerProgress::ProgressLevel(), 2);
  progress().StartProgress(1);
  RunSeconds(4);
  progress().StopProgress(1, 1);
  progress().StartProgress(1);
  RunSeconds(1);
  progress().StopProgress(1, 0);  // a failure leaves the level
  // Each win adds one to the stored level, whichever level was played: the second win of level 1
  // moves it from 2 to 3, and the failed third try leaves it at 3.
  EXPECT_EQ(TovGmPlayerProgress::ProgressLevel(), 3);
  RunSeconds(12);
  const auto pending = Pending();
  ASSERT_EQ(pending.count("L0011"), 1u);
  // The pair is count and total seconds: two wins of 2 and 4 seconds make {2, 6}. The failed try
  // of 1 second has its own key, so it does not mix with the wins.
  EXPECT_EQ(pending.at("L0011"), (std::pair<int, int>{2, 6}));
  EXPECT_EQ(pending.at("L0010"), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(pending.at("GameStart1"), (std::pair<int, int>{1, 0}));

  // Each refused batch dissolved into the others: once the server takes them, one post carries
  // every step merged, under an id of its own.
  const std::optional<std::string> refusedId = sends().back()->field("batchId");
  *http = testing_support::ScriptedTransport();
  http->AnswerAll("/updatePlayerProgress", ScriptedAnswer::Response(200, kAccepted));
  // Eleven seconds take the client past its retry wait. The transport was replaced just before, so
  // sends() counts from zero, and the refused id had to be copied out first.
  RunSeconds(11);
  const auto posts = sends();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0]->field("batchId"), refusedId);
  EXPECT_EQ(Records(*posts[0]), nlohmann::json::parse(R"([{"stepName":"GameStart","stepCount":1,"stepDuration":0,"status":1},)"
                                                      R"({"stepName":"L001","stepCount":2,"stepDuration":6,"status":1},)"
                                                      R"({"stepName":"L001","stepCount":1,"stepDuration":1,"status":0}])"));
  EXPECT_FALSE(progress().HasPendingProgress());
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
}

TEST_F(PlayerProgressTest, AStepStoppedDuringASendGoesInTheNextBatchNeverIntoTheOutstandingOne) {
  InitializeOnline();
  Finish("A");
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  Finish("B");
  // B is held apart while A's batch is unanswered. If it were merged into that batch, a retry
  // would carry different content under an id the server may already have taken.
  EXPECT_EQ(progress().WaitingToBeSent().size(), 1u);
  // Waiting records are in the store too, so an app ended now loses nothing.
  const auto stored = TovGmPlayerProgress::ParseStoredDictionary(PlayerPrefs::GetString("gmPlayerProgress"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->ContainsKey("A1"));
  EXPECT_TRUE(stored->ContainsKey("B1"));

  AnswerProgress(200, kAccepted);
  EXPECT_EQ(progress().WaitingToBeSent().size(), 0u);
  EXPECT_EQ(log().CountContaining("Adding Waiting Progress: B1 to Finalized Dictionary"), 1u);
  EXPECT_EQ(sends().size(), 1u);
  RunFrames(3);  // one fixed step of real time later, then the routine's first step
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"B","stepCount":1,"stepDuration":0,"status":1}])"));
  AnswerProgress(200, kAccepted);

  // An answer lost on the way: the retry carries exactly the batch that went; the step that
  // finished in the meantime goes in the batch after it.
  Finish("C");
  RunFrames(1);
  ASSERT_EQ(sends().size(), 3u);
  // The fields are copied with their batchId, so the comparison after the retry covers the id as
  // well as the records. With no answer, the client cannot tell whether the server took the batch;
  // the same id marks the repeat as the same batch.
  const auto lost = sends().back()->fields();
  Finish("D", 0);
  AnswerProgress(ScriptedAnswer::Failure("Connection reset by peer"));
  // These two waits bracket the retry: nothing after 5 seconds, one post by 10.2.
  RunSeconds(5);
  EXPECT_EQ(sends().size(), 3u);
  RunSeconds(5.2);
  ASSERT_EQ(sends().size(), 4u);
  EXPECT_EQ(sends().back()->fields(), lost);
  AnswerProgress(200, kAccepted);
  RunFrames(3);
  ASSERT_EQ(sends().size(), 5u);
  EXPECT_EQ(StepNames(LastSent()), std::vector<std::string>{"D"});
  EXPECT_NE(sends().back()->field("batchId"), sends()[3]->field("batchId"));
  AnswerProgress(200, kAccepted);
  EXPECT_FALSE(progress().HasPendingProgress());

  // A refused batch: the retry carries its steps and the one that finished meanwhile, merged, as
  // a new batch.
  Finish("E");
  RunFrames(1);
  ASSERT_EQ(sends().size(), 6u);
  const auto refusedId = sends().back()->field("batchId");
  // This second E finishes while the first is outstanding, so it waits. Only the refusal lets the
  // two merge, giving the stepCount of 2 expected below, with F as a separate record.
  Finish("E");
  Finish("F");
  AnswerProgress(200, kRejected);
  RunSeconds(10.2);
  ASSERT_EQ(sends().size(), 7u);
  EXPECT_NE(sends().back()->field("batchId"), refusedId);
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"E","stepCount":2,"stepDuration":0,"status":1},)"
                                              R"({"stepName":"F","stepCount":1,"stepDuration":0,"status":1}])"));
  AnswerProgress(200, kAccepted);
  EXPECT_FALSE(progress().HasPendingProgress());
  // The outstanding batch has a store key of its own, apart from the finished records. It must go
  // once the batch is taken, or a later start could find it and send it again.
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgressBatch"));
}

TEST_F(PlayerProgressTest, StepsFinishedBeforeTheHandshakeAreStoredAndSentAfterIt) {
  SetUpClient();
  progress().StartProgress();
  RunFrames(1);
  EXPECT_EQ(log().CountContaining("TovGm is NOT Initialized yet!"), 1u);
  EXPECT_TRUE(PlayerPrefs::HasKey("gmPlayerProgress"));
  EXPECT_TRUE(sends().empty());
  InitializeOnline();
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(LastSent()[0]["stepName"], "GameStart");
}

TEST_F(PlayerProgressTest, TrackingDisabledByTheServerDropsAllProgress) {
  auto answer = Answer();
  // The settings are a JSON text inside the JSON answer, not a nested object, hence the string.
  answer["gameSettings"] = R"({"trackProgress":false})";
  SetUpClient(/*persistent=*/true);
  progress().StartProgress();  // stored: not initialized yet
  progress().PauseProgress();
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true);  // stores the running steps
  // Both stores must be filled before the handshake, or the checks that they are gone afterwards
  // would prove nothing.
  ASSERT_TRUE(PlayerPrefs::HasKey("gmNonFinalizedPlayerProgress"));
  InitializeOnline(answer);
  RunFrames(2);
  EXPECT_EQ(log().CountContaining("Player Progress is disabled in GM. Please enable it."), 1u);
  EXPECT_TRUE(sends().empty());
  EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
  EXPECT_EQ(progress().NonFinalizedProgress().Count(), 0u);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
  EXPECT_FALSE(PlayerPrefs::HasKey("gmNonFinalizedPlayerProgress"));
}

TEST_F(PlayerProgressTest, ARestartSendsTheOutstandingBatchUnderItsIdThenTheRecordsMergedMeanwhile) {
  InitializeOnline();
  // No answer ever comes, so the first batch stays outstanding with only GameStart in it, which
  // the first StartProgress(5) ended. The three failed tries of 2 seconds each gather behind it as
  // one L005 record: count 3, duration 6.
  http->AnswerAll("/updatePlayerProgress", ScriptedAnswer::Failure("Could not connect to server"));
  for (int i = 0; i < 3; ++i) {
    progress().StartProgress(5);
    RunSeconds(2);
    progress().StopProgress(5, 0);
    RunFrames(2);
  }
  ASSERT_GE(sends().size(), 1u);
  const auto outstanding = sends().front()->fields();  // the batch went out with the first stop

  Restart();
  *http = testing_support::ScriptedTransport();
  InitializeOnline();
  RunFrames(2);
  // Only the old batch may go at first. The L005 record follows once that batch has been accepted.
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(sends().back()->fields(), outstanding);
  EXPECT_EQ(StepNames(LastSent()), std::vector<std::string>{"GameStart"});
  AnswerProgress(200, kAccepted);
  RunFrames(3);
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"L005","stepCount":3,"stepDuration":6,"status":0}])"));
  AnswerProgress(200, kAccepted);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
}

TEST_F(PlayerProgressTest, PersistentStepsSurviveARestartAndResumeWhenStartedAgain) {
  SetUpClient(/*persistent=*/true);
  progress().StartProgress(2);
  RunSeconds(4);
  // Raising the pause event is what writes the running steps to the store, so the restart below
  // has the 4 seconds to restore.
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true);
  const auto stored = TovGmPlayerProgress::ParseStoredDictionary(PlayerPrefs::GetString("gmNonFinalizedPlayerProgress"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Find("L002")->stepDuration, 4);

  Restart(/*persistent=*/true);
  ASSERT_TRUE(progress().NonFinalizedProgress().ContainsKey("L002"));
  EXPECT_FALSE(progress().NonFinalizedProgress().Find("L002")->IsRunning());  // restored records wait
  progress().StartProgress(2);  // resumes instead of reporting a duplicate
  EXPECT_EQ(log().CountContaining("is ALREADY being tracked!"), 0u);
  RunSeconds(3);
  progress().StopProgress(2, 1);
  RunFrames(1);
  // 4 seconds from before the restart plus 3 after it make 7; time between the two starts is not
  // counted. The client never goes online in this test, so the record is still here to be read.
  EXPECT_EQ(progress().FinalizedProgress().Find("L0021")->stepDuration, 7);

  // Without persistence a second start of a running step is refused.
  Restart(/*persistent=*/false);
  progress().StartProgress("X");
  progress().StartProgress("X");
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [StartProgress]: Same progress with key: Xis ALREADY being tracked!"), 1u);
}

// Only the running stretches count: 2 seconds at first, 1 after focus returns and 1 after
// ResumeProgress, 4 in all. The three stretches of 30 seconds, without focus, with the app paused
// and with the step itself paused, add nothing.
TEST_F(PlayerProgressTest, PauseAndFocusStopTheClocks) {
  SetUpClient();
  progress().StartProgress("S");
  RunSeconds(2);
  TovanGM::TovGmControllerBase::FocusStateChanged.Invoke(false);
  RunSeconds(30);
  TovanGM::TovGmControllerBase::FocusStateChanged.Invoke(true);
  RunSeconds(1);
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true);
  RunSeconds(30);
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(false);
  progress().PauseProgress("S");
  RunSeconds(30);
  progress().ResumeProgress("S");
  RunSeconds(1);
  progress().StopProgress("S", 1);
  EXPECT_EQ(progress().FinalizedProgress().Find("S1")->stepDuration, 4);
}

}  // namespace
