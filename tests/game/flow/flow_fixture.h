#pragma once
// FlowFixture: the whole game made as the runner program makes it, from the repository's data
// folder, on the manual clock and offline. The boot scene holds the back-end boot component, the
// ads pair and the AppsFlyer bridge; the UI scene the controls, the three managers with their
// panels, the cover and the Game object with GameController and InGameController, with the
// publisher's views placed. Offline the client stops waiting for a connection and reports itself
// initialized from its (empty) stored settings: the game's own offline start.
//
// Every process-wide piece the game touches is put back as at process start on the way in and
// out, so the cases also pass one after another in one process.
//
//   MakeGame();                          // both scenes; the first level comes once the client is ready
//   ASSERT_TRUE(RunUntil([&] { return LevelReady(); }, 10));
//   ASSERT_TRUE(PlayLevel(true));        // tap, finish, decline the multiplier, GameEnded

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/ads_template_types.h"
#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"
#include "attribution/tov_facebook_controller.h"
#include "attribution/tov_gm_appsflyer_controller.h"
#include "attribution/tov_gm_appsflyer_template_types.h"
#include "foundation/coroutine_controller.h"
#include "foundation/tov_log.h"
#include "game/confetti_behaviour.h"
#include "game/crossfade_behaviour.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_flow_template_types.h"
#include "game/flow/in_game_controller.h"
#include "game/game_template_types.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "gm/gm_template_types.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_player_progress.h"
#include "navigation/nav.h"
#include "navigation/navigation_template_types.h"
#include "navigation/overlay_manager.h"
#include "navigation/panel_manager.h"
#include "navigation/popup_manager.h"
#include "platform/core/app_load.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/device/render_settings.h"
#include "platform/prefs/prefs_store.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/sdk/appsflyer/appsflyer_sdk.h"
#include "platform/sdk/facebook/facebook_sdk.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "platform/setup/platform_modules.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_input_module.h"
#include "screens/game_over_panel.h"
#include "screens/multiply_element.h"
#include "screens/screens_template_types.h"
#include "screens/templates/ad_ui_controller.h"
#include "screens/templates/common_ui_controller.h"
#include "screens/templates/place_screen_templates.h"
#include "screens/templates/screen_template_types.h"
#include "tests/gm/gm_fixture.h"
#include "tests/support/scripted_http.h"
#include "tests/support/world_fixture.h"
#include "track/char_controller.h"
#include "track/creative_controller.h"
#include "track/finish_line_behaviour.h"
#include "track/input_controller.h"
#include "track/level_behaviour.h"
#include "track/system_cursor.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"
#include "track/tutorial_behaviour.h"

namespace flow_test {

// The repository's data folder: this file is three folders below the repository's root.
inline std::string RepositoryData() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "data").string();
}

// The level list the game ships with (data/settings.json); empty, with a failure, when unreadable.
inline std::vector<std::string> ShippedLevelList() {
  std::ifstream file(RepositoryData() + "/settings.json");
  const nlohmann::json settings = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> levels;
  if (settings.is_object() && settings.contains("levelList") && settings["levelList"].is_array()) {
    for (const nlohmann::json& name : settings["levelList"])
      if (name.is_string()) levels.push_back(name.get<std::string>());
  }
  if (levels.empty()) ADD_FAILURE() << "no level list in " << RepositoryData() << "/settings.json";
  return levels;
}

