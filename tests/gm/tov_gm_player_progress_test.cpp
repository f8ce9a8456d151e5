#include "gm/tov_gm_player_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace {

using engine::PlayerPrefs;
using testing_support::ScriptedAnswer;
using TovanGM::TovGm;
using TovanGM::TovGmPlayerProgress;

constexpr const char* kAccepted = R"({"ServerReturnCode":0})";
constexpr const char* kRejected = R"({"ServerReturnCode":-1})";

class PlayerProgressTest : public testing_support::GmFixture {
 protected:
  TovGmPlayerProgress& progress() { return *TovGm::PlayerProgress(); }
  std::vector<const testing_support::ScriptedTransport::Request*> sends() { return http->To("/updatePlayerProgress"); }
  nlohmann::json LastSent() { return nlohmann::json::parse(*sends().back()->field("progress")); }
  // Answers the last progress post and runs the frame in which the send routine reads it.
  void AnswerProgress(long status, const std::string& body) { AnswerLast("/updatePlayerProgress", status, body); }
  // Simulates a restart of the app: the client state goes, the store stays.
  void Restart(bool persistent = false) {
    TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    config.reset();
    SetUpClient(persistent);
  }
};

TEST_F(PlayerProgressTest, FirstRunTimesGameStartUntilTheFirstLevelStarts) {
  InitializeOnline();
  ASSERT_TRUE(progress().IsTrackProgressActive());
  EXPECT_TRUE(progress().NonFinalizedProgress().ContainsKey("GameStart"));
  RunSeconds(3);
  progress().StartProgress();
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
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"playerId", "42"}));
  // The bare array of records, members in their order.
  EXPECT_EQ(fields[4].second, R"([{"stepName":"GameStart","stepCount":1,"stepDuration":3,"status":1}])");
  AnswerProgress(200, kAccepted);
  EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));

  // A second start of the game does not time GameStart again.
  Restart();
  EXPECT_FALSE(progress().NonFinalizedProgress().ContainsKey("GameStart"));
}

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
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] : Level can NOT be lower than 1!"), 8u);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmProgressGameStart"));
  progress().StopProgress("L404", 1);
  EXPECT_EQ(log().CountContaining("Player progress with key L404 does NOT exist!"), 2u);
}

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
  EXPECT_EQ(TovGmPlayerProgress::ProgressLevel(), 3);
  RunSeconds(12);
  const auto& finished = progress().FinalizedProgress();
  ASSERT_TRUE(finished.ContainsKey("L0011"));
  EXPECT_EQ(finished.Find("L0011")->stepCount, 2);
  EXPECT_EQ(finished.Find("L0011")->stepDuration, 6);
  EXPECT_EQ(finished.Find("L0010")->stepCount, 1);
  EXPECT_EQ(finished.Find("L0010")->stepDuration, 1);
  EXPECT_TRUE(finished.ContainsKey("GameStart1"));

  http->AnswerAll("/updatePlayerProgress", ScriptedAnswer::Response(200, kAccepted));
  http->Queue("/updatePlayerProgress", ScriptedAnswer::Response(200, kAccepted));
  RunSeconds(11);
  const auto sent = LastSent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], (nlohmann::json{{"stepName", "L001"}, {"stepCount", 2}, {"stepDuration", 6}, {"status", 1}}));
  EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
}

