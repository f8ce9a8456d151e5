#pragma once
// GmFixture: a world on the manual clock with the back-end client's HTTP going to a scripted
// transport, the SDK's log lines switched on and captured, and helpers to set the client up as
// the boot component does and to answer the handshake.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "foundation/tov_log.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_config.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_game_settings.h"
#include "gm/tov_gm_idfa_controller.h"
#include "platform/device/application.h"
#include "platform/device/screen.h"
#include "tests/support/scripted_http.h"
#include "tests/support/world_fixture.h"

namespace testing_support {

// The tracking client's static events without subscribers.
inline void ClearTrackingClientEvents() {
  TovanGM::TovGm::Initialized.Clear();
  TovanGM::TovGm::StatusChanged.Clear();
  TovanGM::TovGmConfig::AdvertisingIdReceived.Clear();
  TovanGM::TovGmControllerBase::Initialized.Clear();
  TovanGM::TovGmControllerBase::PauseStateChanged.Clear();
  TovanGM::TovGmControllerBase::FocusStateChanged.Clear();
  TovanGM::TovGmControllerBase::ApplicationQuit.Clear();
  TovanGM::TovGmControllerBase::UpdateRequired.Clear();
  TovanGM::TovGmControllerBase::ResolutionChanged.Clear();
}

// The tracking client's process-wide state as at process start; the preference store is left
// alone, so this is also an app restart. ctest runs each case in a process of its own; this keeps
// a whole-binary run clean too.
inline void ResetTrackingClient() {
  TovanGM::TovGm::ResetForTesting();
  TovanGM::TovGmControllerBase::ResetForTesting();
  TovanGM::TovGmIDFAController::ResetForTesting();
  TovanCoroutine::CoroutineController::Coroutines().clear();
  // Also drops the actions still waiting for a connection: a handshake started offline by one
  // case would otherwise go out in the next case that goes online.
  TovanUtils::InternetConnectionController::ResetForTesting();
  ClearTrackingClientEvents();
}

class GmFixture : public WorldFixture {
 protected:
  static constexpr const char* kTrackerUrl = "https://tracker.test/tracker";
  static constexpr const char* kSecret = "s3cr3t-Key+&=/";
  static constexpr std::int32_t kGameId = 7;
  static constexpr std::int64_t kServerTimeMs = 1'765'965'600'000;  // 2025-12-17 10:00:00 UTC

  GmFixture() {
    ResetTrackingClient();
    TovanUtils::InternetConnectionController::SetHasConnection(false);
    TovanLog::TovLog::IsDebugModeOn = true;
    TovanGM::TovGm::TovGmTrackerUrl = kTrackerUrl;
  }
  ~GmFixture() override {
    TovanLog::TovLog::IsDebugModeOn = false;
    ClearTrackingClientEvents();
  }

  void GoOnline() {
    backend().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    TovanUtils::InternetConnectionController::SetHasConnection(true);
  }

  // What the boot component does when created and started, without a scene.
  std::shared_ptr<TovanGM::TovGmConfig> SetUpClient(bool persistentProgress = false) {
    TovanGM::TovGm gm(TovanGM::TovGmGameSettings("com.tovan.runner", false, false, persistentProgress));
    config = TovanGM::TovGmConfig::Create(kGameId, kSecret);
    return config;
  }

  // A successful initialize answer; members can be replaced or erased by the test.
  static nlohmann::json Answer(std::int64_t playerId = 42) {
    return nlohmann::json{{"ServerReturnCode", 0},
                          {"playerId", playerId},
                          {"abTestId", 3},
                          {"abTestGroup", 2},
                          {"gameSettings", R"({"trackProgress":true,"liveTuneEnabled":true,"minClientVersion":0.5})"},
                          {"serverTime", kServerTimeMs},
                          {"settings", R"({"interstitialCooldown":45,"rewardedStartTimeout":"7.5"})"}};
  }

  // Answers the pending initialize post and runs the frame in which the routine reads it.
  void AnswerInitialize(const nlohmann::json& answer = Answer(), long status = 200) {
    AnswerLast("/initialize", status, answer.dump());
  }
  void AnswerLast(const std::string& endpoint, long status, const std::string& body) {
    const auto posts = http->To(endpoint);
    ASSERT_FALSE(posts.empty()) << "no post to " << endpoint;
    const auto index = static_cast<std::size_t>(posts.back() - &http->requests().front());
    http->Respond(index, status, body);
    RunFrames(1);
  }

  // Starts the handshake online and runs the frames that deliver an answer queued for it.
  void InitializeOnlineAttempt() {
    GoOnline();
    if (config == nullptr) SetUpClient();
    TovanGM::TovGm::Initialize(config);
    RunFrames(2);
  }

  // Online handshake that succeeds, with the frames that follow it.
  void InitializeOnline(const nlohmann::json& answer = Answer()) {
    GoOnline();
    if (config == nullptr) SetUpClient();
    TovanGM::TovGm::Initialize(config);
    RunFrames(1);
    AnswerInitialize(answer);
  }

  ScopedScriptedHttp http;
  std::shared_ptr<TovanGM::TovGmConfig> config;
};

}  // namespace testing_support
