// The areas as a level template names them: every editor field arrives, references resolve inside
// the instance, and a trigger binding with an action outside the fixed set is refused by name.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/anim/explodable.h"
#include "platform/render/text_mesh.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "tests/support/world_fixture.h"
#include "track/character_balancing_area.h"
#include "track/character_can_transform_collision.h"
#include "track/character_jump_area.h"
#include "track/character_low_ceiling_area.h"
#include "track/character_tight_corridor_area.h"
#include "track/event_trigger.h"
#include "track/gap_behaviour.h"
#include "track/obstacle_cam_start_behaviour.h"
#include "track/obstacle_end_behaviour.h"
#include "track/track_template_types.h"
#include "track/wall_destruct_area.h"
#include "track/wall_destruct_behaviour.h"

namespace {

// Builds a level from JSON text and checks what comes out. The fixture fills a registry with
// component types, Read parses text against it, Instantiate turns the result into objects, and On
// fetches a component from a named child of the root. kLevel is the one good level; the other
// tests feed in an action that must be refused and query the registry with no level at all. In the
// text a "ref" names an "id", which may stand on an object or on a component and may be declared
// further down.
const char* kLevel = R"({"root": {"name": "Level", "children": [
  {"name": "Cam", "components": [{"type": "VirtualCamera"}, {"type": "ObstacleCamStartBehaviour", "id": "camStart",
                                   "_obstacleCam": {"ref": "Cam"}}], "id": "Cam"},
  {"name": "Ceiling", "components": [{"type": "CharacterLowCeilingArea", "_needCharacterState": "Skinny",
                                       "_obstacleCamStartBehaviour": {"ref": "camStart"}}]},
  {"name": "Corridor", "components": [{"type": "CharacterTightCorridorArea", "_needCharacterState": "Fit"}]},
  {"name": "Beam", "components": [{"type": "CharacterBalancingArea", "_needCharacterState": "Fat",
                                    "_beamPieces": [{"ref": "piece1"}, {"ref": "piece2"}]}],
   "children": [{"name": "Piece 1", "id": "piece1", "active": false}, {"name": "Piece 2", "id": "piece2", "active": false}]},
  {"name": "Jump", "components": [{"type": "CharacterJumpArea", "_endPosition": {"ref": "jumpEnd"},
                                    "_yOffsetPosition": {"ref": "jumpTop"}, "_jumpCompleteSecond": 0.8}],
   "children": [{"name": "End", "id": "jumpEnd", "transform": {"position": [0, 2, 12]}},
                {"name": "Top", "id": "jumpTop", "transform": {"position": [0, 5, 8]}}]},
  {"name": "Lock", "components": [{"type": "CharacterCanTransformCollision", "_canTransform": true}]},
  {"name": "Gap", "components": [{"type": "GapBehaviour"}]},
  {"name": "End", "components": [{"type": "ObstacleEndBehaviour", "_isSlowDownArea": true}]},
  {"name": "Gate", "id": "gate"},
  {"name": "Crate", "id": "crate", "components": [{"type": "Explodable"}]},
  {"name": "Trigger", "components": [{"type": "EventTrigger", "_onTriggerEvents": [
     {"target": {"ref": "gate"}, "action": "SetActive", "active": false},
     {"target": {"ref": "crate"}, "action": "Explode"}]}]},
  {"name": "Finale", "components": [{"type": "WallDestructArea", "_wallList": [{"ref": "wall1"}]}]},
  {"name": "Wall 1", "id": "wall1", "components": [{"type": "Explodable"},
     {"type": "WallDestructBehaviour", "_explodable": {"ref": "wall1"}, "_multiplierText": {"ref": "label1"},
      "_multiplier": 3}],
   "children": [{"name": "Label", "id": "label1", "components": [{"type": "TextMesh"}]}]}
]}})";

class AreaTemplates : public testing_support::WorldFixture {
 protected:
  AreaTemplates() {
    // Both sets are needed, because the level mixes platform components such as VirtualCamera,
    // Explodable and TextMesh with those of the track.
    engine::RegisterPlatformTemplateTypes(registry);
    RegisterTrackTemplateTypes(registry);
  }
  // Gives null and fills error when the text is refused. The path passed here as the file name is
  // what the error message is expected to quote.
  std::shared_ptr<const engine::Template> Read(const std::string& text, std::string& error) {
    return engine::Template::Parse(text, "Levels/Level_Test", "Levels/Level_Test.json", error, registry);
  }
  template <class T>
  T& On(engine::GameObject& level, const std::string& child) {
    // Looks only at direct children, so nested objects such as the beam's pieces or the wall's
    // label have to be reached through the fields that refer to them.
    for (engine::Transform* c : level.transform().children())
      if (c->gameObject().name() == child)
        if (T* found = c->gameObject().GetComponent<T>()) return *found;
    ADD_FAILURE() << "no " << child;
    // There is no object to return a reference to, so after recording the failure the test is left
    // by an exception.
    throw std::runtime_error("missing " + child);
  }

  engine::TemplateRegistry registry;
};

