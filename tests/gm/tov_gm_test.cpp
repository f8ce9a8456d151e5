/*
 * Drives the static TovGm client through its handshake, with scripted HTTP answers in place of a
 * server and time advanced by running frames or seconds. A typical test brings up the connection
 * and the client, calls Initialize, runs a frame so that the post goes out, and then supplies the
 * answer. The checks read the recorded posts, the status changes, the log and the values taken
 * from the answer. The client's state is static, so a test that needs a second full handshake
 * resets it in between. Later tests cover what builds on the handshake: callbacks, server time,
 * request forms and store page addresses.
 */
#include "gm/tov_gm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/tov_gm_player_progress.h"
#include "tests/gm/gm_fixture.h"

namespace {

using TovanGM::InitializationStatus;
using TovanGM::TovGm;

// Records the status changes in order. The handler keeps a pointer to the fixture, and the
// subscription has to outlive TovGm::ResetForTesting, because the retry test compares statuses
// after such a reset without subscribing again.
class TovGmTest : public testing_support::GmFixture {
 protected:
  TovGmTest() {
    TovGm::StatusChanged.Subscribe([this](InitializationStatus s) { statuses.push_back(s); });
  }
  std::vector<InitializationStatus> statuses;
};

TEST_F(TovGmTest, OnlineHandshakeSendsTheDeviceAndTakesTheAnswer) {
  GoOnline();
  SetUpClient();
  int initializedCalls = 0;
  // The counter is what proves that this handler ran: the expectations inside it would go
  // unchecked, without a failure, if it were not called.
  TovGm::Initialized.Subscribe([&](const TovanGM::GmDictionary& answer, TovanGM::TovGmGameSettings& settings) {
    ++initializedCalls;
    EXPECT_TRUE(TovGm::IsInitialized());  // already true inside the handlers
    EXPECT_EQ(answer.at("playerId"), 42);
    EXPECT_TRUE(settings.TrackProgress());
  });
  TovGm::Initialize(config);
  // The status changes inside Initialize itself, a frame before anything is posted.
  EXPECT_EQ(TovGm::Status(), InitializationStatus::Initializing);
  RunFrames(1);  // a keyed routine takes its first step in the next frame
  ASSERT_EQ(http->To("/initialize").size(), 1u);
  const auto& post = *http->To("/initialize")[0];
  EXPECT_EQ(post.url, std::string(kTrackerUrl) + "/initialize");
  EXPECT_FALSE(post.options.chunked);
  EXPECT_FALSE(post.options.expect100);
  EXPECT_EQ(post.options.timeoutSeconds, 5);
  const auto fields = post.fields();
  // Stops the test before the loop can index past the end of a shorter form. The loop then fixes
  // the order of the fields, not just their presence.
  ASSERT_GE(fields.size(), 11u);
  const std::vector<std::string> names = {"clientApiVersion", "secretKey", "gameId", "platform",  "environment", "deviceId",
                                          "userAge",          "lang",      "deviceModel", "deviceOs", "clientVersion"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fields[i].first, names[i]);
  EXPECT_EQ(fields.size(), names.size());  // no advertiser id is known on the first run
  EXPECT_EQ(post.field("clientApiVersion"), "1.2");
  EXPECT_EQ(post.field("secretKey"), kSecret);
  EXPECT_EQ(post.field("gameId"), "7");
  EXPECT_EQ(post.field("platform"), "2");
  EXPECT_EQ(post.field("environment"), "3");
  EXPECT_EQ(post.field("userAge"), "0");
  EXPECT_EQ(post.field("clientVersion"), "0.1");
  EXPECT_EQ(post.field("deviceId"), config->DeviceId());
  // Sending the post leaves the status as it was; the answer is what moves it on.
  EXPECT_EQ(TovGm::Status(), InitializationStatus::Initializing);

  AnswerInitialize();
  EXPECT_EQ(initializedCalls, 1);
  EXPECT_EQ(TovGm::PlayerId(), 42);
  EXPECT_EQ(TovGm::Status(), InitializationStatus::Initialized);
  EXPECT_EQ(config->AbTestId, 3);
  EXPECT_EQ(config->AbTestGroup, 2);
  EXPECT_TRUE(TovGm::GameSettings().TrackProgress());
  EXPECT_FLOAT_EQ(TovGm::GameSettings().MinClientVersion(), 0.5f);
  EXPECT_EQ(TovGm::GameSettings().AppStoreId(), "com.tovan.runner");  // the server sent none
  EXPECT_EQ(TovGm::ServerTime().ToUnixMilliseconds(), kServerTimeMs);
  // The connection was up before Initialize, so WaitingToConnectInternet must not appear in the
  // record.
  EXPECT_EQ(statuses, (std::vector{InitializationStatus::Initializing, InitializationStatus::Initialized}));
  EXPECT_TRUE(log().Has(engine::LogType::Warning,
                        "[DEBUG] [TovGm] [InitializeRoutine]: Initialization to GM server completed! PlayerId: 42"));
  // The expected text stops after the minute, which leaves the seconds and whatever follows them
  // open.
  EXPECT_EQ(log().CountContaining("Server Time is set to 12/17/2025 10:00:"), 1u);
}

TEST_F(TovGmTest, OfflineStartWaitsForTheConnectionThenSends) {
  SetUpClient();
  TovGm::Initialize(config);
  EXPECT_EQ(TovGm::Status(), InitializationStatus::WaitingToConnectInternet);
  // Thirty seconds would cover three retry intervals, so a client that retried while offline would
  // show up as a post.
  RunSeconds(30);
  EXPECT_EQ(http->count(), 0u);

  TovanUtils::InternetConnectionController::SetHasConnection(true);
  // Checked before any frame runs: the connection change moves the status synchronously, while the
  // post waits for the next frame.
  EXPECT_EQ(statuses, (std::vector{InitializationStatus::WaitingToConnectInternet, InitializationStatus::Initializing}));
  RunFrames(1);
  EXPECT_EQ(http->To("/initialize").size(), 1u);
  AnswerInitialize();
  EXPECT_TRUE(TovGm::IsInitialized());
}

// Runs one full cycle per kind of failure: a first attempt that fails with its own error line, a
// retry ten seconds later with the time-out raised from 5 to 10 s, and a good answer that ends in
// Initialized.
TEST_F(TovGmTest, EveryKindOfFailedAttemptIsRetriedTenRealSecondsLaterWithALongerTimeOut) {
  struct Failure {
    const char* name;
    testing_support::ScriptedAnswer answer;
    const char* line;  // part of the error lines
  };
  // The 503 row carries a body with code 0 and playerId 1, so the status code has to fail it. The
  // playerId rows likewise hold a good code, which leaves the missing, zero or textual id as the
  // reason.
  const Failure failures[] = {
      {"time-out", testing_support::ScriptedAnswer::TimeOut(), "error: Request timed out after 5 s"},
      {"transport", testing_support::ScriptedAnswer::Failure("Could not connect to server"), "error: Could not connect"},
      {"status", testing_support::ScriptedAnswer::Response(503, R"({"ServerReturnCode":0,"playerId":1})"),
       "responseCode: 503"},
      {"not JSON", testing_support::ScriptedAnswer::Response(200, "<html>"), "Response CAN NOT be parsed: <html>"},
      {"not an object", testing_support::ScriptedAnswer::Response(200, "[1]"), "Response CAN NOT be parsed: [1]"},
      {"code", testing_support::ScriptedAnswer::Response(200, R"({"ServerReturnCode":-1})"), "ServerReturnCode: -1"},
      {"no player", testing_support::ScriptedAnswer::Response(200, R"({"ServerReturnCode":0})"), "no valid playerId"},
      {"player 0", testing_support::ScriptedAnswer::Response(200, R"({"ServerReturnCode":0,"playerId":0})"),
       "no valid playerId"},
      {"player text", testing_support::ScriptedAnswer::Response(200, R"({"ServerReturnCode":0,"playerId":"x1"})"),
       "no valid playerId"},
      // Kept, it would be copied recursively and overflow the stack.
      {"nested too deep",
       testing_support::ScriptedAnswer::Response(200, R"({"ServerReturnCode":0,"playerId":5,"x":)" +
                                                          std::string(100'000, '[') + std::string(100'000, ']') + "}"),
       "Response nests deeper than 64 levels; it is not read"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Each pass has to look like a first start. A coroutine left from the previous pass could post
    // into this one, an old log line would break the count of exactly 1, and the status list is
    // compared as a whole.
    TovGm::ResetForTesting();
    TovanCoroutine::CoroutineController::Coroutines().clear();
    statuses.clear();
    log().Clear();
    config.reset();
    // Meant for the first attempt; the retry gets its answer from AnswerInitialize further down.
    http->Queue("/initialize", f.answer);
    InitializeOnlineAttempt();
    EXPECT_FALSE(TovGm::IsInitialized());
    EXPECT_EQ(TovGm::Status(), InitializationStatus::Failed);
    EXPECT_TRUE(TovGm::FailedOnce());
    EXPECT_EQ(log().CountContaining("Initialization FAILED!\nresponseCode: "), 1u);
    // At least once, since the same text may stand in more than one error line.
    EXPECT_GE(log().CountContaining(f.line), 1u);

    // Real time: a paused game does not hold the retry back.
    SetTimeScale(0);
    const std::size_t before = http->count();
    // 9.9 s and then 0.2 s more bracket the ten-second delay: no post by 9.9 s, exactly one by
    // 10.1 s.
    RunSeconds(9.9);
    EXPECT_EQ(http->count(), before);
    RunSeconds(0.2);
    ASSERT_EQ(http->count(), before + 1);
    EXPECT_EQ(http->last().options.timeoutSeconds, 10);
    EXPECT_EQ(TovGm::Status(), InitializationStatus::RetryingToSolveConnectionProblems);
    // The retry passes through Initializing before it settles on
    // RetryingToSolveConnectionProblems, so Initializing appears twice, once per attempt.
    EXPECT_EQ(statuses, (std::vector{InitializationStatus::Initializing, InitializationStatus::Failed,
                                     InitializationStatus::Initializing,
                                     InitializationStatus::RetryingToSolveConnectionProblems}));
    RunFrames(1);
    AnswerInitialize();
    EXPECT_EQ(TovGm::Status(), InitializationStatus::Initialized);
    // Without this the next pass would make its first attempt with the game still paused.
    SetTimeScale(1);
  }
}

TEST_F(TovGmTest, AttemptsRepeatWithoutLimitUntilOneSucceeds) {
  http->AnswerAll("/initialize", testing_support::ScriptedAnswer::Failure("Could not resolve host"));
  InitializeOnlineAttempt();
  // The extra half second leaves room for the frames that the attempts themselves use, and is
  // still well short of an eighth post at about 70 s.
  RunSeconds(60.5);
  EXPECT_EQ(http->To("/initialize").size(), 7u);  // at 0, 10, 20, ... 60 s
  EXPECT_FALSE(TovGm::IsInitialized());
}

// A bad member costs just itself: the handshake still succeeds and the member's target keeps its
// default. The unusable settings and the unusable time leave one log line each.
TEST_F(TovGmTest, AnswerMembersOutsideWhatTheServerSendsLeaveTheirValuesAlone) {
  auto answer = Answer();
  // The answer still carries abTestGroup, yet both values stay 0: the pair is taken together or
  // not at all. The second half removes the group instead and expects the same of the id.
  answer.erase("abTestId");
  answer["gameSettings"] = 5;
  answer["serverTime"] = "soon";
  InitializeOnline(answer);
  ASSERT_TRUE(TovGm::IsInitialized());
  EXPECT_EQ(config->AbTestId, 0);
  EXPECT_EQ(config->AbTestGroup, 0);
  EXPECT_FALSE(TovGm::GameSettings().TrackProgress());
  EXPECT_EQ(TovGm::ServerTime(), engine::DateTime());
  EXPECT_EQ(log().CountContaining("no gameSettings object"), 1u);
  EXPECT_EQ(log().CountContaining("serverTime that is no whole number"), 1u);

  TovGm::ResetForTesting();
  config.reset();
  auto noGroup = Answer();
  noGroup.erase("abTestGroup");
  InitializeOnline(noGroup);
  ASSERT_TRUE(TovGm::IsInitialized());
  EXPECT_EQ(config->AbTestId, 0);
  EXPECT_EQ(log().CountContaining("abTestId without a valid abTestGroup"), 1u);
}

TEST_F(TovGmTest, RefusedCallsChangeNothing) {
  // Being online first leaves gameId 0 as the reason for the missing post.
  GoOnline();
  TovGm gm(TovanGM::TovGmGameSettings{});
  TovGm::Initialize(TovanGM::TovGmConfig::Create(0, kSecret));
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [Initialize]: Please change default gameId to a valid value!"), 1u);
  EXPECT_EQ(http->count(), 0u);
  EXPECT_EQ(TovGm::Status(), InitializationStatus::NotStarted);
  // Twenty seconds is two retry intervals, so this shows that a refused call starts no retry
  // either.
  RunSeconds(20);
  EXPECT_EQ(http->count(), 0u);

  // The earlier refusal must not block a later valid start.
  InitializeOnline();
  ASSERT_TRUE(TovGm::IsInitialized());
  const std::size_t posts = http->count();
  TovGm::Initialize(config);
  EXPECT_EQ(log().Count(engine::LogType::Error, "[TovGm] [Initialize]: Already initialized!"), 1u);
  EXPECT_EQ(http->count(), posts);
  // An accepted call would have set Initializing at once, without waiting for a frame.
  EXPECT_EQ(TovGm::Status(), InitializationStatus::Initialized);
}

TEST_F(TovGmTest, DoAfterInitializedRunsOnceAtTheEventOrAtOnceAfterwards) {
  std::vector<std::string> calls;
  TovGm::DoAfterInitialized([&] { calls.push_back("plain"); });
  // This overload takes the answer and the settings; dump() turns the JSON number into the text
  // 42. The two callbacks are expected in the order of their registration.
  TovGm::DoAfterInitialized([&](const TovanGM::GmDictionary& answer, TovanGM::TovGmGameSettings&) {
    calls.push_back("with answer " + answer.at("playerId").dump());
  });
  EXPECT_TRUE(calls.empty());
  InitializeOnline();
  EXPECT_EQ(calls, (std::vector<std::string>{"plain", "with answer 42"}));
  // Raising the event by hand shows that the first raise used up both registrations: the count
  // stays at 2.
  TovGm::Initialized.Invoke(TovGm::Parameters(), TovGm::GameSettings());  // a stray second raise
  EXPECT_EQ(calls.size(), 2u);
  TovGm::DoAfterInitialized([&] { calls.push_back("late"); });
  EXPECT_EQ(calls.back(), "late");  // synchronously
}

TEST_F(TovGmTest, ServerTimeNowIsDeviceTimeUntilInitialized) {
  const auto deviceNow = engine::DateTime::UtcNow();
  EXPECT_LE((TovGm::ServerTimeNow() - deviceNow).TotalSeconds(), 1.0);
  InitializeOnline();
  // The manual clock stands at the Unix epoch plus a few frames; the server is decades ahead.
  const double aheadSeconds = (TovGm::ServerTimeNow() - engine::DateTime::UtcNow()).TotalSeconds();
  // The lead is set when the answer arrives, a few frames after deviceNow was read; the tolerance
  // of one second absorbs that gap.
  const double expected = (engine::DateTime::FromUnixMilliseconds(kServerTimeMs) - deviceNow).TotalSeconds();
  EXPECT_NEAR(aheadSeconds, expected, 1.0);
}

// The form needs the config handed to Initialize, not a finished handshake: no connection is up
// here, and the three fields are already there.
TEST_F(TovGmTest, CreateRequestStartsWithTheCommonFields) {
  SetUpClient();
  TovGm::Initialize(config);
  const auto form = TovGm::CreateRequest();
  EXPECT_EQ(form.fields(), (std::vector<engine::Form::Field>{
                               {"clientApiVersion", "1.2"}, {"secretKey", kSecret}, {"gameId", "7"}}));
  // The key's +, &, = and / come out as %2B, %26, %3D and %2F. Unescaped, the & would end the
  // field and the + would be read as a space.
  EXPECT_NE(form.UrlEncoded().find("secretKey=s3cr3t-Key%2B%26%3D%2F"), std::string::npos);
}

TEST_F(TovGmTest, TheSecretKeyNeverReachesTheLog) {
  // Starts with a failed attempt, so that the error lines are searched as well as those of the
  // success.
  http->Queue("/initialize", testing_support::ScriptedAnswer::Failure("refused"));
  InitializeOnlineAttempt();
  // Passes the ten-second delay, so that the retry is out and waiting for AnswerInitialize.
  RunSeconds(10.5);
  AnswerInitialize();
  ASSERT_TRUE(TovGm::IsInitialized());
  TovGm::PlayerProgress()->StartProgress(1);
  TovGm::PlayerProgress()->StopProgress(1);
  RunFrames(2);
  // An empty log would let the loop below pass without checking anything.
  ASSERT_FALSE(log().Entries().empty());
  for (const auto& entry : log().Entries()) EXPECT_EQ(entry.message.find(kSecret), std::string::npos) << entry.message;
}

TEST_F(TovGmTest, StorePageAddressesPerPlatformAndTheOpenerGetsOnlyTheAddress) {
  EXPECT_EQ(TovGm::StorePageUrl(engine::RuntimePlatform::Android, "com.tovan.runner"),
            "https://play.google.com/store/apps/details?id=com.tovan.runner");
  EXPECT_EQ(TovGm::StorePageUrl(engine::RuntimePlatform::IOS, "123456"), "https://apps.apple.com/app/id123456");
  // An id from the server cannot add parameters or reach another path.
  EXPECT_EQ(TovGm::StorePageUrl(engine::RuntimePlatform::Android, "x&id=y;rm -rf /"),
            "https://play.google.com/store/apps/details?id=x%26id%3Dy%3Brm+-rf+%2F");
  // With no id there is no page to name, so the result is empty rather than an address that lacks
  // its id.
  EXPECT_EQ(TovGm::StorePageUrl(engine::RuntimePlatform::Android, ""), "");

  SetUpClient();
  // Works from the id given at setup, with no handshake run. Comparing with a one-element list
  // also rules out a second opening.
  TovGm::OpenStorePage();
  EXPECT_EQ(backend().opened(), std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.tovan.runner"});
}

}  // namespace
