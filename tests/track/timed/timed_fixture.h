#pragma once
// The track of the obstacle-area tests with the timed-action areas on it: a bridge with its falling
// part and hit point, an elevator with its platform, seat and top marker, a wall with its
// destruction kit, and a rolling log with its start trigger. The impact effect the areas drop is a
// one-object template, "Effects/Spark", in the test's own data folder.

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <string>

#include "platform/anim/explodable.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/resources/resources.h"
#include "platform/resources/template_ref.h"
#include "tests/track/areas_fixture.h"
#include "track/character_bridge_area.h"
#include "track/character_elevator_area.h"
#include "track/character_wall_area.h"
#include "track/log_obstacle.h"
#include "track/log_start_behaviour.h"

namespace timed_test {

using areas_test::SpeedOf;
using engine::Vector3;

class TimedFixture : public areas_test::AreasFixture {
 protected:
  static constexpr const char* kEffectName = "Spark";
  // A wait or a tween lands within a frame of its time.
  static constexpr double kSlack = kStep + 1e-4;

  TimedFixture() {
    std::filesystem::create_directories(dataDir() + "/Effects");
    std::ofstream(dataDir() + "/Effects/Spark.json") << R"({"root": {"name": "Spark"}})";
    engine::Resources::SetRoot(dataDir());
    engine::Resources::ClearCache();
  }
  ~TimedFixture() override {
    engine::Resources::SetRoot("data");
    engine::Resources::ClearCache();
  }

  [[nodiscard]] double Now() { return world().time().Now(); }

  // The spark a timed area dropped under `parent`, or nullptr.
  [[nodiscard]] static engine::GameObject* SparkUnder(const engine::Transform& parent) {
    for (engine::Transform* child : parent.children())
      if (child->gameObject().name() == kEffectName) return &child->gameObject();
    return nullptr;
  }

  struct Bridge {
    CharacterBridgeArea* area;
    engine::GameObject* bridge;  // stands up (identity) at 2 units past the area's middle
    engine::Transform* hitPoint;
  };
  Bridge MakeBridge(float z, CharacterState need, float depth = 2) {
    auto& area = StateArea<CharacterBridgeArea>("Bridge area", z, need, depth);
    engine::GameObject& bridge = world().CreateGameObject("Bridge");
    bridge.transform().SetPosition({0, 0, z + 2});
    engine::GameObject& hit = world().CreateGameObject("Hit point");
    hit.transform().SetPosition({0, 1.5f, z + 1.8f});
    area._bridge = &bridge;
    area._hitPointTransform = &hit.transform();
    area._hitEffect = engine::TemplateRef(std::string("Effects/") + kEffectName);
    return {&area, &bridge, &hit.transform()};
  }

  struct Elevator {
    CharacterElevatorArea* area;
    engine::GameObject* platform;  // at the area's middle, on the floor
    engine::Transform* seat;
    engine::Transform* top;        // kRise above the platform
  };
  static constexpr float kRise = 3;
  Elevator MakeElevator(float z, CharacterState need, float depth = 2) {
    auto& area = StateArea<CharacterElevatorArea>("Elevator area", z, need, depth);
    engine::GameObject& platform = world().CreateGameObject("Platform");
    platform.transform().SetPosition({0, 0, z});
    engine::GameObject& seat = world().CreateGameObject("Seat");
    seat.transform().SetParent(&platform.transform(), false);
    engine::GameObject& top = world().CreateGameObject("Top");
    top.transform().SetPosition({0, kRise, z});
    area._moveObject = &platform;
    area._characterParent = &seat.transform();
    area._elevatorEndPos = &top.transform();
    return {&area, &platform, &seat.transform(), &top.transform()};
  }

  struct Wall {
    CharacterWallArea* area;
    engine::Explodable* explodable;  // 2 units past the area's middle
  };
  Wall MakeWall(float z, CharacterState need, float depth = 2) {
    auto& area = StateArea<CharacterWallArea>("Wall area", z, need, depth);
    engine::GameObject& wall = world().CreateGameObject("Wall");
    wall.transform().SetPosition({0, 1, z + 2});
    auto& explodable = wall.AddComponent<engine::Explodable>();
    explodable.SetPieceLifetime(0.02f);  // gone before the runner moves on
    area._explodable = &explodable;
    area._hitEffect = engine::TemplateRef(std::string("Effects/") + kEffectName);
    return {&area, &explodable};
  }

  struct Log {
    LogObstacle* log;
    engine::GameObject* body;  // the spinning part, lying along X
  };
  static inline const engine::Quaternion kLying = engine::Quaternion::Euler(0, 0, 90);
  // A log 1 unit deep across the lanes at z, spinning `spin` degrees a frame.
  Log MakeLog(float z, float spin = 4) {
    auto& log = Area<LogObstacle>("Log", z, 1);
    engine::GameObject& body = world().CreateGameObject("Log body");
    body.transform().SetParent(&log.transform(), false);
    body.transform().SetLocalRotation(kLying);
    log._rotateObject = &body;
    log._rotate = {spin, 0, 0};
    return {&log, &body};
  }
};

}  // namespace timed_test
