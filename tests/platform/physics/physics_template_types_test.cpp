// The physics types in templates: a level read from JSON has colliders, movers and bodies with
// their fields set and working; wrong values are refused with the field named.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/physics/physics_template_types.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "tests/platform/physics/physics_fixture.h"

namespace physics_test {
namespace {

using engine::LayerMask;

// A component of the game's kind, with a mask and a collider set in the editor.
class Looker : public engine::Component {
 public:
  // The level text gives this as a list of layer names and the parsed value is a bit mask, one bit
  // per layer number.
  LayerMask mask;
  // Set in JSON by {"ref": id}, where the id is a component's own "id" and not its object's. The
  // type is the base Collider, so the BoxCollider called areaBox fits.
  engine::Ref<engine::Collider> target;
  static void DescribeTemplate(engine::ComponentFields<Looker>& f) {
    // These strings are the JSON keys, so they must stay the same as the keys used in kLevel and
    // in the refusal rows.
    f.Field("mask", &Looker::mask).Field("target", &Looker::target);
  }
};

class PhysicsTemplateTest : public PhysicsFixture {
 protected:
  // Both registrations must come before the first Read, because Parse looks up component types in
  // this registry. Looker is added separately as it belongs to the test and not to the physics
  // module.
  PhysicsTemplateTest() {
    engine::RegisterPhysicsTemplateTypes(registry);
    registry.Component<Looker>("Looker");
  }
  // Gives null when the text is refused and leaves the reason in error, so callers check the
  // pointer first and then print or search error.
  std::shared_ptr<const engine::Template> Read(const std::string& text, std::string& error) {
    return engine::Template::Parse(text, "Levels/Test", "Levels/Test", error, registry);
  }
  engine::TemplateRegistry registry;
};

// Positions are chosen so nothing overlaps by accident. The floor's top is -0.5 + 1/2 = 0. The
// area's box is centred at y 1 + 0.5 = 1.5 and is 3 high, so it spans y 0 to 3, and z 5 to 7. The
// crate at x 4 and the ball at x -4 stay clear of the runner's path along x 0.
const char* kLevel = R"({"root": {"name": "Level", "children": [
  {"name": "Floor", "transform": {"position": [0, -0.5, 0]},
   "components": [{"type": "BoxCollider", "size": [20, 1, 100]}]},
  {"id": "area", "name": "Area", "transform": {"position": [0, 1, 6]},
   "components": [{"type": "BoxCollider", "id": "areaBox", "isTrigger": true, "center": [0, 0.5, 0], "size": [4, 3, 2]}]},
  {"name": "Runner", "tag": "Player", "layer": "Character", "transform": {"position": [0, 1.2, 0], "scale": [1, 1.2, 1]},
   "components": [{"type": "CharacterController", "center": [0, 0, 0], "radius": 0.4, "height": 2,
                   "slopeLimit": 50, "stepOffset": 0.25, "skinWidth": 0.05}]},
  {"name": "Crate", "transform": {"position": [4, 3, 0]},
   "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "mass": 2.5, "drag": 0.1, "useGravity": true, "isKinematic": false}]},
  {"name": "Ball", "transform": {"position": [-4, 0.3, 0]},
   "components": [{"type": "SphereCollider", "radius": 0.3, "center": [0, 0, 0]}, {"type": "Rigidbody", "isKinematic": true}]},
  {"name": "Pill", "transform": {"position": [8, 0.5, 0]},
   "components": [{"type": "CapsuleCollider", "direction": "X", "radius": 0.5, "height": 3}]},
  {"name": "Eyes", "components": [{"type": "Looker", "mask": ["Default", "Character"], "target": {"ref": "areaBox"}}]}
]}})";