TEST_F(AreaTemplates, EveryFieldArrivesAndReferencesStayInTheInstance) {
  std::string error;
  const auto level = Read(kLevel, error);
  ASSERT_NE(level, nullptr) << error;
  engine::GameObject* root = engine::Instantiate(*level);
  ASSERT_NE(root, nullptr);

  auto& ceiling = On<CharacterLowCeilingArea>(*root, "Ceiling");
  EXPECT_EQ(ceiling._needCharacterState, CharacterState::Skinny);
  // Here the id stands on the component itself, whereas the camera's own ref names an object.
  EXPECT_EQ(ceiling._obstacleCamStartBehaviour.Get(), &On<ObstacleCamStartBehaviour>(*root, "Cam"));
  EXPECT_EQ(On<CharacterTightCorridorArea>(*root, "Corridor")._needCharacterState, CharacterState::Fit);

  auto& beam = On<CharacterBalancingArea>(*root, "Beam");
  EXPECT_EQ(beam._needCharacterState, CharacterState::Fat);
  // An assertion that ends the test, since the lines below index into the list.
  ASSERT_EQ(beam._beamPieces.size(), 2u);
  EXPECT_EQ(beam._beamPieces[1]->name(), "Piece 2");
  // The pieces start inactive and are found all the same: a reference does not need its target to
  // be active.
  EXPECT_FALSE(beam._beamPieces[0]->activeSelf());

  auto& jump = On<CharacterJumpArea>(*root, "Jump");
  ASSERT_TRUE(jump._endPosition && jump._yOffsetPosition);
  // The marker is a child of Jump, but neither Jump nor the root sets a transform, so its local
  // position is also its position in the world.
  EXPECT_EQ(jump._endPosition->position(), (engine::Vector3{0, 2, 12}));
  EXPECT_EQ(jump._yOffsetPosition->gameObject().name(), "Top");
  EXPECT_FLOAT_EQ(jump._jumpCompleteSecond, 0.8f);

  EXPECT_TRUE(On<CharacterCanTransformCollision>(*root, "Lock")._canTransform);
  EXPECT_TRUE(On<ObstacleEndBehaviour>(*root, "End")._isSlowDownArea);
  // This marker sets no field in the level, so finding it is the whole check; On fails the test if
  // it is absent.
  On<GapBehaviour>(*root, "Gap");

  auto& trigger = On<EventTrigger>(*root, "Trigger");
  ASSERT_EQ(trigger._onTriggerEvents.size(), 2u);
  EXPECT_EQ(trigger._onTriggerEvents[0].action, TriggerAction::SetActive);
  EXPECT_FALSE(trigger._onTriggerEvents[0].active);
  EXPECT_EQ(trigger._onTriggerEvents[1].target->name(), "Crate");
  // Runs the bindings directly, without a collider or a step, to show that the targets read from
  // text are live objects: the gate is switched off and the crate explodes.
  trigger.Invoke();
  EXPECT_FALSE(trigger._onTriggerEvents[0].target->activeSelf());
  EXPECT_TRUE(On<engine::Explodable>(*root, "Crate").exploded());

  auto& finale = On<WallDestructArea>(*root, "Finale");
  ASSERT_EQ(finale._wallList.size(), 1u);
  auto& wall = On<WallDestructBehaviour>(*root, "Wall 1");
  EXPECT_EQ(finale._wallList[0].Get(), &wall.gameObject());
  // The same ref, wall1, was used in the finale's list, where it gave the object. Here the field
  // holds an Explodable, so it gives that component of the object.
  EXPECT_EQ(wall._explodable.Get(), wall.GetComponent<engine::Explodable>());
  EXPECT_EQ(wall._multiplier, 3);
  ASSERT_TRUE(wall._multiplierText);
  // The level sets no text on the label, so "x3" must have been made from the multiplier of 3.
  // That needs both the number and the label reference to be in place first.
  EXPECT_EQ(wall._multiplierText->text(), "x3") << "the label is written once the fields are in";

  // A second instance refers to its own objects.
  engine::GameObject* again = engine::Instantiate(*level);
  ASSERT_NE(again, nullptr);
  // If references were resolved once for the template and not for each instance, both beams would
  // hold the same piece.
  EXPECT_NE(On<CharacterBalancingArea>(*again, "Beam")._beamPieces[0].Get(), beam._beamPieces[0].Get());
}

TEST_F(AreaTemplates, AnActionOutsideTheSetIsRefusedByName) {
  // The target is an explicit null, so no unresolved reference can be the cause and the refusal
  // rests on the action's name.
  const std::string text = R"({"root": {"name": "Level", "children": [
    {"name": "Trigger", "components": [{"type": "EventTrigger", "_onTriggerEvents": [
       {"target": null, "action": "Launch"}]}]}]}})";
  std::string error;
  // The text is refused on parsing, before any object is made. The message has to lead to the
  // mistake by file, field and value, and to list the names that are allowed.
  EXPECT_EQ(Read(text, error), nullptr);
  EXPECT_NE(error.find("Levels/Level_Test.json"), std::string::npos) << error;
  EXPECT_NE(error.find("_onTriggerEvents"), std::string::npos) << error;
  EXPECT_NE(error.find("'Launch' is not one of SetActive, Destroy, Play, Stop, Explode"), std::string::npos) << error;
}

TEST_F(AreaTemplates, TheStateTestingAreasAreKnownByTheirBase) {
  // The base is registered under its own name as well, not just the areas derived from it.
  const engine::ComponentType* base = registry.Find("CharacterStateCollision");
  ASSERT_NE(base, nullptr);
  for (const char* name : {"CharacterLowCeilingArea", "CharacterTightCorridorArea", "CharacterBalancingArea",
                           "CharacterJumpArea"}) {
    const engine::ComponentType* type = registry.Find(name);
    ASSERT_NE(type, nullptr) << name;
    // Asks by C++ type and not by name, so the registry has to know the inheritance. The field
    // declared for the base must also be found through each derived type, or a level could not set
    // it there.
    EXPECT_TRUE(type->IsA(typeid(CharacterStateCollision))) << name;
    EXPECT_NE(type->fields.Find("_needCharacterState"), nullptr) << name;
  }
}

}  // namespace
