/*
 * Checks the component that starts the tracking client and passes application events on to the
 * game. Boot wakes the component, the frames after it run Start and send the handshake, and the
 * test then plays the server's answer. The client is initialized by that answer, the controller
 * itself one fixed step later, or without any answer when offline. Both are reached through static
 * members, so a test that boots several times in turn resets that state between rounds.
 */
#include "gm/tov_gm_controller_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/tov_gm_live_tune.h"
#include "platform/core/game_object.h"
#include "platform/prefs/player_prefs.h"
#include "tests/gm/gm_fixture.h"

namespace {

using engine::PlayerPrefs;
using TovanGM::TovGm;
using TovanGM::TovGmControllerBase;

class TovGmControllerTest : public testing_support::GmFixture {
 protected:
  // Creates the component with its settings in place. The batch holds back Awake until it goes out
  // of scope at the return, because the ids and settings are assigned only after AddComponent and
  // Awake needs them. When Boot returns, the client exists already.
  TovanGames::TovGmController& Boot(TovanGM::GameSettings settings = {}) {
    engine::AwakeBatch batch(world());
    auto& object = world().CreateGameObject("TovGm");
    auto& boot = object.AddComponent<TovanGames::TovGmController>();
    boot._gameId = kGameId;
    boot._secretKey = kSecret;
    boot._gameSettings = settings;
    return boot;
  }
};

TEST_F(TovGmControllerTest, BootsTheClientAndBecomesInitializedAfterTheRemoteSettings) {
  GoOnline();
  int initialized = 0;
  TovGmControllerBase::Initialized.Subscribe([&] { ++initialized; });
  // The first setting is an App Store id, which this platform does not use, as the check below
  // shows.
  auto& boot = Boot({"ios-id", true, false, true});
  EXPECT_TRUE(boot.gameObject().IsPersistent());
  EXPECT_NE(TovGm::PlayerProgress(), nullptr);
  EXPECT_EQ(TovGm::GameSettings().AppStoreId(), "com.tovan.runner");  // the package id on this platform
  EXPECT_TRUE(TovGm::GameSettings().LegacyMarketingEnabled());
  EXPECT_TRUE(TovGm::GameSettings().PersistentProgressEnabled);
  RunFrames(2);  // Start, then the handshake routine's first step
  ASSERT_EQ(http->To("/initialize").size(), 1u);
  AnswerInitialize();
  EXPECT_TRUE(TovGm::IsInitialized());
  EXPECT_FALSE(TovGmControllerBase::IsInitialized());  // one fixed step after the settings
  int actions = 0;
  // Asked for before the controller is ready, so the action is held and runs once when it becomes
  // ready. The one added after that point runs at once, inside the call.
  TovGmControllerBase::DoAfterInitialized([&] { ++actions; });
  RunSeconds(0.05);
  EXPECT_TRUE(TovGmControllerBase::IsInitialized());
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(actions, 1);
  TovGmControllerBase::DoAfterInitialized([&] { ++actions; });
  EXPECT_EQ(actions, 2);
  // Tracking authorization is never needed here; the server asks for 0.5 and we are 0.1.
  EXPECT_EQ(log().CountContaining("Request Authorization is ONLY avaliable in iOS"), 1u);
  EXPECT_EQ(log().CountContaining("Min Client Version requirement does NOT satisfied!"), 1u);
}

TEST_F(TovGmControllerTest, TheGameStartsOfflineToo) {
  Boot();
  // GoOnline was not called, so there is no answer to wait for. The controller becomes ready all
  // the same, so that the game can start, while the client stays uninitialized.
  RunSeconds(0.1);
  EXPECT_TRUE(TovGmControllerBase::IsInitialized());
  EXPECT_FALSE(TovGm::IsInitialized());
  EXPECT_EQ(log().CountContaining("Tovan GM is not initialized yet!"), 1u);  // the update check
}

TEST_F(TovGmControllerTest, UpdateCheckComparesTheServerMinimumWithOurVersion) {
  struct Case {
    const char* appVersion;
    float minClientVersion;
    bool required;
  };
  // An update is required only when the server's minimum is above our version. An equal version is
  // enough, and a minimum of 0 asks for nothing.
  const Case cases[] = {{"1.5", 1.5f, false}, {"1.5", 1.6f, true}, {"1.5", 0.0f, false}, {"2", 1.9f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.appVersion) + " vs " + std::to_string(c.minClientVersion));
    // The client, the config and the scripted server all go back to their starting state, so each
    // round sends a handshake of its own and no earlier answer decides the result.
    testing_support::ResetTrackingClient();
    config.reset();
    *http = testing_support::ScriptedTransport();
    engine::Application::SetVersion(c.appVersion);
    int raised = 0;
    TovGmControllerBase::UpdateRequired.Subscribe([&] { ++raised; });
    GoOnline();
    auto& boot = Boot();
    RunFrames(2);
    auto answer = Answer();
    // The settings travel as a JSON text inside the JSON answer, hence the dump to a string.
    answer["gameSettings"] = nlohmann::json{{"minClientVersion", c.minClientVersion}}.dump();
    AnswerInitialize(answer);
    RunSeconds(0.05);
    EXPECT_EQ(boot.IsUpdateRequired(), c.required);
    EXPECT_EQ(raised, c.required ? 1 : 0);
    // The controller has to be gone before the next round, since a second one beside it would
    // remove itself. The frame lets the removal take effect.
    engine::Destroy(&boot.gameObject());
    RunFrames(1);
  }
  engine::Application::SetVersion("0.1.0");
}

