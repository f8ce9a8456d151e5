// The game's content in data/: every level of the settings' list and the game's UI are read with
// the registered types and built, each level with its two runners, its state-testing areas, an
// ending and a fall catcher; together the levels use every area and trigger of the track; each
// area's floor band has the colour of the button of the state it demands and lies where the
// opponent's look-ahead finds it. A broken level is refused naming the file and the object, and
// leaves nothing behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/camera/virtual_camera.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/layer_mask.h"
#include "platform/render/mesh_renderer.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "tests/support/world_fixture.h"
#include "tests/track/shipped_data.h"
#include "track/camera_controller.h"
#include "track/character_state_collision.h"
#include "track/enemy_controller.h"
#include "track/finish_line_behaviour.h"
#include "track/input_controller.h"
#include "track/level_behaviour.h"
#include "track/level_loading.h"
#include "track/player_controller.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"
#include "track/tutorial_controller.h"
#include "track/ui_skinny_fat_bar.h"
#include "track/wall_destruct_area.h"

namespace {

namespace fs = std::filesystem;

using track_testing::DataFolder;
using track_testing::LevelList;

// Builds the listed levels and the game UI from the content folder and checks the resulting object
// trees, then feeds deliberately broken levels to the same loader and reads its errors. The
// fixture points the global Resources at a folder and at its own type registry, and undoes that
// when the test ends. Level and Ui do the loading, and the loops destroy one level and run a frame
// before building the next, so that searches and object counts see a single level. Area colours
// are compared with those read from the UI itself, so the two kinds of content must be changed
// together.
const CharacterState kStates[] = {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat};

class LevelTemplatesTest : public testing_support::WorldFixture {
 protected:
  // The types are registered before UseFolder hands the registry to Resources, so they are known
  // by the time a template is read.
  LevelTemplatesTest() {
    engine::RegisterPlatformTemplateTypes(registry_);
    RegisterTrackTemplateTypes(registry_);
    UseFolder(DataFolder());
  }
  // Resources is global and holds a pointer to registry_, which dies with this fixture, so the
  // pointer is taken back first. The root, the cache and the static state of the two behaviours
  // are reset as well, so that the next test does not inherit them.
  ~LevelTemplatesTest() override {
    engine::Resources::SetRegistry(nullptr);
    engine::Resources::SetRoot("data");
    engine::Resources::ClearCache();
    LevelBehaviour::ResetForTesting();
    TransformPanelBehaviour::ResetForTesting();
  }

  // Can be called again in mid-test to change folders. Clearing the cache makes a path already
  // read from the earlier folder be read afresh from the new one.
  void UseFolder(const std::string& folder) {
    engine::Resources::SetRoot(folder);
    engine::Resources::SetRegistry(&registry_);
    engine::Resources::ClearCache();
  }

  // Takes the part of the name after "Level_". A failed load is reported here with the loader's
  // error, but the test goes on and null comes back, so callers assert on the result before using
  // it.
  LevelBehaviour* Level(const std::string& name) {
    LevelLoadResult made = InstantiateLevel("Levels/Level_" + name, &world());
    EXPECT_NE(made.level, nullptr) << made.error;
    return made.level;
  }

  engine::GameObject* Ui() {
    const auto t = engine::Resources::TryLoad("Prefabs/GameUI");
    EXPECT_NE(t.value, nullptr) << t.error;
    // Builds into the fixture's world with no parent. As with Level, a failed load is reported and
    // returns null.
    return t.value != nullptr ? engine::Instantiate(*t.value, nullptr, &world()) : nullptr;
  }

  // The registered names of every component under the root, inactive objects included.
  std::set<std::string> TypesUnder(const engine::GameObject& root) const {
    // Being a set, it holds a type once however many objects carry it. A component whose type is
    // not in the registry is left out.
    std::set<std::string> names;
    for (const engine::Component* c : root.GetComponentsInChildren<engine::Component>(true))
      if (const engine::ComponentType* type = registry_.TypeOf(*c)) names.insert(type->name);
    return names;
  }

  // The colour of each state's body-state button in the game's UI.
  std::map<CharacterState, engine::Color> ButtonColours() {
    // A missing UI, panel or image leaves its entries out instead of failing here, so the caller
    // has to check that all three states are present.
    std::map<CharacterState, engine::Color> colours;
    engine::GameObject* ui = Ui();
    if (ui == nullptr) return colours;
    auto* panel = ui->GetComponentInChildren<TransformPanelBehaviour>(true);
    if (panel == nullptr) return colours;
    // Listed in the order of kStates, because the loop below pairs the two arrays by index.
    const engine::Image* images[] = {panel->_skinnyButtonImg.Get(), panel->_fitButtonImg.Get(), panel->_fatButtonImg.Get()};
    for (int i = 0; i < 3; ++i)
      if (images[i] != nullptr) colours[kStates[i]] = images[i]->color();
    // The colours are stored by value in the map, so the UI can go before they are returned.
    world().Destroy(ui);
    return colours;
  }

