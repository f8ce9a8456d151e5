// The track pieces of the timed-action areas (data/Prefabs/Areas: Bridge, Elevator, PunchWall,
// RollingLog), read through the game's template registry and run by the game's runner prefabs on
// a small track in either lane: the demanded state passes, a wrong one is held or pushed back
// for as long as it stays wrong and passes once it turns right; the log knocks out every state
// once; the opponent's look-ahead sees each state-testing area and its floor shows the state.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/anim/explodable.h"
#include "platform/core/game_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/layer_mask.h"
#include "platform/render/mesh_renderer.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/image.h"
#include "tests/support/world_fixture.h"
#include "tests/track/shipped_data.h"
#include "tests/track/shipped_templates.h"
#include "track/character_bridge_area.h"
#include "track/character_elevator_area.h"
#include "track/character_state_collision.h"
#include "track/character_wall_area.h"
#include "track/enemy_controller.h"
#include "track/level_behaviour.h"
#include "track/log_obstacle.h"
#include "track/log_start_behaviour.h"
#include "track/player_controller.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"

namespace {

using engine::Vector3;

// The floors in front are placed at z 0 and 10, so the piece follows at 20; checks on positions
// add a piece's local z to this.
constexpr float kPieceZ = 20;  // where each piece starts, after two floors
constexpr int kAreaLayer = 9;  // the state-testing areas' layer, which the opponent's look-ahead sees
// The order matters: ButtonColours pairs these by index with the skinny, fit and fat button
// images.
const CharacterState kStates[] = {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat};

struct Lane {
  const char* name;
  float x;
  bool player;  // the player's prefab, or the opponent's
};
const Lane kLanes[] = {{"player's lane", -2, true}, {"opponent's lane", 2, false}};

struct Piece {
  const char* path;
  CharacterState need;
  float length;    // along Z
  float obstacle;  // local z that a runner held back never gets past
  bool holds;      // a wrong state is held where it is, rather than pushed back
};
// For the bridge a runner held back must stay below z 24 (20 + 4), and a run counts as passed
// beyond 36 (20 + 14 + 2).
const Piece kBridge{"Prefabs/Areas/Bridge", CharacterState::Fat, 14, 4, false};
const Piece kElevator{"Prefabs/Areas/Elevator", CharacterState::Skinny, 18, 6, true};
const Piece kPunchWall{"Prefabs/Areas/PunchWall", CharacterState::Fit, 10, 4.75f, false};
// The log demands no state and its test runs all three against it, so what matters here is the
// path and the length, which gives a pass beyond z 38.
const Piece kRollingLog{"Prefabs/Areas/RollingLog", CharacterState::Skinny, 16, 16, false};
// GoogleTest finds this function through the namespace of Piece and prints the path in its
// messages instead of the raw bytes of the struct, so it has to stay beside the type.
void PrintTo(const Piece& piece, std::ostream* os) { *os << piece.path; }

// What a run saw.
struct RunSeen {
  // Counts the beginnings of pushes, not the frames spent being pushed.
  int pushBacks = 0;
  bool fell = false;
  // The extreme start values are replaced by the first frame's position. If no frame runs they
  // stay, and a check that the runner got past the piece then fails.
  float furthest = -1e9f;  // z
  float lowest = 1e9f;     // y
};

// A test lays a lane with Track, puts a runner on it with Runner, invokes RaceStarted, watches
// with RunFor and finally calls Clear. The race has to start after Runner, which lets the runner
// settle first.
class TimedPieces : public testing_support::WorldFixture {
 protected:
  // As a member of the derived fixture it is built after the base's world and destroyed before it,
  // so the registry is in place before a test body loads its first prefab.
  track_testing::ShippedTemplates templates_;