TEST_F(TovGmControllerTest, PauseAndFocusAreQuietDuringTheFirstFixedStep) {
  // All the events go into one list, so the final comparison checks their order and that none came
  // twice.
  std::vector<std::string> events;
  TovGmControllerBase::PauseStateChanged.Subscribe([&](bool p) { events.push_back(p ? "paused" : "resumed"); });
  TovGmControllerBase::FocusStateChanged.Subscribe([&](bool f) { events.push_back(f ? "focused" : "unfocused"); });
  TovGmControllerBase::ApplicationQuit.Subscribe([&] { events.push_back("quit"); });
  auto& boot = Boot();
  EXPECT_TRUE(boot.IsFirstFrame());
  // Sent before any frame has run. Neither event reaches the game, and the pause does not store a
  // last active time either.
  world().SendApplicationPause(true);
  world().SendApplicationFocus(false);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(PlayerPrefs::HasKey("gmLastActiveAt"));
  EXPECT_EQ(log().CountContaining("On first frame. Will not fire Pause event."), 1u);
  EXPECT_EQ(log().CountContaining("On first frame. Will not fire Focus event."), 1u);

  RunFrames(2);  // 0.033 s: past the first fixed step
  EXPECT_FALSE(boot.IsFirstFrame());
  EXPECT_EQ(log().CountContaining("First frame finished!"), 1u);
  world().SendApplicationPause(true);
  EXPECT_TRUE(PlayerPrefs::HasKey("gmLastActiveAt"));
  world().SendApplicationPause(false);
  world().SendApplicationFocus(true);
  // The pause above stored this time already. Deleting it proves that quitting stores it again by
  // itself.
  PlayerPrefs::DeleteKey("gmLastActiveAt");
  world().SendApplicationQuit();
  EXPECT_TRUE(PlayerPrefs::HasKey("gmLastActiveAt"));
  // There is no "unfocused" here: that event came during the first fixed step and is dropped, not
  // delivered later.
  EXPECT_EQ(events, (std::vector<std::string>{"paused", "resumed", "focused", "quit"}));
}

