/*
 * Takes a level through its life: picking its template from a level number, building it from JSON,
 * setting it up, starting the race and completing it. The first fixture assembles a level's
 * surroundings in code and follows the order in which Initialize, the tap and Complete raise their
 * events. The second writes templates into a folder of its own and loads them through
 * InstantiateLevel, which hands back either a level or an error text. The resource root, the
 * registry, the panel and the skybox are process-wide, so the fixtures reset them when they end.
 */
#include "track/level_behaviour.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/confetti_behaviour.h"
#include "platform/camera/virtual_camera.h"
#include "platform/device/render_settings.h"
#include "platform/prefs/player_prefs.h"
#include "platform/resources/resources.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "tests/track/runner_fixture.h"
#include "track/camera_controller.h"
#include "track/check_point_behaviour.h"
#include "track/enemy_controller.h"
#include "track/finish_line_behaviour.h"
#include "track/level_loading.h"
#include "track/multiplier_area.h"
#include "track/obstacle_cam_end_behaviour.h"
#include "track/obstacle_cam_start_behaviour.h"
#include "track/player_controller.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"
#include "track/tube_transparency_behaviour.h"
#include "track/tutorial_base.h"
#include "track/tutorial_controller.h"
#include "track/ui_skinny_fat_bar.h"

namespace runner_test {
namespace {

TEST(LevelTemplatePath, LevelNumbersCycleThroughTheList) {
  const std::vector<std::string> levels{"A", "B", "C"};
  // The paths follow (level - 1) modulo the length of the list, counting levels from 1: level 5 of
  // three gives 4 mod 3 = 1, the second name, B, and level 7 gives 6 mod 3 = 0, A again.
  const struct {
    int level;
    const char* path;
  } cases[] = {{1, "Levels/Level_A"}, {2, "Levels/Level_B"}, {3, "Levels/Level_C"},
               {4, "Levels/Level_A"}, {5, "Levels/Level_B"}, {7, "Levels/Level_A"}};
  for (const auto& c : cases) EXPECT_EQ(LevelTemplatePath(levels, c.level), c.path) << c.level;
  EXPECT_EQ(LevelTemplatePath({"Only"}, 9), "Levels/Level_Only");
  // With no names there is nothing to cycle through, and the path is empty.
  EXPECT_EQ(LevelTemplatePath({}, 1), "");
}

// Plain tutorial: the gesture is OnFinish.
class TestTutorial : public TutorialBase {};

// A level's surroundings: the cameras, the body-state panel, the bar and the tutorials.
class RunnerLevelTest : public RunnerFixture {
 protected:
  RunnerLevelTest() {
    TransformPanelBehaviour::ResetForTesting();
    ending = &world().CreateGameObject("EndingCam").AddComponent<engine::VirtualCamera>();
    ending->SetPriority(0);
    world().CreateGameObject("Cameras").AddComponent<CameraController>()._endingCam = ending;
    engine::GameObject& panel = world().CreateGameObject("Panel");
    buttons = &world().CreateGameObject("Buttons");
    buttons->transform().SetParent(&panel.transform());
    // Hidden to begin with, so that seeing them active later proves the race start showed them.
    buttons->SetActive(false);
    panel.AddComponent<TransformPanelBehaviour>();
    engine::GameObject& barObject = world().CreateGameObject<engine::RectTransform>("Bar");
    fill = &barObject.AddComponent<engine::Image>();
    barObject.AddComponent<UISkinnyFatBar>()._imgFill = fill;
    engine::GameObject& tutorials = world().CreateGameObject("Tutorials");
    tap = &world().CreateGameObject("Tap").AddComponent<TestTutorial>();
    tap->transform().SetParent(&tutorials.transform());
    // Filed under Tap, this is the tutorial Initialize must make active; its OnFinish then stands
    // for the player's tap.
    tutorials.AddComponent<TutorialController>()._tutorialDictionary.Add(TutorialType::Tap, tap);
    level = &world().CreateGameObject("Level").AddComponent<LevelBehaviour>();
    level->_skybox = std::make_shared<engine::Material>("Sky");
    Step();  // the bar starts
    // Set after the bar's start so that the start cannot overwrite it, and to a value other than
    // the 0.1 that Initialize must bring.
    fill->SetFillAmount(0.7f);
  }
  ~RunnerLevelTest() override {
    TransformPanelBehaviour::ResetForTesting();
    // The skybox setting is static and would carry this level's sky into the next test.
    engine::RenderSettings::SetSkybox(nullptr);
  }

