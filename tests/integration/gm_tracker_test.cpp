// The tracking client (handshake and progress reports) over the real libcurl client against the
// real tracker program. The world runs on the manual clock, so the client's 10-second retries take
// no real time; between frames the loop waits on the network as the game's loop does.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "foundation/tov_log.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_idfa_controller.h"
#include "gm/tov_gm_player_progress.h"
#include "gm/tov_remote_settings_provider.h"
#include "platform/device/application.h"
#include "platform/net/curl_transport.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"
#include "tests/integration/tracker_process.h"
#include "tests/support/world_fixture.h"

namespace {

using integration::TrackerProcess;
using TovanGM::InitializationStatus;
using TovanGM::TovGm;

class GmTrackerTest : public testing_support::WorldFixture {
 protected:
  GmTrackerTest() : http_(std::make_unique<engine::CurlTransport>()) {
    TovanLog::TovLog::IsDebugModeOn = true;  // every line the client can write is scanned for the key
    ResetClient();
  }
  ~GmTrackerTest() override {
    TovanLog::TovLog::IsDebugModeOn = false;
    engine::Http::SetCaBundle("");
  }

  // The client state as at process start; the preference store stays (an app restart).
  void ResetClient() {
    testing_support::ResetTrackingClient();
    config_.reset();
  }

  void StartClient(const TrackerProcess& tracker, bool online = true) {
    TovGm::TovGmTrackerUrl = tracker.baseUrl();
    TovanUtils::InternetConnectionController::SetHasConnection(online);
    (void)TovGm::RemoteSettings();  // first to hear the handshake, as the boot component makes it
    TovGm gm(TovanGM::TovGmGameSettings("com.tovan.runner", false, false, false));
    config_ = TovanGM::TovGmConfig::Create(static_cast<std::int32_t>(tracker.gameId()), tracker.secretKey());
    TovGm::Initialize(config_);
  }

  // Frames on the manual clock with real waits on the network between them, until the condition
  // holds or 15 s of real time pass.
  bool RunUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      RunFrames(1);
      engine::Http::WaitForSockets(10);
    }
    return true;
  }
  bool ProgressSettled() {
    const auto* progress = TovGm::PlayerProgress();
    return progress->FinalizedProgress().Count() == 0 &&
           !TovanCoroutine::CoroutineController::IsCoroutineRunning("gmSendProgress");
  }
  void ExpectNoSecretIn(const TrackerProcess& tracker) {
    for (const auto& entry : log().Entries())
      EXPECT_EQ(entry.message.find(tracker.secretKey()), std::string::npos) << entry.message;
    EXPECT_EQ(tracker.stderrText().find(tracker.secretKey()), std::string::npos);
  }

  engine::ScopedHttpTransport http_;
  std::shared_ptr<TovanGM::TovGmConfig> config_;
};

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
  EXPECT_GT(TovGm::ServerTime().Year(), 2020);
  ASSERT_TRUE(RunUntil([] { return TovGm::RemoteSettings().IsInitialized(); }));
  EXPECT_EQ(TovGm::RemoteSettings().GetInt("interstitialCooldown", 30), 45);

  const auto reports = tracker.StoredReports("initialize");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].playerId, TovGm::PlayerId());
  const auto fields = nlohmann::json::parse(reports[0].fieldsJson);
  EXPECT_EQ(fields.at("deviceId"), config_->DeviceId());
  EXPECT_FALSE(fields.contains("secretKey"));
  ExpectNoSecretIn(tracker);
}

TEST_F(GmTrackerTest, OfflineStartHandshakesOnceTheConnectionComes) {
  TrackerProcess tracker;
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  StartClient(tracker, /*online=*/false);
  EXPECT_EQ(TovGm::Status(), InitializationStatus::WaitingToConnectInternet);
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
    TrackerProcess tracker;
    ASSERT_TRUE(tracker.ok()) << tracker.error();
    ResetClient();
    ASSERT_TRUE(tracker.SetFault("initialize", kind, /*count=*/2));
    StartClient(tracker);
    ASSERT_TRUE(RunUntil([] { return TovGm::Status() == InitializationStatus::Failed; }));
    // Two failed attempts, ten seconds of (manual) real time apart, then the third succeeds.
    ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));
    EXPECT_EQ(log().CountContaining("Initialization FAILED!"), 2u);
    EXPECT_EQ(tracker.Reports("initialize").size(), 1u);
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
  for (int attempt = 0; attempt < 2; ++attempt) {
    progress->StartProgress(3);
    RunSeconds(4);
    progress->StopProgress(3, 0);
  }
  progress->StartProgress(3);
  RunSeconds(5);
  progress->StopProgress(3, 1);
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
  engine::Http::SetCaBundle(tracker.caBundle());
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized(); }));

  // Without trusting the test CA the same server is refused and the client keeps retrying.
  ResetClient();
  engine::Http::SetCaBundle("");
  StartClient(tracker);
  ASSERT_TRUE(RunUntil([] { return TovGm::Status() == InitializationStatus::Failed; }));
  EXPECT_FALSE(TovGm::IsInitialized());
  EXPECT_EQ(tracker.Reports("initialize").size(), 1u);
}

}  // namespace
