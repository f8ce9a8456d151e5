// The timed-action areas as a template names them: every editor field arrives under its name,
// references resolve inside the instance, and the defaults hold for fields left out.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "tests/support/world_fixture.h"
#include "track/character_bridge_area.h"
#include "track/character_elevator_area.h"
#include "track/character_wall_area.h"
#include "track/log_obstacle.h"
#include "track/log_start_behaviour.h"
#include "track/track_template_types.h"

namespace {

// Each area sits on a child of its own, so a test can find it by name. A "ref" points at the "id"
// of a node, and that node may come later in the text: Bridge's component names "plank" before the
// child that carries this id. The effect is written two ways, as a bare string on Bridge and as
// {"template": ...} on Wall, and both must give the same path. Plain holds four components with no
// fields, which leaves nothing but defaults to read.
const char* kLevel = R"({"root": {"name": "Level", "children": [
  {"name": "Effect", "id": "effectHolder"},
  {"name": "Bridge", "components": [{"type": "CharacterBridgeArea", "_needCharacterState": "Fat",
      "_bridge": {"ref": "plank"}, "_hitEffect": "Effects/Spark", "_hitPointTransform": {"ref": "hit"},
      "_headbuttDuration": 2}],
   "children": [{"name": "Plank", "id": "plank"}, {"name": "Hit", "id": "hit"}]},
  {"name": "Elevator", "components": [{"type": "CharacterElevatorArea", "_needCharacterState": "Skinny",
      "_moveObject": {"ref": "platform"}, "_characterParent": {"ref": "seat"}, "_elevatorEndPos": {"ref": "top"},
      "_duration": 0.8}],
   "children": [{"name": "Platform", "id": "platform", "children": [{"name": "Seat", "id": "seat"}]},
                {"name": "Top", "id": "top"}]},
  {"name": "Wall", "components": [{"type": "CharacterWallArea", "_needCharacterState": "Fit",
      "_punchDuration": 1, "_explodable": {"ref": "bricks"}, "_hitEffect": {"template": "Effects/Spark"}}],
   "children": [{"name": "Bricks", "id": "bricks", "components": [{"type": "Explodable"}]}]},
  {"name": "Log", "id": "log", "components": [{"type": "LogObstacle", "_rotateObject": {"ref": "body"},
      "_rotate": [3, 0, 0], "IsStarted": true}],
   "children": [{"name": "Body", "id": "body"}]},
  {"name": "Log start", "components": [{"type": "LogStartBehaviour", "_logObstacle": {"ref": "log"}}]},
  {"name": "Plain", "components": [{"type": "CharacterBridgeArea"}, {"type": "CharacterElevatorArea"},
      {"type": "CharacterWallArea"}, {"type": "LogObstacle"}]}
]}})";

// Both sets of types go into one registry because the level mixes them: Wall's area is a track
// type, while the Explodable on its Bricks child is an engine one.
class TimedTemplates : public testing_support::WorldFixture {
 protected:
  TimedTemplates() {
    engine::RegisterPlatformTemplateTypes(registry);
    RegisterTrackTemplateTypes(registry);
  }
  // Templates named by the areas must exist when the level is read.
  std::shared_ptr<const engine::Template> Read(const std::string& text, std::string& error) {
    // The lookup is replaced by a rule that knows one path, so no effect file is needed. On a
    // refusal it fills in why, and the second test looks for that path in the parse error. The
    // path is turned into a std::string first because a string_view cannot be joined with + to a
    // literal.
    const engine::ReadContext::Checker exists = [](std::string_view path, std::string& why) {
      if (path == "Effects/Spark") return true;
      why = "no template " + std::string(path);
      return false;
    };
    return engine::Template::Parse(text, "Levels/Level_Test", "Levels/Level_Test.json", error, registry, {}, exists);
  }
  // Finds a component on a named child and returns it by reference, so there is no null to hand
  // back when it is missing. gtest's ASSERT macros need a function returning void, hence a
  // recorded failure followed by a throw that ends the test. The message is the same whether the
  // child or the component is absent.
  template <class T>
  T& On(engine::GameObject& level, const std::string& child) {
    if (engine::Transform* c = level.transform().Find(child))
      if (T* found = c->gameObject().GetComponent<T>()) return *found;
    ADD_FAILURE() << "no " << child;
    throw std::runtime_error("missing " + child);
  }
  // Takes a path through several levels, such as "Elevator/Platform/Seat", and throws on a missing
  // step so that callers can dereference the result unchecked.
  engine::GameObject& Child(engine::GameObject& level, const std::string& path) {
    engine::Transform* t = level.transform().Find(path);
    if (t == nullptr) throw std::runtime_error("missing " + path);
    return t->gameObject();
  }