  engine::VirtualCamera* ending = nullptr;
  engine::GameObject* buttons = nullptr;
  engine::Image* fill = nullptr;
  TestTutorial* tap = nullptr;
  LevelBehaviour* level = nullptr;
};

TEST_F(RunnerLevelTest, InitializeSetsTheLevelUpAndTheRaceStartsAtTheTap) {
  // Each handler writes down what it sees at that moment, so the list checks both the order of the
  // events and the state of the level when they are raised.
  std::vector<std::string> events;
  LevelBehaviour::Started.Subscribe([&] {
    // The expected entry is the plain one: at Started the new sky is not in place yet, though it
    // is by the time Initialize returns.
    events.push_back(engine::RenderSettings::skybox() == level->_skybox ? "Started (sky set)" : "Started");
  });
  LevelBehaviour::RaceStarted.Subscribe([&] {
    // Likewise the buttons must still be hidden when this handler runs; they appear within the two
    // frames that follow the tap.
    events.push_back(buttons->activeSelf() ? "RaceStarted (buttons shown)" : "RaceStarted");
  });
  level->Initialize([&] { events.push_back("initialized"); });
  // No frame has run yet: Started and the callback both come before Initialize returns.
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "initialized"}));
  EXPECT_EQ(engine::RenderSettings::skybox(), level->_skybox);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.1f);
  EXPECT_EQ(TutorialController::Instance()->activeTutorial(), tap);

  Step(10);  // no tap, no race
  // Ten frames are 0.5 s; still two entries means the race waits for the gesture, not for time.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(buttons->activeSelf());

  tap->OnFinish();
  Step(2);
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "initialized", "RaceStarted"}));
  EXPECT_TRUE(buttons->activeSelf());  // shown right after the race started
}

TEST_F(RunnerLevelTest, CompleteMovesTheCameraStoresTheFirstWinAndRaisesCompletedInRealTime) {
  // The stored value goes from 0 to 1 with the first win, and a later loss leaves it at 1.
  // Confetti belongs to each win, also when the value was 1 already.
  const struct {
    int stored;
    bool success;
    int after;
    int confetti;
  } cases[] = {{0, false, 0, 0}, {0, true, 1, 1}, {1, false, 1, 0}, {1, true, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + (c.success ? " won" : " lost"));
    engine::PlayerPrefs::SetInt("PlayedGame", c.stored);
    int confetti = 0;
    // Connected anew in each round, because the handler counts into a variable that lives for one
    // round.
    engine::ScopedSubscription celebration = ConfettiBehaviour::LaunchBegin.Connect([&] {
      EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayedGame"), 1);  // stored before the celebration
      ++confetti;
    });
    std::optional<bool> completed;
    engine::ScopedSubscription listen = LevelBehaviour::Completed.Connect([&](bool s) { completed = s; });
    ending->SetPriority(0);

    level->Complete(c.success, 0.5f);
    EXPECT_EQ(ending->priority(), 100);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayedGame"), c.after);
    EXPECT_EQ(confetti, c.confetti);
    // With game time stopped, a wait counted in scaled time would not end; real time has to bring
    // the event.
    SetTimeScale(0);
    // Nine frames of 0.05 s reach 0.45 s, one frame short of the 0.5 s passed to Complete.
    Step(9);
    EXPECT_FALSE(completed.has_value());
    Step(1);  // 0.5 s of real time
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(*completed, c.success);
    SetTimeScale(1);
  }
}