TEST_F(TovGmControllerTest, QualityLevelsScaleTheResolution) {
  engine::Screen::SetResolution(1080, 1920, true);
  std::vector<std::pair<int, int>> changes;
  TovGmControllerBase::ResolutionChanged.Subscribe([&](int w, int h) { changes.emplace_back(w, h); });
  Boot();
  TovanGM::TovGmLiveTune& tune = *TovGm::LiveTune();
  // Must come after SetResolution, since it records the size that all levels are scaled from.
  // Level 5 after level 1 gives 780 x 1387, not a share of the 540 x 960 then on the screen.
  tune.RecordInitialSize();
  struct Case {
    int quality;
    int width;
    int height;
  };
  // (q + 8) / 18 of the initial size, rounded half to even.
  const Case cases[] = {{10, 1080, 1920}, {1, 540, 960}, {5, 780, 1387}, {9, 1020, 1813}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    changes.clear();
    tune.QualitySettingsApplied.Invoke(c.quality);
    EXPECT_EQ(engine::Screen::width(), c.width);
    EXPECT_EQ(engine::Screen::height(), c.height);
    EXPECT_TRUE(engine::Screen::fullScreen());
    // Level 10 has the factor 18 / 18. As it comes first, the screen already has that size, and no
    // change is announced.
    if (c.quality == 10) {
      EXPECT_TRUE(changes.empty());
    } else {
      EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{c.width, c.height}}));
    }
  }
  EXPECT_EQ(log().CountContaining("QualitySetting: 1Multiplier: 0.5"), 1u);
  EXPECT_EQ(log().CountContaining("Resolution is set. W: 540, H: 960"), 1u);
}

TEST_F(TovGmControllerTest, ASecondBootComponentRemovesItself) {
  auto& first = Boot();
  auto& second = Boot();
  // The second component is removed during this frame, not inside Boot, so the search below has to
  // come after it. The first one stays the instance.
  RunFrames(1);
  EXPECT_EQ(TovGmControllerBase::Instance(), &first);
  EXPECT_EQ(world().FindObjectsOfType<TovGmControllerBase>().size(), 1u);
  (void)second;
}

TEST(TovGmIDFAController, NeverNeededOnThisPlatform) {
  // The controller's state is static and this test has no fixture, so it clears what earlier tests
  // may have left.
  TovanGM::TovGmIDFAController::ResetForTesting();
  int calls = 0;
  TovanGM::TovGmIDFAController::ExecuteCallback();  // nothing stored: nothing happens
  // With no authorization to ask for, the callback runs inside this call. It is not kept
  // afterwards, so the next ExecuteCallback does not run it again.
  TovanGM::TovGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  TovanGM::TovGmIDFAController::ExecuteCallback();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(TovanGM::TovGmIDFAController::AuthorizationStatus(), TovanGM::IDFAAuthorizationStatus::NotNecessary);
  EXPECT_FALSE(TovanGM::TovGmIDFAController::IsAuthorizationNeeded());
}

class TovGmIDFAControllerTest : public testing_support::GmFixture {};

TEST_F(TovGmIDFAControllerTest, RequestIsRecordedOnce) {
  int custom = 0;
  TovanGM::TovGmIDFAController::IDFACustomUiAuthorizationInitiated.Subscribe([&](bool, bool) { ++custom; });
  TovanGM::TovGmIDFAController::Initialize();
  TovanGM::TovGmIDFAController::RequestAuthorization(false, false);
  EXPECT_TRUE(TovanGM::TovGmIDFAController::IDFAAuthorizationRequested());
  // Cleared so that an empty log speaks for the second request alone.
  log().Clear();
  TovanGM::TovGmIDFAController::RequestAuthorization(false, false);
  EXPECT_TRUE(log().Entries().empty());  // the second request changes nothing
  TovanGM::TovGmIDFAController::TriggerRequestAuthorization(true, true);
  EXPECT_EQ(custom, 0);  // the custom screen is off by default
}

}  // namespace