// Everything process-wide that the game's scenes touch, as at process start.
inline void ResetProcessState() {
  GameController::ResetForTesting();
  InGameController::ResetForTesting();
  LevelBehaviour::ResetForTesting();
  ZanStats::PlayerStats::ResetForTesting();  // before the table it holds is refilled
  PlayerData::ResetForTesting();
  CrossfadeBehaviour::ResetForTesting();
  ConfettiBehaviour::ResetForTesting();
  GameOverPanel::ResetForTesting();
  InputController::ResetForTesting();
  TransformPanelBehaviour::ResetForTesting();
  TutorialBehaviour::ResetForTesting();
  SystemCursor::ResetForTesting();
#if RUNNER_CREATIVE_TOOLS
  CreativeController::ResetForTesting();
#endif
  TovanNavigation::Nav::ResetForTesting();
  // The back-end client, its boot component, the routines and the connection monitor.
  testing_support::ResetTrackingClient();
  TovanCoroutine::CoroutineController::ResetForTesting();
  mediation::MediationSdk::ResetForTesting();
  TovanAd::TovAd::ResetForTesting();
  TovanAd::TovAdController::ResetForTesting();
  TovanFacebook::TovFacebookController::ResetForTesting();
  facebook::FacebookSdk::ResetForTesting();
  TovanGMAppsFlyer::TovGMAppsFlyerController::ResetForTesting();
  appsflyer::AppsFlyerSdk::ResetForTesting();
  TovanTemplates::CommonUiController::ResetForTesting();
  TovanTemplates::AdUiController::ResetForTesting();
  engine::AppLoad::ResetForTesting();
  engine::RenderSettings::SetSkybox(nullptr);
  TovanLog::TovLog::IsDebugModeOn = false;
}

// One event the flow raised, with the real and the game time of the frame it came in.
struct FlowEvent {
  std::string name;  // "GameStarted", "RaceStarted", "Completed(true)", "GameEnded(false)", "Initialized(true)"
  double realTime = 0;
  double gameTime = 0;
};

class FlowFixture : public testing_support::WorldFixture {
 protected:
  static constexpr std::int32_t kGameId = 7;
  static constexpr const char* kSecret = "secret";
  // Nothing listens there; offline nothing is posted anyway.
  static constexpr const char* kTrackerUrl = "http://127.0.0.1:1/tracker";

  FlowFixture() : previousRoot_(engine::Resources::Root()), previousUrl_(TovanGM::TovGm::TovGmTrackerUrl) {
    ResetProcessState();
    engine::AddPlatformModules(world());
    engine::Random::InitState(7);
    // The component types the runner registers for its templates.
    RegisterWholeGameTemplateTypes(registry_);
    engine::Resources::SetRoot(RepositoryData());
    engine::Resources::SetRegistry(&registry_);
    engine::Resources::ClearCache();
    TovanGM::TovGm::TovGmTrackerUrl = kTrackerUrl;
    EXPECT_TRUE(mediation::MediationSdk::LoadSettings(RepositoryData() + "/ads.json"));
    engine::AppLoad::Run();
    TovanLog::TovLog::IsDebugModeOn = true;  // the SDK's own lines too, its errors among them
    Record();
  }
  ~FlowFixture() override {
    ResetProcessState();
    engine::Resources::ClearCache();
    engine::Resources::SetRegistry(nullptr);
    engine::Resources::SetRoot(previousRoot_);
    TovanGM::TovGm::TovGmTrackerUrl = previousUrl_;
  }

  // --- Making the game ---------------------------------------------------------------------------

  // The boot scene, with the game id and the secret key set before it wakes; the client starts
  // in the next frame.
  TovanGM::TovGmControllerBase* MakeBootScene() {
    const engine::Resources::LoadResult boot = engine::Resources::TryLoad("Scenes/Boot");
    if (boot.value == nullptr) {
      ADD_FAILURE() << boot.error;
      return nullptr;
    }
    engine::AwakeBatch batch(world());
    const std::vector<engine::GameObject*> roots = engine::InstantiateAll(*boot.value, nullptr, &world());
    auto* client = FindIn<TovanGM::TovGmControllerBase>(roots);
    if (client == nullptr) {
      ADD_FAILURE() << "the boot scene has no back-end boot component";
      return nullptr;
    }
    client->_gameId = kGameId;
    client->_secretKey = kSecret;
    return client;
  }