  engine::TemplateRegistry registry_;
};

// Checks what a player or an opponent needs in order to run. An ASSERT in here leaves this helper
// alone: the failure is recorded, but the calling test carries on with its next line.
void ExpectRunner(const CharController& runner, const char* tag) {
  SCOPED_TRACE(runner.name());
  EXPECT_TRUE(runner.CompareTag(tag));
  EXPECT_EQ(runner.gameObject().layer(), engine::LayerMask::kCharacterLayer);
  EXPECT_NE(runner.GetCharacterController(), nullptr);
  ASSERT_NE(runner.GetAnimationController(), nullptr);
  EXPECT_NE(runner.GetAnimationController()->animator(), nullptr);
  EXPECT_EQ(runner._skinnedMeshRenderers.size(), 2u);
  for (const auto& mesh : runner._skinnedMeshRenderers) {
    // Asserted inside the loop because the next line reads through the reference, and an empty
    // slot would still count towards the size of 2.
    ASSERT_NE(mesh.Get(), nullptr);
    EXPECT_EQ(mesh->blendShapeCount(), 2);
  }
  // A record for each state (a missing one would stop the runner dead): Skinny the quickest and
  // narrowest, Fat the slowest and widest.
  const CharacterData skinny = runner.GetCharacterDataByState(CharacterState::Skinny);
  const CharacterData fit = runner.GetCharacterDataByState(CharacterState::Fit);
  const CharacterData fat = runner.GetCharacterDataByState(CharacterState::Fat);
  EXPECT_EQ(fit.characterState, CharacterState::Fit);
  EXPECT_EQ(fat.characterState, CharacterState::Fat);
  // The comparisons form a chain, Skinny over Fit over Fat over zero, so checking the slowest
  // against zero covers all three speeds. The scales below run the other way, with Skinny the
  // smallest and the one held above zero.
  EXPECT_GT(skinny.MovementSpeed, fit.MovementSpeed);
  EXPECT_GT(fit.MovementSpeed, fat.MovementSpeed);
  EXPECT_GT(fat.MovementSpeed, 0);
  EXPECT_LT(skinny.Scale, fit.Scale);
  EXPECT_LT(fit.Scale, fat.Scale);
  EXPECT_GT(skinny.Scale, 0);
}

// The world box of an object's first box collider (the content neither turns nor shears them).
engine::Bounds BoxOf(const engine::BoxCollider& box) {
  const engine::Transform& t = box.transform();
  const engine::Vector3 scale = t.lossyScale();
  // The second value is half the size, not the whole. A box 4 high with a scale of 2 and its
  // centre at height 3 has a half height of 4 and reaches from -1 to 7. The centre goes through
  // the full transform, so the position of every parent counts.
  return {t.TransformPoint(box.center()), engine::Vector3::Scale(box.size(), scale) * 0.5f};
}

TEST_F(LevelTemplatesTest, TheSettingsListAtLeastFourLevels) { EXPECT_GE(LevelList().size(), 4u) << DataFolder(); }

TEST_F(LevelTemplatesTest, EveryLevelIsBuiltWithItsRunnersAreasAndEnding) {
  const auto levels = LevelList();
  // With an empty list the loop below would not run at all and the test would pass having checked
  // nothing.
  ASSERT_FALSE(levels.empty());
  for (const std::string& name : levels) {
    SCOPED_TRACE(name);
    LevelBehaviour* level = Level(name);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->transform().parent(), nullptr);
    EXPECT_NE(level->_skybox, nullptr);
    const engine::GameObject& root = level->gameObject();

    const auto players = root.GetComponentsInChildren<PlayerController>();
    const auto opponents = root.GetComponentsInChildren<EnemyController>();
    // Has to stop the test on failure, since players[0] is used below for the runner and again for
    // both cameras.
    ASSERT_EQ(players.size(), 1u);
    ASSERT_GE(opponents.size(), 1u);
    ExpectRunner(*players[0], "Player");
    for (const EnemyController* e : opponents) ExpectRunner(*e, "Enemy");

    EXPECT_FALSE(root.GetComponentsInChildren<CharacterStateCollision>().empty());
    int finishLines = 0, fallCatchers = 0;
    // One component serves both purposes and _isFall tells them apart; the conditional picks which
    // of the two counters goes up.
    for (const FinishLineBehaviour* f : root.GetComponentsInChildren<FinishLineBehaviour>())
      ++(f->_isFall ? fallCatchers : finishLines);
    const auto finales = root.GetComponentsInChildren<WallDestructArea>();
    // The sum must be exactly one: a finish line with no finale, or a finale with no finish line.
    // A level with both gives 2 and fails, as does one with neither.
    EXPECT_EQ(finishLines + static_cast<int>(finales.size()), 1) << "one ending: a finish line or a wall finale";
    EXPECT_EQ(fallCatchers, 1);
    for (const WallDestructArea* finale : finales) EXPECT_GE(finale->_wallList.size(), 5u);

    // The running camera is live from the start and follows the player's runner; the ending
    // camera waits below it.
    const auto* cameras = root.GetComponentInChildren<CameraController>();
    ASSERT_NE(cameras, nullptr);
    ASSERT_NE(cameras->_endingCam.Get(), nullptr);
    // Finds the camera with the highest priority, which is the one taken to be live. With equal
    // priorities the first one found stays, because the comparison is strict.
    const engine::VirtualCamera* live = nullptr;
    for (const engine::VirtualCamera* cam : root.GetComponentsInChildren<engine::VirtualCamera>())
      if (live == nullptr || cam->priority() > live->priority()) live = cam;
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->follow(), &players[0]->transform());
    // Since live has the highest priority, this keeps the ending camera from being the one on
    // screen at the start.
    EXPECT_NE(live, cameras->_endingCam.Get());
    EXPECT_EQ(cameras->_endingCam->follow(), &players[0]->transform());

