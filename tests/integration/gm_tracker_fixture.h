#pragma once
// GmTrackerFixture: the tracking client over the real libcurl client against the real tracker
// program. The world runs on the manual clock, so the client's 10-second retries take no real time;
// between frames the loop waits on the network as the game's loop does.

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

namespace integration {

using TovanGM::TovGm;

class GmTrackerFixture : public testing_support::WorldFixture {
 protected:
  GmTrackerFixture() : http_(std::make_unique<engine::CurlTransport>()) {
    TovanLog::TovLog::IsDebugModeOn = true;  // every line the client can write is scanned for the key
    ResetClient();
  }
  ~GmTrackerFixture() override {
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
  // holds or `limit` of real time passes.
  bool RunUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      RunFrames(1);
      engine::Http::WaitForSockets(10);
    }
    return true;
  }
  bool ProgressSettled() {
    return !TovGm::PlayerProgress()->HasPendingProgress() &&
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

}  // namespace integration