  // The UI scene with the level list set before it wakes and the publisher's views placed;
  // GameController wakes last, opens the loading panel and waits for the client.
  bool MakeUiScene(const std::vector<std::string>& levels) {
    const engine::Resources::LoadResult ui = engine::Resources::TryLoad("Scenes/UI");
    if (ui.value == nullptr) {
      ADD_FAILURE() << ui.error;
      return false;
    }
    engine::AwakeBatch batch(world());
    const std::vector<engine::GameObject*> roots = engine::InstantiateAll(*ui.value, nullptr, &world());
    auto* inGame = FindIn<InGameController>(roots);
    auto* popups = FindIn<TovanNavigation::PopupManager>(roots);
    auto* overlays = FindIn<TovanNavigation::OverlayManager>(roots);
    engine::Transform* popupRoot = FindNamed(roots, "Popups");
    engine::Transform* overlayRoot = FindNamed(roots, "Overlays");
    if (inGame == nullptr || popups == nullptr || overlays == nullptr || popupRoot == nullptr || overlayRoot == nullptr) {
      ADD_FAILURE() << "the UI scene lacks the InGameController, a manager or the popup and overlay roots";
      return false;
    }
    inGame->_levelList = levels;
    const bool placed = TovanTemplates::PlaceScreenTemplates(*popupRoot, *overlayRoot, *popups, *overlays);
    EXPECT_TRUE(placed) << "the publisher's views were not placed";
    return placed;
  }

  // Both scenes, boot first, with the shipped level list unless another is given.
  bool MakeGame(std::optional<std::vector<std::string>> levels = std::nullopt) {
    if (MakeBootScene() == nullptr) return false;
    return MakeUiScene(levels ? *levels : ShippedLevelList());
  }

  // --- Reading the game --------------------------------------------------------------------------

  static LevelBehaviour* CurrentLevel() {
    InGameController* controller = InGameController::Instance();
    return controller != nullptr ? controller->CurrentLevel() : nullptr;
  }
  static std::string CurrentLevelName() {
    LevelBehaviour* level = CurrentLevel();
    return level != nullptr ? level->gameObject().name() : std::string();
  }
  // The name an instance of the level's template carries: its root object's.
  static std::string LevelObjectName(const std::string& levelName) {
    const engine::Resources::LoadResult loaded = engine::Resources::TryLoad("Levels/Level_" + levelName);
    if (loaded.value == nullptr || loaded.value->objects().empty()) {
      ADD_FAILURE() << "no level template for " << levelName << ": " << loaded.error;
      return {};
    }
    return loaded.value->objects().front().name;
  }
  // The content type of the open (or opening) panel; "" when none.
  static std::string ActivePanel() {
    TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel();
    if (panels == nullptr || panels->ActiveView.Get() == nullptr) return {};
    return panels->ActiveView->ContentType;
  }
  // The cover is on screen.
  static bool CoverShown() {
    CrossfadeBehaviour* cover = CrossfadeBehaviour::Instance();
    return cover != nullptr && cover->gameObject().activeInHierarchy();
  }
  // How much the cover covers: its image's alpha (0 when hidden).
  static float CoverAlpha() {
    CrossfadeBehaviour* cover = CrossfadeBehaviour::Instance();
    if (!CoverShown()) return 0;
    auto* image = cover->GetComponent<engine::Image>();
    return image != nullptr ? image->color().a : 0;
  }
  // The level is built, the in-game panel is open and the cover is gone: the tap may come.
  static bool LevelReady() {
    return CurrentLevel() != nullptr && ActivePanel() == GameContentTypes::InGamePanel && !CoverShown();
  }
  // The open game-over panel, once it has its parameters; else null.
  static GameOverPanel* OpenGameOverPanel() {
    if (ActivePanel() != GameContentTypes::GameOverPanel) return nullptr;
    auto* panel = dynamic_cast<GameOverPanel*>(TovanNavigation::Nav::Panel()->ActivePanelView());
    return panel != nullptr && panel->GameOverParams() != nullptr && panel->gameObject().activeInHierarchy() ? panel
                                                                                                           : nullptr;
  }

  // Level instances in the world, hidden ones too.
  std::size_t LevelsInWorld() { return world().FindObjectsOfType<LevelBehaviour>(/*includeInactive=*/true).size(); }

  // Error lines other than the offline client's own notes that it has no server yet.
  std::vector<std::string> UnexpectedErrors() {
    static const std::vector<std::string> offline{
        "[TovGmController] [IsUpdateRequired]: Tovan GM is not initialized yet!",
        "[TovGm] [SendProgressRoutine]: TovGm is NOT Initialized yet!"};
    std::vector<std::string> unexpected;
    for (const engine::LogEntry& entry : log().Entries()) {
      if (entry.type != engine::LogType::Error && entry.type != engine::LogType::Exception) continue;
      if (std::find(offline.begin(), offline.end(), entry.message) == offline.end()) unexpected.push_back(entry.message);
    }
    return unexpected;
  }