  // The position is local: under a lane it is relative to the lane's x, and without a parent it is
  // a world position. A failed load is reported and gives nullptr, because GoogleTest's ASSERT
  // macros cannot be used in a function that returns a value; callers assert on the result
  // themselves.
  engine::GameObject* Place(const std::string& path, Vector3 at, engine::Transform* parent = nullptr) {
    const auto loaded = engine::Resources::TryLoad(path);
    EXPECT_NE(loaded.value, nullptr) << loaded.error;
    if (loaded.value == nullptr) return nullptr;
    engine::GameObject* made = engine::Instantiate(*loaded.value, parent, &world());
    if (made != nullptr) made->transform().SetLocalPosition(at);
    return made;
  }

  // A lane at x: two floors, the piece at kPieceZ, two floors after it. The lane object owns it all.
  engine::GameObject* Track(const Piece& piece, float x) {
    engine::GameObject& lane = world().CreateGameObject("Lane");
    lane.transform().SetPosition({x, 0, 0});
    Place("Prefabs/Track/Floor", {0, 0, 0}, &lane.transform());
    Place("Prefabs/Track/Floor", {0, 0, 10}, &lane.transform());
    // Kept for the tests, which look up the piece's components through it; it is null when the
    // prefab could not be loaded.
    piece_ = Place(piece.path, {0, 0, kPieceZ}, &lane.transform());
    // The floors behind start where the piece ends: for the bridge, with its length of 14, they
    // are placed at z 34 and 44.
    Place("Prefabs/Track/Floor", {0, 0, kPieceZ + piece.length}, &lane.transform());
    Place("Prefabs/Track/Floor", {0, 0, kPieceZ + piece.length + 10}, &lane.transform());
    return &lane;
  }

  // The game's runner of the lane at its start, already in `state`; the opponent takes no
  // decisions of its own.
  CharController* Runner(const Lane& lane, CharacterState state) {
    engine::GameObject* made = Place(lane.player ? "Prefabs/Player" : "Prefabs/Opponent", {lane.x, 0.02f, 1});
    if (made == nullptr) return nullptr;
    auto* runner = made->GetComponent<CharController>();
    // The cast gives null for the player's runner, so only an opponent has its timer set, to a
    // value far beyond the length of any run here.
    if (auto* enemy = dynamic_cast<EnemyController*>(runner)) enemy->_timer = 1e9f;
    runner->ChangeState(state);
    RunFrames(30);  // the morph is over and the runner stands on the floor
    return runner;
  }

  // Destroys every root object, and with the roots all that hangs under them, then runs a frame
  // before anything new is built. piece_ is not reset, so it must not be used again until the next
  // Track has set it.
  void Clear() {
    for (engine::GameObject* root : world().RootObjects()) world().Destroy(root);
    RunFrames(1);
  }

  [[nodiscard]] static float Z(const CharController& runner) { return runner.transform().position().z; }

  // Runs frames until `done` holds or `seconds` of game time have passed.
  template <class Done>
  RunSeen RunFor(CharController& runner, double seconds, Done done) {
    // The condition is evaluated before each frame, the first included, so a caller may also use
    // it to observe the run, as the log test does. When time runs out the loop ends without asking
    // it again, so the last frame is not observed.
    RunSeen run;
    bool forced = false;
    const int frames = static_cast<int>(seconds / kFrame);
    for (int i = 0; i < frames && !done(); ++i) {
      RunFrames(1);
      // Adds 1 only when _forced turns from false to true: false, true, true, false, true counts
      // as 2 push-backs.
      run.pushBacks += runner._forced && !forced;
      forced = runner._forced;
      const Vector3 p = runner.transform().position();
      run.furthest = std::max(run.furthest, p.z);
      run.lowest = std::min(run.lowest, p.y);
    }
    // The floor lies at about height 0, so anything below -1 means that the runner dropped into a
    // gap rather than dipping a little.
    run.fell = run.lowest < -1;
    return run;
  }