// A data folder of the test's own with every type of the game registered.
class RunnerLevelLoadingTest : public RunnerFixture {
 protected:
  RunnerLevelLoadingTest() {
    engine::RegisterPlatformTemplateTypes(registry);
    RegisterTrackTemplateTypes(registry);
    engine::Resources::SetRoot(dataDir());
    // Resources is given the address of a member, so the destructor takes it back before the
    // registry is destroyed.
    engine::Resources::SetRegistry(&registry);
  }
  ~RunnerLevelLoadingTest() override {
    engine::Resources::SetRegistry(nullptr);
    engine::Resources::SetRoot("data");
  }
  void WriteFile(const std::string& path, const std::string& text) {
    // Resources itself maps the resource path to a file, so a test names a template the same way
    // for writing and for loading.
    const std::filesystem::path file = engine::Resources::FileOf(path);
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary: it is closed, and the text written out, at the end of this
    // statement, before the template is loaded.
    std::ofstream(file) << text;
  }

  engine::TemplateRegistry registry;
};

// Every field of the runners and the level's pieces, as the level designer sets them.
constexpr const char* kLevel = R"({"root": {"name": "Level", "components": [
  {"type": "LevelBehaviour", "_skybox": {"name": "Sky", "color": [0.4, 0.6, 0.9]}}],
 "children": [
  {"name": "Player", "id": "player", "tag": "Player", "layer": "Character",
   "components": [
     {"type": "CharacterController", "id": "mover", "center": [0, 1, 0]},
     {"type": "Animator", "id": "animator", "controller": {"name": "Runner",
       "parameters": [{"name": "IsRunning"}], "layers": [{"name": "Base Layer", "states": [{"name": "Run"}]},
       {"name": "Skinny Layer", "weight": 0, "states": [{"name": "Run"}]}, {"name": "Fit Layer", "weight": 0, "states": [{"name": "Run"}]},
       {"name": "Fat Layer", "weight": 0, "states": [{"name": "Run"}]}]}},
     {"type": "AnimationController", "id": "anim", "_animator": {"ref": "animator"}},
     {"type": "PlayerController", "_movementSpeed": 6, "_currentCharacterState": "Fit",
      "_characterDatas": [{"characterState": "Skinny", "BlendShapeValue1": 0, "BlendShapeValue2": 0, "Scale": 0.8, "TransformTime": 0.25, "MovementSpeed": 6},
                          {"characterState": "Fit", "BlendShapeValue1": 40, "Scale": 1, "MovementSpeed": 5},
                          {"characterState": "Fat", "BlendShapeValue1": 100, "BlendShapeValue2": 60, "Scale": 1.3, "MovementSpeed": 4}],
      "_characterController": {"ref": "mover"}, "_animationController": {"ref": "anim"},
      "_hipsTransform": {"ref": "hips"}, "_skinnedMeshRenderers": [{"ref": "body"}],
      "_canTransform": false, "_slidingMovementSpeed": 7, "_firstPosition": [0, 0, 1]}],
   "children": [{"name": "Hips", "id": "hips"},
                {"name": "Body", "components": [{"type": "SkinnedMeshRenderer", "id": "body", "blendShapes": [{"name": "Fat"}, {"name": "Belly"}]}]}]},
  {"name": "Enemy", "tag": "Enemy", "layer": "Character", "components": [
     {"type": "CharacterController"},
     {"type": "EnemyController", "_obstacleCheckerMask": ["Default"], "_transformTime": 0.7, "_IQ": 55}]},
  {"name": "Spawn", "id": "spawn"},
  {"name": "CheckPoint", "components": [{"type": "CheckPointBehaviour", "_spawnTransform": {"ref": "spawn"}}]},
  {"name": "FallCatcher", "components": [{"type": "FinishLineBehaviour", "_isFall": true}]},
  {"name": "Marker", "components": [{"type": "MultiplierArea"}]},
  {"name": "EndingCam", "id": "endingCam", "components": [{"type": "VirtualCamera", "priority": 0}]},
  {"name": "OtherCam", "id": "otherCam", "components": [{"type": "VirtualCamera", "priority": 0}]},
  {"name": "Cameras", "components": [{"type": "CameraController", "_endingCam": {"ref": "endingCam"}, "_otherCam": {"ref": "otherCam"}}]},
  {"name": "CeilingCam", "components": [
     {"type": "ObstacleCamStartBehaviour", "_obstacleCam": {"ref": "otherCam"}, "_followTarget": false, "_lookAtTarget": true},
     {"type": "ObstacleCamEndBehaviour", "_obstacleCam": {"ref": "otherCam"}}]},
  {"name": "Tube", "id": "tube", "components": [{"type": "MeshRenderer"}]},
  {"name": "TubeTrigger", "components": [{"type": "TubeTransparencyBehaviour", "_tube": {"ref": "tube"}}]}
 ]}})";