    world().Destroy(&level->gameObject());
    RunFrames(1);
  }
  // Destroying the level's root has to take everything with it. An object that was built outside
  // the root, or left behind by any level in the list, would be counted here.
  EXPECT_EQ(world().ObjectCount(), 0u);
}

TEST_F(LevelTemplatesTest, TogetherTheLevelsUseEveryAreaAndTrigger) {
  std::set<std::string> used;
  for (const std::string& name : LevelList()) {
    LevelBehaviour* level = Level(name);
    ASSERT_NE(level, nullptr) << name;
    // The names are collected before the level is destroyed and merged into one set, so a type has
    // to appear in at least one level, not in each.
    const auto types = TypesUnder(level->gameObject());
    used.insert(types.begin(), types.end());
    world().Destroy(&level->gameObject());
    RunFrames(1);
  }
  // These are the registered names, spelled as the templates spell them. The list is kept by hand:
  // a new area or trigger is not checked until its name is added.
  for (const char* type :
       {"CharacterLowCeilingArea", "CharacterTightCorridorArea", "CharacterBalancingArea", "CharacterJumpArea",
        "CharacterCanTransformCollision", "GapBehaviour", "EventTrigger", "ObstacleEndBehaviour", "WallDestructArea",
        "WallDestructBehaviour", "Explodable", "FinishLineBehaviour", "CheckPointBehaviour", "MultiplierArea",
        "TutorialBehaviour", "TimeScaleChanger", "ObstacleCamStartBehaviour", "ObstacleCamEndBehaviour",
        "TubeTransparencyBehaviour", "CameraController", "CameraBrain", "ParticleSystem", "MeshRenderer", "TextMesh",
        "CharacterRailArea", "CharacterRailSlideArea", "CharacterRampArea", "RampDownEndBehaviour", "CharacterClimbArea",
        "CharacterRagdollArea", "RagdollHelper", "CharacterBridgeArea", "CharacterElevatorArea", "CharacterWallArea",
        "LogObstacle", "LogStartBehaviour"}) {
    EXPECT_EQ(used.count(type), 1u) << type << " is in no level";
  }
}