  // The colour of each state's body-state button in the game's UI.
  std::map<CharacterState, engine::Color> ButtonColours() {
    std::map<CharacterState, engine::Color> colours;
    engine::GameObject* ui = Place("Prefabs/GameUI", {});
    if (ui == nullptr) return colours;
    // The argument true makes the search include inactive objects, so the panel is found even when
    // the prefab keeps it hidden.
    if (auto* panel = ui->GetComponentInChildren<TransformPanelBehaviour>(true)) {
      const engine::Image* images[] = {panel->_skinnyButtonImg.Get(), panel->_fitButtonImg.Get(),
                                       panel->_fatButtonImg.Get()};
      for (int i = 0; i < 3; ++i)
        if (images[i] != nullptr) colours[kStates[i]] = images[i]->color();
    }
    // Removed at once, so the interface is not in the world while a track is being tested.
    world().DestroyImmediate(ui);
    return colours;
  }

  engine::GameObject* piece_ = nullptr;  // the piece of the last Track

 private:
};

class StatePieces : public TimedPieces, public ::testing::WithParamInterface<Piece> {
 protected:
  // Ends the run early once the runner is beyond passZ; a runner that is held back uses up the
  // whole time.
  RunSeen Play(CharController& runner, double seconds, float passZ) {
    return RunFor(runner, seconds, [&] { return Z(runner) > passZ; });
  }
};

TEST_P(StatePieces, TheDemandedStatePassesAndAWrongOneIsHeldUntilItTurnsRight) {
  const Piece& piece = GetParam();
  // Two units into the floor behind the piece: 36 for the bridge, 40 for the elevator and 32 for
  // the wall.
  const float passZ = kPieceZ + piece.length + 2;
  for (const Lane& lane : kLanes) {
    for (CharacterState state : kStates) {
      SCOPED_TRACE(std::string(lane.name) + ", " + std::string(ToString(state)));
      Track(piece, lane.x);
      ASSERT_NE(piece_, nullptr);
      CharController* runner = Runner(lane, state);
      ASSERT_NE(runner, nullptr);
      LevelBehaviour::RaceStarted.Invoke();
      if (state == piece.need) {
        const RunSeen run = Play(*runner, 15, passZ);
        EXPECT_GT(run.furthest, passZ) << "the right state passes";
        EXPECT_FALSE(run.fell);
        EXPECT_EQ(run.pushBacks, 0);
        EXPECT_NEAR(runner->transform().position().y, 0, 0.15f) << "on the floor after the piece";
      } else {
        // A wrong state is watched for the full 12 seconds, long enough to show that it is held
        // lastingly or pushed back at least three times, not just stopped once.
        const RunSeen held = Play(*runner, 12, passZ);
        EXPECT_LT(held.furthest, kPieceZ + piece.obstacle) << "a wrong state never gets past";
        EXPECT_FALSE(held.fell);
        if (piece.holds) {
          EXPECT_TRUE(runner->_isOnElevator) << "held on the platform";
          EXPECT_EQ(held.pushBacks, 0);
        } else {
          EXPECT_GE(held.pushBacks, 3) << "pushed back again and again";
        }
        // The same runner changes state wherever it happens to be, on the platform or on its way
        // back from a push, and must then get through without a new start.
        runner->ChangeState(piece.need);
        // A fresh record, so furthest covers only the time after the change.
        const RunSeen after = Play(*runner, 15, passZ);
        EXPECT_GT(after.furthest, passZ) << "passes once it turns right";
        EXPECT_FALSE(after.fell);
      }
      Clear();
    }
  }
}

TEST_P(StatePieces, TheAreaIsOnTheLookAheadLayerAndItsFloorShowsItsState) {
  const Piece& piece = GetParam();
  const auto colours = ButtonColours();
  // All three colours must be present, because colours.at below throws for a missing state.
  ASSERT_EQ(colours.size(), 3u);
  for (const Lane& lane : kLanes) {
    SCOPED_TRACE(lane.name);
    Track(piece, lane.x);
    ASSERT_NE(piece_, nullptr);
    const auto areas = piece_->GetComponentsInChildren<CharacterStateCollision>();
    ASSERT_EQ(areas.size(), 1u);
    const CharacterStateCollision& area = *areas[0];
    EXPECT_EQ(area._needCharacterState, piece.need);
    EXPECT_EQ(area.transform().parent(), &piece_->transform()) << "its band is found beside it";
    const auto* box = area.GetComponent<engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    bool banded = false;
    // One matching renderer anywhere in the piece is enough, inactive ones included. Comparing
    // with the button's colour ties the band on the floor to the button the player presses for
    // that state.
    for (const engine::MeshRenderer* r : piece_->GetComponentsInChildren<engine::MeshRenderer>(true))
      banded |= r->sharedMaterial() != nullptr && r->sharedMaterial()->color() == colours.at(piece.need);
    EXPECT_TRUE(banded) << "no band in the colour of " << ToString(piece.need);

    // The opponent standing on the floor some way before it looks ahead and sees the demand.
    for (float before : {3.0f, 8.0f}) {
      CharController* opponent = Runner({"opponent", lane.x, false}, CharacterState::Skinny);
      ASSERT_NE(opponent, nullptr);
      auto* enemy = dynamic_cast<EnemyController*>(opponent);
      ASSERT_NE(enemy, nullptr);
      EXPECT_TRUE(enemy->_obstacleCheckerMask.Contains(area.gameObject().layer()));
      // The look-ahead must meet the area's trigger first, so no other collider of the piece may
      // lie on a layer in its mask.
      for (const engine::Collider* c : piece_->GetComponentsInChildren<engine::Collider>(true))
        EXPECT_TRUE(c == box || !enemy->_obstacleCheckerMask.Contains(c->gameObject().layer()))
            << c->gameObject().name() << " would hide the area from the look-ahead";
      // Distances are measured from the near edge of the trigger box, not from its middle, so the
      // opponent really stands 3 or 8 units in front of it.
      const float areaStart = box->bounds().min.z;
      enemy->transform().SetPosition({lane.x, 0.02f, areaStart - before});
      RunFrames(2);
      // The opponent is put into a state other than the demanded one, Skinny for a Fat area and
      // Fat for the others, so the answer cannot simply be its own state.
      enemy->ChangeState(piece.need == CharacterState::Fat ? CharacterState::Skinny : CharacterState::Fat);
      EXPECT_EQ(enemy->GetNextObstacleState(), piece.need) << before << " units before the area";
      // Removed at once, so the opponent for the next distance does not share the lane with this
      // one.
      world().DestroyImmediate(&enemy->gameObject());
    }
    Clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Data, StatePieces, ::testing::Values(kBridge, kElevator, kPunchWall),
                         [](const ::testing::TestParamInfo<Piece>& info) {
                           // GoogleTest allows no slashes in a test name, so only the part after
                           // the last one is used: "Prefabs/Areas/Bridge" becomes "Bridge".
                           const std::string path = info.param.path;
                           return path.substr(path.rfind('/') + 1);
                         });

TEST_F(TimedPieces, TheBridgeFallsAcrossTheGapAndTheWallBursts) {
  Track(kBridge, -2);
  ASSERT_NE(piece_, nullptr);
  auto* bridge = piece_->GetComponentInChildren<CharacterBridgeArea>();
  ASSERT_NE(bridge, nullptr);
  engine::GameObject* drawbridge = bridge->_bridge.Get();
  ASSERT_NE(drawbridge, nullptr);
  CharController* runner = Runner(kLanes[0], CharacterState::Fat);
  LevelBehaviour::RaceStarted.Invoke();
  // Stops at z 26, while the runner is still within the 14 units of the piece, so the height
  // checked below is its height on the fallen bridge.
  RunFor(*runner, 10, [&] { return Z(*runner) > kPieceZ + 6; });
  EXPECT_TRUE(bridge->_used);
  // An up axis that points fully along z means a turn of 90 degrees from standing.
  EXPECT_NEAR(drawbridge->transform().up().z, 1, 1e-3f) << "lying across the gap";
  ASSERT_NE(bridge->_hitPointTransform.Get(), nullptr);
  EXPECT_EQ(bridge->_hitPointTransform->childCount(), 1) << "the impact effect";
  EXPECT_NEAR(runner->transform().position().y, 0, 0.15f) << "walks on the fallen bridge";
  Clear();

  Track(kPunchWall, 2);
  ASSERT_NE(piece_, nullptr);
  auto* wall = piece_->GetComponentInChildren<CharacterWallArea>();
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(wall->_explodable.Get(), nullptr);
  runner = Runner(kLanes[1], CharacterState::Fit);
  LevelBehaviour::RaceStarted.Invoke();
  RunFor(*runner, 10, [&] { return Z(*runner) > kPieceZ + 6; });
  EXPECT_TRUE(wall->_explodable->exploded());
  EXPECT_FALSE(wall->_explodable->gameObject().activeSelf());
  // The wall's effect hangs under the area itself, whereas the bridge's is found under a separate
  // hit point.
  EXPECT_EQ(wall->transform().childCount(), 1) << "the impact effect";
}

TEST_F(TimedPieces, TheRollingLogKnocksOutEveryStateOnceAndTheRunnerGoesOn) {
  const float passZ = kPieceZ + kRollingLog.length + 2;
  for (const Lane& lane : kLanes) {
    for (CharacterState state : kStates) {
      SCOPED_TRACE(std::string(lane.name) + ", " + std::string(ToString(state)));
      Track(kRollingLog, lane.x);
      ASSERT_NE(piece_, nullptr);
      auto* log = piece_->GetComponentInChildren<LogObstacle>();
      ASSERT_NE(log, nullptr);
      auto* start = piece_->GetComponentInChildren<LogStartBehaviour>();
      ASSERT_NE(start, nullptr);
      EXPECT_EQ(start->_logObstacle.Get(), log);
      for (const engine::Collider* c : piece_->GetComponentsInChildren<engine::Collider>(true))
        EXPECT_NE(c->gameObject().layer(), kAreaLayer) << c->gameObject().name() << ": nothing for the look-ahead here";
      CharController* runner = Runner(lane, state);
      ASSERT_NE(runner, nullptr);
      // Read after the change of state and before the race, so it is the speed this state should
      // have back once the knockout is over.
      const float speed = runner->GetMovementSpeed();
      LevelBehaviour::RaceStarted.Invoke();

      int knockouts = 0;
      double out = 0;
      bool wasOut = false, startedEarly = false;
      // The condition also does the measuring: it sees the state before each frame, and a disabled
      // runner is one that is knocked out.
      const RunSeen run = RunFor(*runner, 20, [&] {
            const bool isOut = !runner->enabled();
            // Counts only the change from running to knocked out, so one long knockout stays 1,
            // while a second hit after waking up would make 2.
            knockouts += isOut && !wasOut;
            // Adds a sixtieth of a second for each observation while out: 120 of them make 2
            // seconds, and the tolerance of 0.05 below is worth three.
            if (isOut) out += 1.0 / 60;
            wasOut = isOut;
            // The log must still be at rest while the runner is more than a unit short of the
            // piece, that is below z 19.
            startedEarly |= log->IsStarted && Z(*runner) < kPieceZ - 1;
            return Z(*runner) > passZ;
          });
      EXPECT_GT(run.furthest, passZ);
      EXPECT_FALSE(run.fell);
      EXPECT_EQ(knockouts, 1);
      EXPECT_NEAR(out, LogObstacle::kKnockoutSeconds, 0.05);
      EXPECT_FALSE(startedEarly);
      EXPECT_TRUE(log->IsStarted);
      EXPECT_FLOAT_EQ(runner->GetMovementSpeed(), speed);
      Clear();
    }
  }
}

}  // namespace