  engine::TemplateRegistry registry;
};

TEST_F(TimedTemplates, EveryFieldArrivesAndReferencesStayInTheInstance) {
  std::string error;
  const auto level = Read(kLevel, error);
  ASSERT_NE(level, nullptr) << error;
  engine::GameObject* root = engine::Instantiate(*level, nullptr, &world());
  ASSERT_NE(root, nullptr);

  auto& bridge = On<CharacterBridgeArea>(*root, "Bridge");
  EXPECT_EQ(bridge._needCharacterState, CharacterState::Fat);
  // Addresses are compared, not names, so a reference that led to some other object called Plank
  // would fail. The field's type decides what the same "ref" form yields: the object here, its
  // transform for _hitPointTransform, and a component for _explodable further down.
  EXPECT_EQ(bridge._bridge.Get(), &Child(*root, "Bridge/Plank"));
  EXPECT_EQ(bridge._hitPointTransform.Get(), &Child(*root, "Bridge/Hit").transform());
  EXPECT_EQ(bridge._hitEffect.path(), "Effects/Spark");
  EXPECT_FLOAT_EQ(bridge._headbuttDuration, 2);
  // This one has no entry in the JSON; it is run-time state and has to start out false.
  EXPECT_FALSE(bridge._used);

  auto& elevator = On<CharacterElevatorArea>(*root, "Elevator");
  EXPECT_EQ(elevator.GetNeedState(), CharacterState::Skinny);
  EXPECT_EQ(elevator._moveObject.Get(), &Child(*root, "Elevator/Platform"));
  EXPECT_EQ(elevator._characterParent.Get(), &Child(*root, "Elevator/Platform/Seat").transform());
  EXPECT_EQ(elevator._elevatorEndPos.Get(), &Child(*root, "Elevator/Top").transform());
  EXPECT_FLOAT_EQ(elevator._duration, 0.8f);

  auto& wall = On<CharacterWallArea>(*root, "Wall");
  EXPECT_EQ(wall._needCharacterState, CharacterState::Fit);
  EXPECT_FLOAT_EQ(wall._punchDuration, 1);
  EXPECT_EQ(wall._explodable.Get(), Child(*root, "Wall/Bricks").GetComponent<engine::Explodable>());
  EXPECT_EQ(wall._hitEffect.path(), "Effects/Spark");

  auto& log = On<LogObstacle>(*root, "Log");
  EXPECT_EQ(log._rotateObject.Get(), &Child(*root, "Log/Body"));
  EXPECT_EQ(log._rotate, engine::Vector3(3, 0, 0));
  EXPECT_TRUE(log.IsStarted);
  // The reference crosses from one child of the level to another, and it must reach the
  // LogObstacle component already found above.
  EXPECT_EQ(On<LogStartBehaviour>(*root, "Log start")._logObstacle.Get(), &log);

  engine::GameObject& plain = Child(*root, "Plain");
  EXPECT_FLOAT_EQ(plain.GetComponent<CharacterBridgeArea>()->_headbuttDuration, 1.46f);
  // An effect that was left out tests as false, which is how an area without one can be told from
  // an area with a path.
  EXPECT_FALSE(plain.GetComponent<CharacterBridgeArea>()->_hitEffect);
  EXPECT_FLOAT_EQ(plain.GetComponent<CharacterElevatorArea>()->_duration, 1.2f);
  EXPECT_FLOAT_EQ(plain.GetComponent<CharacterWallArea>()->_punchDuration, 1.43f);
  // The Log child sets this to true, so the two checks together show that the value came from the
  // template and not from the default.
  EXPECT_FALSE(plain.GetComponent<LogObstacle>()->IsStarted);
}

TEST_F(TimedTemplates, AMissingEffectTemplateIsRefusedNamingTheField) {
  std::string error;
  // Parsing itself must fail and return null; the level never gets as far as being instantiated.
  const auto level = Read(R"({"root": {"name": "Level", "children": [{"name": "Wall", "components": [
      {"type": "CharacterWallArea", "_hitEffect": "Effects/Nowhere"}]}]}})",
                          error);
  EXPECT_EQ(level, nullptr);
  // The parts are searched for one by one, so the wording and order of the message may change as
  // long as it still names the object's path, the component, the field and the template.
  for (const char* part : {"'Level/Wall'", "CharacterWallArea", "'_hitEffect'", "Effects/Nowhere"})
    EXPECT_NE(error.find(part), std::string::npos) << part << " in: " << error;
}

}  // namespace