TEST_F(PlayerProgressTest, WhatTheAnswerMeansForTheRecords) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    bool kept;  // stored and retried
    bool errorLine;
  };
  const Case cases[] = {
      {"accepted", ScriptedAnswer::Response(200, kAccepted), false, false},
      {"code -1", ScriptedAnswer::Response(200, kRejected), true, true},
      {"code as text", ScriptedAnswer::Response(200, R"({"ServerReturnCode":"-1"})"), true, true},
      {"not JSON", ScriptedAnswer::Response(200, "<html>busy</html>"), true, true},
      {"no answer", ScriptedAnswer::Failure("Could not connect to server"), true, true},
      {"time-out", ScriptedAnswer::TimeOut(), true, true},
      // The server read the records and answered: taken, even though not a success.
      {"other code", ScriptedAnswer::Response(200, R"({"ServerReturnCode":4})"), false, false},
      {"no code", ScriptedAnswer::Response(200, "{}"), false, false},
      {"status 500 with JSON", ScriptedAnswer::Response(500, R"({"error":"db"})"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    if (!TovGm::IsInitialized()) InitializeOnline();
    log().Clear();
    progress().StartProgress("Step");
    progress().StopProgress("Step", 1);
    RunFrames(1);
    const std::size_t before = sends().size();
    ASSERT_GE(before, 1u);
    http->Answer(static_cast<std::size_t>(sends().back() - &http->requests().front()), c.answer);
    RunFrames(1);
    EXPECT_EQ(progress().FinalizedProgress().ContainsKey("Step1"), c.kept);
    EXPECT_EQ(PlayerPrefs::HasKey("gmPlayerProgress"), c.kept);
    EXPECT_EQ(log().CountContaining("UpdatePlayerProgress REJECTED! responseCode: "), c.errorLine ? 1u : 0u);
    RunSeconds(10.2);
    EXPECT_EQ(sends().size(), before + (c.kept ? 1 : 0));
    http->AnswerAll("", ScriptedAnswer::Response(200, kAccepted));
    RunFrames(2);
    EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
    *http = testing_support::ScriptedTransport();
  }
}

TEST_F(PlayerProgressTest, AStepStoppedDuringASendFollowsItOrGoesWithTheRetry) {
  InitializeOnline();
  progress().StartProgress("A");
  progress().StopProgress("A", 1);
  RunFrames(1);
  ASSERT_EQ(sends().size(), 1u);
  progress().StartProgress("B");
  progress().StopProgress("B", 1);
  EXPECT_EQ(progress().WaitingToBeSent().size(), 1u);
  // Waiting records are in the store too, so an app ended now loses nothing.
  const auto stored = TovGmPlayerProgress::ParseStoredDictionary(PlayerPrefs::GetString("gmPlayerProgress"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->ContainsKey("A1"));
  EXPECT_TRUE(stored->ContainsKey("B1"));

  AnswerProgress(200, kAccepted);
  EXPECT_EQ(progress().WaitingToBeSent().size(), 0u);
  EXPECT_EQ(sends().size(), 1u);
  RunFrames(3);  // one fixed step of real time later, then the routine's first step
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(LastSent(), nlohmann::json::parse(R"([{"stepName":"B","stepCount":1,"stepDuration":0,"status":1}])"));
  AnswerProgress(200, kAccepted);

  // With a retry pending, the waiting record goes with the retry.
  progress().StartProgress("C");
  progress().StopProgress("C", 1);
  RunFrames(1);
  progress().StartProgress("D");
  progress().StopProgress("D", 0);
  AnswerProgress(200, kRejected);
  RunSeconds(5);
  EXPECT_EQ(sends().size(), 3u);
  RunSeconds(5.2);
  ASSERT_EQ(sends().size(), 4u);
  EXPECT_EQ(LastSent().size(), 2u);
  EXPECT_EQ(log().CountContaining("Adding Waiting Progress: D0 to Finalized Dictionary"), 1u);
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
  answer["gameSettings"] = R"({"trackProgress":false})";
  SetUpClient(/*persistent=*/true);
  progress().StartProgress();  // stored: not initialized yet
  progress().PauseProgress();
  TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true);  // stores the running steps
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

TEST_F(PlayerProgressTest, ARestartDeliversTheStoredRecordsExactlyAsMerged) {
  InitializeOnline();
  http->AnswerAll("/updatePlayerProgress", ScriptedAnswer::Failure("Could not connect to server"));
  for (int i = 0; i < 3; ++i) {
    progress().StartProgress(5);
    RunSeconds(2);
    progress().StopProgress(5, 0);
    RunFrames(2);
  }
  const std::string stored = PlayerPrefs::GetString("gmPlayerProgress");

  Restart();
  *http = testing_support::ScriptedTransport();
  InitializeOnline();
  RunFrames(2);
  ASSERT_FALSE(sends().empty());
  const auto sent = LastSent();
  ASSERT_EQ(sent.size(), 2u);  // GameStart and L005 with status 0
  EXPECT_EQ(sent[1], (nlohmann::json{{"stepName", "L005"}, {"stepCount", 3}, {"stepDuration", 6}, {"status", 0}}));
  AnswerProgress(200, kAccepted);
  EXPECT_FALSE(PlayerPrefs::HasKey("gmPlayerProgress"));
  EXPECT_FALSE(stored.empty());
}

TEST_F(PlayerProgressTest, PersistentStepsSurviveARestartAndResumeWhenStartedAgain) {
  SetUpClient(/*persistent=*/true);
  progress().StartProgress(2);
  RunSeconds(4);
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
  EXPECT_EQ(progress().FinalizedProgress().Find("L0021")->stepDuration, 7);

  // Without persistence a second start of a running step is refused.
  Restart(/*persistent=*/false);
  progress().StartProgress("X");
  progress().StartProgress("X");
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [StartProgress]: Same progress with key: Xis ALREADY being tracked!"), 1u);
}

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

TEST_F(PlayerProgressTest, DamagedStoredProgressIsReportedAndLeftAlone) {
  const char* damaged[] = {"{", "[]", R"({"m_keys":["a"],"m_values":[]})", R"({"m_keys":["a"],"m_values":[{"stepCount":"x"}]})",
                           R"({"m_keys":["a"],"m_values":[{"stepCount":1e20}]})", R"({"m_keys":[1],"m_values":[{}]})"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(TovGmPlayerProgress::ParseStoredDictionary(text, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
  PlayerPrefs::SetString("gmPlayerProgress", "{broken");
  SetUpClient();
  EXPECT_EQ(log().CountContaining("Stored finished progress can NOT be read"), 1u);
  EXPECT_EQ(progress().FinalizedProgress().Count(), 0u);
}

}  // namespace