// Each area's floor carries a band in its state's button colour, and the area sits on a layer the
// opponent's look-ahead ray sees, reaching down to the height that ray runs at (the opponent's feet).
TEST_F(LevelTemplatesTest, AreasShowTheirStateAndAreSeenByTheOpponent) {
  const auto colours = ButtonColours();
  // Stops the test if a state has no colour, because the at() calls below would throw on a missing
  // key.
  ASSERT_EQ(colours.size(), 3u);
  // The three colours must differ pairwise. If two states shared one, a band of the wrong state
  // would pass the check further down.
  EXPECT_NE(colours.at(CharacterState::Skinny), colours.at(CharacterState::Fit));
  EXPECT_NE(colours.at(CharacterState::Fit), colours.at(CharacterState::Fat));
  EXPECT_NE(colours.at(CharacterState::Skinny), colours.at(CharacterState::Fat));

  for (const std::string& name : LevelList()) {
    SCOPED_TRACE(name);
    LevelBehaviour* level = Level(name);
    ASSERT_NE(level, nullptr);
    const auto opponents = level->gameObject().GetComponentsInChildren<EnemyController>();
    ASSERT_FALSE(opponents.empty());
    const EnemyController& opponent = *opponents[0];
    // Taken from the first opponent as the level is built, before any frame can move it. This one
    // height serves for all areas of the level.
    const float rayHeight = opponent.transform().position().y;

    for (const CharacterStateCollision* area : level->gameObject().GetComponentsInChildren<CharacterStateCollision>()) {
      // Areas are expected to sit under a parent object: its name is used in the trace here, and
      // the search for the band starts from it.
      SCOPED_TRACE(area->gameObject().name() + " of " + area->transform().parent()->gameObject().name());
      EXPECT_TRUE(opponent._obstacleCheckerMask.Contains(area->gameObject().layer()));
      const auto* box = area->GetComponent<engine::BoxCollider>();
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(box->isTrigger());
      const engine::Bounds volume = BoxOf(*box);
      // The lower bound may touch the ray but the upper one must be above it. For a ray at height
      // 0, a box from 0 to 3 passes and a box from -3 to 0 does not.
      EXPECT_LE(volume.min().y, rayHeight);
      EXPECT_GT(volume.max().y, rayHeight);

      bool banded = false;
      const engine::Color want = colours.at(area->_needCharacterState);
      // Looks through all renderers under the area's parent, hidden ones included, so the band can
      // be a sibling of the area. One match is enough, and a renderer without a material is passed
      // over before its colour is read.
      for (const engine::MeshRenderer* r :
           area->transform().parent()->gameObject().GetComponentsInChildren<engine::MeshRenderer>(true))
        banded |= r->sharedMaterial() != nullptr && r->sharedMaterial()->color() == want;
      EXPECT_TRUE(banded) << "no band in the colour of " << ToString(area->_needCharacterState);
    }
    world().Destroy(&level->gameObject());
    RunFrames(1);
  }
}

TEST_F(LevelTemplatesTest, TheGameUiHasThePanelTheCatcherTheTutorialsAndThePromptText) {
  engine::GameObject* ui = Ui();
  ASSERT_NE(ui, nullptr);
  const auto* panel = ui->GetComponentInChildren<TransformPanelBehaviour>(true);
  ASSERT_NE(panel, nullptr);
  const engine::GameObject* group = panel->ButtonGroup();
  ASSERT_NE(group, nullptr);
  // Checks the group's own active flag, as the content sets it, with no run started.
  EXPECT_FALSE(group->activeSelf()) << "the buttons show when the run starts";
  for (CharacterState state : kStates) {
    SCOPED_TRACE(ToString(state));
    const engine::Button* button = panel->ButtonOf(state);
    ASSERT_NE(button, nullptr);
    // The panel hides its buttons by switching the group off, so a button outside the group would
    // stay on screen.
    EXPECT_TRUE(button->transform().IsChildOf(group->transform()));
    // The cast is unchecked and relies on UI buttons having a RectTransform, which holds the size
    // and anchors read below.
    const auto& rect = static_cast<const engine::RectTransform&>(button->transform());
    EXPECT_GE(rect.sizeDelta().x, 250.0f) << "large enough for a thumb";
    // Anchors are fractions of the parent's height measured from the bottom, so a value under 0.5
    // keeps the button anchored in the lower half.
    EXPECT_LT(rect.anchorMax().y, 0.5f) << "at the bottom of the screen";
  }
  const auto* input = ui->GetComponentInChildren<InputController>(true);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(input->_raycastCatcher.Get(), nullptr);
  EXPECT_TRUE(input->_raycastCatcher->raycastTarget());
  const auto* bar = ui->GetComponentInChildren<UISkinnyFatBar>(true);
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar->_imgFill.Get(), nullptr);

  const auto* tutorials = ui->GetComponentInChildren<TutorialController>(true);
  ASSERT_NE(tutorials, nullptr);
  for (TutorialType type : {TutorialType::Tap, TutorialType::Drag}) {
    // Find gives a pointer to the stored reference, hence two checks: the first fails when the key
    // is missing, the second when the key is there but its reference is empty.
    const engine::Ref<TutorialBase>* tutorial = tutorials->_tutorialDictionary.Find(type);
    ASSERT_NE(tutorial, nullptr);
    ASSERT_NE(tutorial->Get(), nullptr);
    EXPECT_NE((*tutorial)->HandImage.Get(), nullptr);
    EXPECT_NE((*tutorial)->Text.Get(), nullptr);
    EXPECT_FALSE((*tutorial)->gameObject().activeSelf()) << "a tutorial shows itself when played";
  }
  const engine::GameObject* prompt = world().FindWithTag("TutorialText");
  ASSERT_NE(prompt, nullptr);
  EXPECT_NE(prompt->GetComponent<engine::Text>(), nullptr);
}

