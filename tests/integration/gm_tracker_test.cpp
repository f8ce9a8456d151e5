// The tracking client (handshake and progress reports) over the real libcurl client against the
// real tracker program.

#include <gtest/gtest.h>

#include <string>

#include "tests/integration/gm_tracker_fixture.h"

namespace {

using integration::TrackerProcess;
using TovanGM::InitializationStatus;
using TovanGM::TovGm;

// The tracker is a local of each test and comes before StartClient, which reads its address, game
// id and key. The tests assert ok() first, so a tracker that failed to start is reported as such
// and not as a client time-out.
class GmTrackerTest : public integration::GmTrackerFixture {};

TEST_F(GmTrackerTest, OnlineStartGetsAPlayerSettingsAndServerTime) {
  TrackerProcess tracker({.remoteSettingsJson = R"({"interstitialCooldown":45})", .qualitySetting = 8});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
  EXPECT_EQ(TovGm::Status(), InitializationStatus::Initialized);
  EXPECT_NE(TovGm::PlayerId(), 0);
  EXPECT_GT(config_->AbTestId, 0);
  EXPECT_TRUE(TovGm::GameSettings().TrackProgress());
  EXPECT_EQ(TovGm::Parameters().at("qualitySetting"), 8);
  // The client runs on a manual clock, so a present-day year shows that the time was taken from
  // the tracker's answer.
  EXPECT_GT(TovGm::ServerTime().Year(), 2020);
  // Remote settings have a ready state of their own, hence a second wait. Below, 45 is the
  // tracker's value; 30 would mean that the caller's default was used.
  ASSERT_TRUE(RunUntil([] { return TovGm::RemoteSettings().IsInitialized(); }));
  EXPECT_EQ(TovGm::RemoteSettings().GetInt("interstitialCooldown", 30), 45);

  const auto reports = tracker.StoredReports("initialize");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].playerId, TovGm::PlayerId());
  const auto fields = nlohmann::json::parse(reports[0].fieldsJson);
  EXPECT_EQ(fields.at("deviceId"), config_->DeviceId());
  // The key goes out with the request, but the tracker must leave it out of what it stores.
  EXPECT_FALSE(fields.contains("secretKey"));
  ExpectNoSecretIn(tracker);
}

TEST_F(GmTrackerTest, OfflineStartHandshakesOnceTheConnectionComes) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  StartClient(tracker, /*online=*/false);
  EXPECT_EQ(TovGm::Status(), InitializationStatus::WaitingToConnectInternet);
  // Twenty manual seconds, two retry intervals, in which an offline client must stay silent.
  RunSeconds(20);
  EXPECT_TRUE(tracker.Reports("initialize").empty());
  TovanUtils::InternetConnectionController::SetHasConnection(true);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
  EXPECT_EQ(tracker.Reports("initialize").size(), 1u);
}

TEST_F(GmTrackerTest, TheHandshakeGetsThroughEveryInjectedFault) {
  const char* kinds[] = {"status", "garbage", "code", "drop"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    // A fresh tracker per kind keeps the report count below at 1; the client needs its own reset
    // because its state is static.
    TrackerProcess tracker;
    ASSERT_TRUE(tracker.ok()) << tracker.error();
    ResetClient();
    // Set before the client starts, so that the first two requests meet the fault and the third
    // gets through.
    ASSERT_TRUE(tracker.SetFault("initialize", kind, /*count=*/2));
    StartClient(tracker);
    ASSERT_TRUE(RunUntil([] { return TovGm::Status() == InitializationStatus::Failed; }));
    // Two failed attempts, ten seconds of (manual) real time apart, then the third succeeds.
    ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
    EXPECT_EQ(log().CountContaining("Initialization FAILED!"), 2u);
    // Faulted attempts leave no stored report, so the one found belongs to the third attempt.
    EXPECT_EQ(tracker.Reports("initialize").size(), 1u);
    // Left in place, these lines would make the next kind count 4 failures instead of 2.
    log().Clear();
  }
}

TEST_F(GmTrackerTest, ProgressSurvivesAClientRestartAndArrivesExactlyAsMerged) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
  ASSERT_TRUE(tracker.SetFault("updatePlayerProgress", "code"));  // every answer says -1 until cleared
  auto* progress = TovGm::PlayerProgress();
  // Two failed attempts of 4 s merge into one record with stepCount 2 and stepDuration 8. The won
  // attempt has another status and so gets its own record, with 1 and 5.
  for (int attempt = 0; attempt < 2; ++attempt) {
    progress->StartProgress(3);
    RunSeconds(4);
    progress->StopProgress(3, 0);
  }
  progress->StartProgress(3);
  RunSeconds(5);
  progress->StopProgress(3, 1);
  // Waits until the records are in the preference store and no send is running, so that the
  // restart below relies on the stored copy and cuts off no request.
  ASSERT_TRUE(RunUntil([] { return engine::PlayerPrefs::HasKey("gmPlayerProgress") &&
                                   !TovanCoroutine::CoroutineController::IsCoroutineRunning("gmSendProgress"); }));
  EXPECT_TRUE(tracker.Reports("updatePlayerProgress").empty());  // rejected ones are not stored

  // The app ends and starts again with the server healthy.
  ResetClient();
  ASSERT_TRUE(tracker.ClearFaults());
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
  ASSERT_TRUE(RunUntil([this] { return ProgressSettled(); }));
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("gmPlayerProgress"));

  const auto reports = tracker.Reports("updatePlayerProgress");
  ASSERT_EQ(reports.size(), 1u);
  nlohmann::json byKey;
  // Step name and status form the key, so L003 with status 0 becomes L0030.
  for (const auto& record : reports[0].at("progress"))
    byKey[record.at("stepName").get<std::string>() + std::to_string(record.at("status").get<int>())] = record;
  EXPECT_EQ(byKey.size(), 3u);  // GameStart, L003 failed twice, L003 won
  EXPECT_EQ(byKey["L0030"]["stepCount"], 2);
  EXPECT_EQ(byKey["L0030"]["stepDuration"], 8);
  EXPECT_EQ(byKey["L0031"]["stepCount"], 1);
  EXPECT_EQ(byKey["L0031"]["stepDuration"], 5);
  ExpectNoSecretIn(tracker);
}

TEST_F(GmTrackerTest, HandshakeOverHttpsWithTheTestCa) {
  TrackerProcess tracker({.tls = true});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  ASSERT_EQ(tracker.baseUrl().rfind("https://", 0), 0u);
  // Has to be in place before StartClient, whose handshake opens the first connection to this
  // server.
  engine::Http::SetCaBundle(tracker.caBundle());
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));

  // Without trusting the test CA the same server is refused and the client keeps retrying.
  ResetClient();
  engine::Http::SetCaBundle("");
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::Status() == InitializationStatus::Failed; }));
  EXPECT_FALSE(TovGm::IsInitialized());
  // Still the one from the first half: the refused connection ends before a request reaches the
  // tracker.
  EXPECT_EQ(tracker.Reports("initialize").size(), 1u);
}

}  // namespace