TEST_F(PhysicsTemplateTest, ALevelReadFromATemplateHasItsFieldsAndWorks) {
  std::string error;
  const auto level = Read(kLevel, error);
  ASSERT_NE(level, nullptr) << error;
  engine::GameObject* root = engine::Instantiate(*level);
  ASSERT_NE(root, nullptr);
  // Paths are relative to the root. Each must name a child that exists, since the result is
  // dereferenced at once.
  auto find = [&](const char* path) -> engine::GameObject& { return root->transform().Find(path)->gameObject(); };

  auto& area = *find("Area").GetComponent<engine::BoxCollider>();
  EXPECT_TRUE(area.isTrigger());
  EXPECT_EQ(area.center(), Vector3(0, 0.5f, 0));
  EXPECT_EQ(area.size(), Vector3(4, 3, 2));
  auto& runner = *find("Runner").GetComponent<engine::CharacterController>();
  EXPECT_EQ(runner.gameObject().layer(), engine::LayerMask::NameToLayer("Character"));  // a layer by name
  EXPECT_FLOAT_EQ(runner.radius(), 0.4f);
  EXPECT_FLOAT_EQ(runner.height(), 2);
  EXPECT_FLOAT_EQ(runner.slopeLimit(), 50);
  EXPECT_FLOAT_EQ(runner.stepOffset(), 0.25f);
  EXPECT_FLOAT_EQ(runner.skinWidth(), 0.05f);
  auto& crate = *find("Crate").GetComponent<engine::Rigidbody>();
  EXPECT_FLOAT_EQ(crate.mass(), 2.5f);
  EXPECT_FLOAT_EQ(crate.drag(), 0.1f);
  EXPECT_TRUE(crate.useGravity());
  EXPECT_FALSE(crate.isKinematic());
  EXPECT_TRUE(find("Ball").GetComponent<engine::Rigidbody>()->isKinematic());
  EXPECT_FLOAT_EQ(find("Ball").GetComponent<engine::SphereCollider>()->radius(), 0.3f);
  auto& pill = *find("Pill").GetComponent<engine::CapsuleCollider>();
  EXPECT_EQ(pill.direction(), engine::CapsuleDirection::X);
  EXPECT_FLOAT_EQ(pill.height(), 3);
  auto& eyes = *find("Eyes").GetComponent<Looker>();
  // Default is layer 0 and Character is layer 8, so the mask is (1 << 0) | (1 << 8) = 0x101.
  EXPECT_EQ(eyes.mask.value, 0x101);
  // The reference leads to the very component created in this instance, which is why addresses are
  // compared.
  EXPECT_EQ(eyes.target.Get(), &area);

  // And it works: the crate falls onto the floor, the scaled runner stands on it (its capsule is
  // 2.4 tall) and walks into the area.
  Listen(area);
  // The crate has 2.5 units to fall, from y 3 to y 0.5, which takes about 0.7 s. A hundred steps
  // of 0.02 s leave ample time to settle.
  Step(100);
  EXPECT_NEAR(crate.position().y, 0.5f, 1e-3f);
  // Pushes the runner down against the floor so that isGrounded has a contact to report. Its half
  // height is 2 * 1.2 / 2 = 1.2, so it is already standing and must not sink.
  runner.Move({0, -1, 0});
  EXPECT_TRUE(runner.isGrounded());
  EXPECT_NEAR(runner.transform().position().y, 1.2f, 1e-4f);
  // Puts the runner's centre at z 5, on the area's near face, so its 0.4 radius reaches in to z
  // 5.4. The step after it delivers the trigger hook.
  runner.Move({0, 0, 5});
  Step();
  // Nothing has emptied the events since Listen, so this also shows that no other object entered
  // the area during the hundred steps.
  EXPECT_EQ(Take(), std::vector<std::string>{"Area enter Runner"});
  engine::RaycastHit hit;
  // At height 1 the ray meets the runner at z 5 - 0.4 = 4.6, ahead of the area's face at z 5. The
  // runner is on the Character layer, so the hit depends on that bit of the mask read from JSON.
  ASSERT_TRUE(engine::Physics::Raycast({0, 1, -5}, {0, 0, 1}, 100, eyes.mask, hit));
  EXPECT_EQ(hit.collider, &runner);
}

TEST_F(PhysicsTemplateTest, WrongValuesAreRefused) {
  struct Row {
    const char* component;
    const char* expected;  // in the error
  };
  // One row for each way to be wrong: an unknown enum name, a string for a number, too few numbers
  // in a vector, a field the type lacks, an unknown layer in a list, and a bare string where a
  // list is needed.
  const Row rows[] = {
      {R"({"type": "CapsuleCollider", "direction": "W"})", "'W' is not one of X, Y, Z"},
      {R"({"type": "SphereCollider", "radius": "big"})", "field 'radius'"},
      {R"({"type": "BoxCollider", "size": [1, 2]})", "field 'size'"},
      {R"({"type": "Rigidbody", "weight": 3})", "field 'weight'"},
      {R"({"type": "Looker", "mask": ["Default", "Nowhere"]})", "there is no layer named 'Nowhere'"},
      {R"({"type": "Looker", "mask": "Default"})", "expected a mask number or a list of layer names"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.component);
    std::string error;
    // Wraps the row's component in the smallest template that can hold it, so the component is the
    // only thing to refuse.
    const auto t = Read(std::string(R"({"root": {"name": "Thing", "components": [)") + row.component + "]}}", error);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(error.find(row.expected), std::string::npos) << error;
  }
  std::string error;
  // The layer here belongs to the object and not to a component's field, so the message names the
  // object instead.
  EXPECT_EQ(Read(R"({"root": {"name": "Thing", "layer": "Nowhere"}})", error), nullptr);
  EXPECT_NE(error.find("object 'Thing', layer: 'Nowhere' names no layer"), std::string::npos) << error;

  // A value of the right kind that the type refuses: a warning, and the default stays.
  const auto t = Read(R"({"root": {"name": "Thing", "components": [{"type": "SphereCollider", "radius": -2},
                                                                    {"type": "Rigidbody", "mass": 0}]}})",
                      error);
  // Parsing succeeds because -2 and 0 are proper numbers. Only their range is wrong, and that does
  // not cost the whole template.
  ASSERT_NE(t, nullptr) << error;
  engine::GameObject* thing = engine::Instantiate(*t);
  ASSERT_NE(thing, nullptr);
  EXPECT_FLOAT_EQ(thing->GetComponent<engine::SphereCollider>()->radius(), 0.5f);
  EXPECT_FLOAT_EQ(thing->GetComponent<engine::Rigidbody>()->mass(), 1.0f);
  // One warning for the radius and one for the mass.
  EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 2u);
}

}  // namespace
}  // namespace physics_test