TEST_F(RunnerLevelLoadingTest, ALevelTemplatePlacesRunnersWithEveryFieldSet) {
  WriteFile("Levels/Level_A", kLevel);
  // With one name in the list, level 3 gives 2 mod 1 = 0 and so still Level_A, the file just
  // written.
  const LevelLoadResult made = InstantiateLevel(LevelTemplatePath({"A"}, 3));
  ASSERT_NE(made.level, nullptr) << made.error;
  EXPECT_EQ(made.level->_skybox->name(), "Sky");

  const auto* player = world().FindObjectOfType<PlayerController>();
  ASSERT_NE(player, nullptr);
  // The template's own speed of 6 stands, although the record of its Fit state says 5.
  EXPECT_FLOAT_EQ(player->GetMovementSpeed(), 6);
  EXPECT_EQ(player->GetCurrentState(), CharacterState::Fit);
  ASSERT_EQ(player->_characterDatas.size(), 3u);
  EXPECT_FLOAT_EQ(player->GetCharacterDataByState(CharacterState::Fat).Scale, 1.3f);
  EXPECT_FLOAT_EQ(player->GetCharacterDataByState(CharacterState::Skinny).TransformTime, 0.25f);
  EXPECT_FLOAT_EQ(player->GetCharacterDataByState(CharacterState::Fat).BlendShapeValue2, 60);
  EXPECT_EQ(player->GetCharacterController(), player->gameObject().GetComponent<engine::CharacterController>());
  // The id hips belongs to a child that stands after the component naming it, so a reference may
  // point further down the template.
  EXPECT_EQ(player->HipsTransform()->name(), "Hips");
  ASSERT_EQ(player->_skinnedMeshRenderers.size(), 1u);
  EXPECT_EQ(player->_skinnedMeshRenderers[0]->blendShapeCount(), 2);
  EXPECT_FALSE(player->_canTransform);
  EXPECT_FLOAT_EQ(player->_slidingMovementSpeed, 7);
  EXPECT_EQ(player->_firstPosition, Vector3(0, 0, 1));
  // The driver found its layers: the Fit runner's layer is at full weight.
  const engine::Animator& animator = *player->GetAnimationController()->animator();
  // The template authors all three body-state layers at weight 0, so this weight comes from making
  // the runner, not from the file.
  EXPECT_FLOAT_EQ(animator.GetLayerWeight(animator.GetLayerIndex("Fit Layer")), 1);
  EXPECT_FLOAT_EQ(animator.GetLayerWeight(animator.GetLayerIndex("Skinny Layer")), 0);

  const auto* enemy = world().FindObjectOfType<EnemyController>();
  ASSERT_NE(enemy, nullptr);
  // Default is layer 0, so its mask is 1 << 0, which is 1.
  EXPECT_EQ(enemy->_obstacleCheckerMask.value, 1);
  EXPECT_FLOAT_EQ(enemy->_transformTime, 0.7f);
  EXPECT_FLOAT_EQ(enemy->_IQ, 55);
  EXPECT_NE(enemy->GetCharacterController(), nullptr);  // found on its object

  EXPECT_EQ(world().FindObjectOfType<CheckPointBehaviour>()->_spawnTransform->name(), "Spawn");
  EXPECT_TRUE(world().FindObjectOfType<FinishLineBehaviour>()->_isFall);
  EXPECT_NE(world().FindObjectOfType<MultiplierArea>(), nullptr);
  const auto* cameras = world().FindObjectOfType<CameraController>();
  // Two cameras of the same type are told apart by their ids, so a swapped or first-found
  // reference would fail here.
  EXPECT_EQ(cameras->_endingCam->name(), "EndingCam");
  EXPECT_EQ(cameras->_otherCam->name(), "OtherCam");
  const auto* start = world().FindObjectOfType<ObstacleCamStartBehaviour>();
  EXPECT_FALSE(start->_followTarget);
  EXPECT_EQ(start->_obstacleCam->name(), "OtherCam");
  EXPECT_EQ(world().FindObjectOfType<ObstacleCamEndBehaviour>()->_obstacleCam->name(), "OtherCam");
  EXPECT_EQ(world().FindObjectOfType<TubeTransparencyBehaviour>()->_tube->name(), "Tube");
}