  std::size_t Count(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const FlowEvent& e) { return e.name == name; }));
  }
  // The last event of the name; a failure and an empty one when there is none.
  FlowEvent Last(const std::string& name) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->name == name) return *it;
    ADD_FAILURE() << "no " << name << " was raised";
    return {};
  }

  // Finished progress steps of the name and status: their summed count wherever they wait for
  // the server (in a batch, finished, or waiting for a batch to end).
  static int FinishedStepCount(const std::string& stepName, int status) {
    TovanGM::TovGmPlayerProgress* progress = TovanGM::TovGm::PlayerProgress();
    if (progress == nullptr) return 0;
    std::vector<TovanGM::PlayerProgress> records;
    if (progress->OutstandingBatch()) records = progress->OutstandingBatch()->records;
    for (const auto& entry : progress->FinalizedProgress()) records.push_back(entry.second);
    records.insert(records.end(), progress->WaitingToBeSent().begin(), progress->WaitingToBeSent().end());
    int count = 0;
    for (const auto& record : records)
      if (record.stepName == stepName && record.status == status) count += record.stepCount;
    return count;
  }
  static bool StepRunning(const std::string& stepName) {
    TovanGM::TovGmPlayerProgress* progress = TovanGM::TovGm::PlayerProgress();
    return progress != nullptr && progress->NonFinalizedProgress().ContainsKey(stepName);
  }

  // How often the Facebook SDK took the event.
  static std::size_t FacebookSent(const std::string& eventName) {
    const std::vector<std::string> sent = facebook::FacebookSdk::SentEventNames();
    return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), eventName));
  }

  // What the preference file holds under the key, read through a connection of its own.
  std::optional<int> StoredInt(const std::string& key) {
    const std::unique_ptr<engine::PrefsStore> store = engine::PrefsStore::Open(dataDir() + "/prefs.db");
    if (!store->HasKey(key)) return std::nullopt;
    return store->GetInt(key);
  }

  // --- Driving the game --------------------------------------------------------------------------

  // Runs frames until the condition holds; false when `seconds` of real time pass first.
  bool RunUntil(const std::function<bool()>& condition, double seconds, double dt = kFrame) {
    const double end = world().time().RealtimeSinceStartup() + seconds;
    while (!condition()) {
      if (world().time().RealtimeSinceStartup() >= end) return false;
      RunFrames(1, dt);
    }
    return true;
  }

  // Presses and releases the middle of the full-screen touch catcher through the UI's pointer
  // queue, in one frame.
  bool TapTheScreen() {
    InputController* catcher = world().FindObjectOfType<InputController>();
    auto* rt = catcher != nullptr ? dynamic_cast<engine::RectTransform*>(&catcher->transform()) : nullptr;
    if (rt == nullptr) {
      ADD_FAILURE() << "the controls have no touch catcher";
      return false;
    }
    const engine::Vector2 middle = Middle(*rt);
    world().Module<engine::UiInputModule>().QueuePointerDown(middle, 0);
    world().Module<engine::UiInputModule>().QueuePointerUp(middle, 0);
    RunFrames(1);
    return true;
  }

  // Taps the middle of the button through the pointer routing; true when its listeners ran.
  bool Click(engine::Button& button) {
    auto* rt = dynamic_cast<engine::RectTransform*>(&button.transform());
    if (rt == nullptr) return false;
    bool clicked = false;
    const engine::Subscription probe = button.AddListener([&clicked] { clicked = true; });
    const engine::Vector2 middle = Middle(*rt);
    world().Module<engine::UiInputModule>().QueuePointerDown(middle, 0);
    world().Module<engine::UiInputModule>().QueuePointerUp(middle, 0);
    RunFrames(1);
    button.RemoveListener(probe);
    return clicked;
  }

  // Ends the level as a finish line does: the runners stop, then Complete.
  void EndLevel(bool success, float delay = FinishLineBehaviour::kCompleteDelay) {
    for (CharController* runner : world().FindObjectsOfType<CharController>()) runner->SetEnabled(false);
    CurrentLevel()->Complete(success, delay);
  }

  // Finishes with the game-over panel as a player does: on a won level declines the multiplier
  // (its button shows after a second), on a lost one retries. False when no button worked.
  bool Claim() {
    GameOverPanel* panel = OpenGameOverPanel();
    if (panel == nullptr) return false;
    engine::Button* button = panel->_regularRetryButton.Get();
    if (panel->GameOverParams()->IsSuccess) {
      engine::GameObject* popup = panel->_multiplyPopup.Get();
      MultiplyElement* multiplier = popup != nullptr ? popup->GetComponent<MultiplyElement>() : nullptr;
      if (multiplier == nullptr) return false;
      const auto shown = [multiplier] {
        engine::Button* noThanks = multiplier->_noThanksButton.Get();
        return noThanks != nullptr && noThanks->IsInteractable();
      };
      if (!RunUntil(shown, 3)) return false;
      button = multiplier->_noThanksButton.Get();
    }
    return button != nullptr && Click(*button);
  }

  // One attempt from the level being built to GameEnded: the tap, the level's end, the claim.
  ::testing::AssertionResult PlayLevel(bool success) {
    if (!RunUntil([] { return LevelReady(); }, 10)) return ::testing::AssertionFailure() << "no level became ready";
    const std::size_t raced = Count("RaceStarted");
    const std::size_t ended = Count(GameEndedName(success));
    if (!TapTheScreen() || !RunUntil([&] { return Count("RaceStarted") > raced; }, 1))
      return ::testing::AssertionFailure() << "the tap started no race";
    EndLevel(success);
    if (!RunUntil([] { return OpenGameOverPanel() != nullptr; }, 5))
      return ::testing::AssertionFailure() << "no game-over panel";
    lastScore = OpenGameOverPanel()->GameOverParams()->Score;
    if (!Claim()) return ::testing::AssertionFailure() << "the game-over panel took no claim";
    if (!RunUntil([&] { return Count(GameEndedName(success)) > ended; }, 10))
      return ::testing::AssertionFailure() << "no " << GameEndedName(success);
    RunFrames(1);  // the finished level goes at the end of the frame
    return ::testing::AssertionSuccess();
  }

  static std::string GameEndedName(bool success) { return success ? "GameEnded(true)" : "GameEnded(false)"; }

  std::vector<FlowEvent> events;
  // The score the last game-over panel of PlayLevel opened with.
  int lastScore = -1;

 private:
  void Record() {
    const auto add = [this](std::string name) {
      events.push_back({std::move(name), world().time().UnscaledTime(), world().time().Now()});
    };
    const auto flag = [](bool value) { return std::string(value ? "(true)" : "(false)"); };
    subscriptions_.push_back(GameController::Initialized.Connect([=](bool v) { add("Initialized" + flag(v)); }));
    subscriptions_.push_back(InGameController::GameStarted.Connect([=] { add("GameStarted"); }));
    subscriptions_.push_back(InGameController::GameEnded.Connect([=](bool v) { add("GameEnded" + flag(v)); }));
    subscriptions_.push_back(LevelBehaviour::RaceStarted.Connect([=] { add("RaceStarted"); }));
    subscriptions_.push_back(LevelBehaviour::Completed.Connect([=](bool v) { add("Completed" + flag(v)); }));
  }

  static engine::Vector2 Middle(const engine::RectTransform& rt) {
    const auto corners = rt.GetWorldCorners();
    return {(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
  }
  template <class T>
  static T* FindIn(const std::vector<engine::GameObject*>& roots) {
    for (engine::GameObject* root : roots)
      if (T* found = root->GetComponentInChildren<T>(true)) return found;
    return nullptr;
  }
  static engine::Transform* FindNamed(const std::vector<engine::GameObject*>& roots, const std::string& name) {
    for (engine::GameObject* root : roots) {
      if (root->name() == name) return &root->transform();
      if (engine::Transform* found = root->transform().Find(name)) return found;
    }
    return nullptr;
  }

  engine::TemplateRegistry registry_;
  std::string previousRoot_;
  std::string previousUrl_;
  testing_support::ScopedScriptedHttp http_;  // nothing reaches a network
  std::vector<engine::ScopedSubscription> subscriptions_;
};

}  // namespace flow_test