TEST_F(LevelTemplatesTest, ABrokenLevelNamesTheFileAndObjectAndLeavesNothing) {
  const std::string folder = dataDir() + "/content";
  // Creates the missing folders first. The stream is a temporary that is flushed and closed at the
  // end of its statement, so the text is on disk before anything loads it.
  const auto write = [&](const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(folder + "/" + path).parent_path());
    std::ofstream(folder + "/" + path) << text;
  };
  // Supplies a valid root with a LevelBehaviour, so that in the cases using it the fault lies in
  // the child passed in.
  const auto level = [](const std::string& children) {
    return R"({"root": {"name": "Level", "components": [{"type": "LevelBehaviour"}], "children": [)" + children + "]}}";
  };
  write("Prefabs/Floor.json", R"({"root": {"name": "Floor", "components": [{"type": "BoxCollider"}]}})");
  // The field is called _needState here, where the component's own name for it is
  // _needCharacterState.
  write("Prefabs/BadArea.json",
        R"({"root": {"name": "Bad area", "components": [{"type": "CharacterLowCeilingArea", "_needState": "Skinny"}]}})");
  struct Case {
    const char* level;
    std::string text;
    std::vector<std::string> named;  // what the error must name
  };
  // Each case breaks one thing and lists the texts its error must contain. MissingPrefab puts a
  // good floor ahead of the bad child, so anything built early would be counted as left over.
  // BrokenPrefab must name the prefab's file, where the mistake is, not just the level that uses
  // it. NotALevel is a well-formed template that lacks a LevelBehaviour.
  const Case cases[] = {
      {"MissingPrefab",
       level(R"({"template": "Prefabs/Floor", "name": "Floor 1"}, {"template": "Prefabs/Nowhere", "name": "Ghost"})"),
       {"Levels/Level_MissingPrefab.json", "'Level/Ghost'", "Prefabs/Nowhere"}},
      {"UnknownField",
       level(R"({"name": "Area", "components": [{"type": "CharacterJumpArea", "_needCharacterState": "Fit",
                                                 "_jumpSeconds": 1}]})"),
       {"Levels/Level_UnknownField.json", "'Level/Area'", "CharacterJumpArea", "'_jumpSeconds'"}},
      {"BrokenPrefab", level(R"({"template": "Prefabs/BadArea", "name": "Ceiling"})"),
       {"Prefabs/BadArea.json", "'Bad area'", "'_needState'"}},
      {"MissingReference",
       level(R"({"name": "Area", "components": [{"type": "CharacterLowCeilingArea",
                                                 "_obstacleCamStartBehaviour": {"ref": "camera"}}]})"),
       {"Levels/Level_MissingReference.json", "'Level/Area'", "'_obstacleCamStartBehaviour'", "camera"}},
      {"NotALevel", R"({"root": {"name": "Floor", "components": [{"type": "BoxCollider"}]}})",
       {"Levels/Level_NotALevel", "LevelBehaviour"}},
  };
  // Switches away from the shipped content, so that the level and prefab paths resolve to the
  // files written by this test.
  UseFolder(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    write(std::string("Levels/Level_") + c.level + ".json", c.text);
    // Counted afresh for every case, so that something left by one broken level is not blamed on
    // the next.
    const std::size_t before = world().ObjectCount();
    const LevelLoadResult made = InstantiateLevel(std::string("Levels/Level_") + c.level, &world());
    EXPECT_EQ(made.level, nullptr);
    for (const std::string& part : c.named)
      EXPECT_NE(made.error.find(part), std::string::npos) << part << " in: " << made.error;
    // A frame passes before the recount, so objects that are already marked for destruction are
    // not mistaken for leftovers.
    RunFrames(1);
    EXPECT_EQ(world().ObjectCount(), before);
  }
}

}  // namespace