TEST_F(RunnerLevelLoadingTest, ABrokenLevelNamesTheFileAndTheObjectAndLeavesNothing) {
  // Three of the templates have a broken part: a nested template that does not exist, a misspelled
  // field and a reference to an id nobody has. The fourth is well formed, but its root lacks a
  // LevelBehaviour, so it is refused as a whole.
  const struct {
    const char* name;
    const char* text;
    const char* object;  // where the message must point
    const char* why;
  } cases[] = {
      {"missing prefab", R"({"root": {"name": "Level", "components": [{"type": "LevelBehaviour"}],
         "children": [{"name": "Track", "children": [{"name": "Coin", "template": "Prefabs/Missing"}]}]}})",
       "object 'Level/Track/Coin'", "Prefabs/Missing"},
      {"unknown field", R"({"root": {"name": "Level", "components": [{"type": "LevelBehaviour"}],
         "children": [{"name": "Player", "components": [{"type": "PlayerController", "_movementSped": 5}]}]}})",
       "object 'Level/Player', component 'PlayerController', field '_movementSped'", "no such field"},
      {"missing reference", R"({"root": {"name": "Level", "components": [{"type": "LevelBehaviour"}],
         "children": [{"name": "Enemy", "components": [{"type": "EnemyController", "_animationController": {"ref": "ghost"}}]}]}})",
       "object 'Level/Enemy', component 'EnemyController', field '_animationController'", "'ghost'"},
      {"no level root", R"({"root": {"name": "NotALevel", "children": [{"name": "Player",
         "components": [{"type": "PlayerController"}]}]}})",
       "'NotALevel'", "has no LevelBehaviour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rounds reuse one path with different text; a cached template from the round before would
    // hide the new file.
    engine::Resources::ClearCache();
    WriteFile("Levels/Level_Broken", c.text);
    const std::size_t before = world().ObjectCount();
    // Cleared so that the count below covers this load alone.
    log().Clear();
    const LevelLoadResult made = InstantiateLevel("Levels/Level_Broken");
    EXPECT_EQ(made.level, nullptr);
    EXPECT_NE(made.error.find(engine::Resources::FileOf("Levels/Level_Broken")), std::string::npos) << made.error;
    EXPECT_NE(made.error.find(c.object), std::string::npos) << made.error;
    EXPECT_NE(made.error.find(c.why), std::string::npos) << made.error;
    EXPECT_EQ(log().Count(engine::LogType::Error, made.error), 1u);
    Step();  // nothing waits to be destroyed either
    EXPECT_EQ(world().ObjectCount(), before);
    // This matters most for the template without a level root, whose player is valid and may
    // already exist when the load is refused.
    EXPECT_EQ(world().FindObjectOfType<PlayerController>(true), nullptr);
  }
}

}  // namespace
}  // namespace runner_test
