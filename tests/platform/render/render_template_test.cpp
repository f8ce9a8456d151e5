// Mesh renderers and 3D text read from templates: every field arrives, instances share the
// template's material until one writes its own, a written tree reads back the same, and a broken
// field is refused with the file, object and field named and nothing made.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/transform.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_template_types.h"
#include "platform/render/text_mesh.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Json;
using engine::MeshRenderer;
using engine::PrimitiveShape;
using engine::TextAlignment;
using engine::TextAnchor;
using engine::TextMesh;

// Shared by the fixture's tests, which rely on its layout: the wall's renderer and the label are
// reached by index in the JSON, and the post leaves out size and material so that their defaults
// can be checked.
const char* kWall = R"({"root": {
  "name": "Wall",
  "transform": {"position": [0, 0, 50]},
  "components": [
    {"type": "MeshRenderer", "shape": "Box", "center": [0, 1.5, 0], "size": [4, 3, 0.5],
     "material": {"name": "Brick", "color": [0.8, 0.3, 0.2, 1]}}
  ],
  "children": [
    {"name": "Label", "transform": {"position": [0, 1.5, -0.3]},
     "components": [{"type": "TextMesh", "text": "<b>x3</b>", "characterSize": 1.2, "fontSize": 48,
                     "color": "#FFCC00", "anchor": "LowerCenter", "alignment": "Right"}]},
    {"name": "Post", "components": [{"type": "MeshRenderer", "shape": "Cylinder", "enabled": false}]}
  ]}})";

class RenderTemplateTest : public testing_support::WorldFixture {
 protected:
  // The registry belongs to the fixture and gets only the render types, so these tests do not
  // depend on the platform's full registration.
  RenderTemplateTest() { engine::RegisterRenderTemplateTypes(registry); }

  // Uses EXPECT because a failing ASSERT returns without a value, which a function with a result
  // cannot do. It can therefore return null, and callers assert on the result before using it.
  std::shared_ptr<const engine::Template> Read(const std::string& text) {
    std::string error;
    auto t = engine::Template::Parse(text, "Prefabs/Wall", "Prefabs/Wall.json", error, registry);
    EXPECT_NE(t, nullptr) << error;
    return t;
  }

  engine::TemplateRegistry registry;
};

TEST_F(RenderTemplateTest, EveryFieldArrivesAndLeftOutOnesKeepTheirDefaults) {
  const auto t = Read(kWall);
  ASSERT_NE(t, nullptr);
  engine::GameObject* wall = engine::Instantiate(*t);
  ASSERT_NE(wall, nullptr);

  const auto& body = *wall->GetComponent<MeshRenderer>();
  EXPECT_EQ(body.shape(), PrimitiveShape::Box);
  EXPECT_EQ(body.center(), (engine::Vector3{0, 1.5f, 0}));
  EXPECT_EQ(body.size(), (engine::Vector3{4, 3, 0.5f}));
  ASSERT_NE(body.sharedMaterial(), nullptr);
  EXPECT_EQ(body.sharedMaterial()->name(), "Brick");
  EXPECT_FLOAT_EQ(body.sharedMaterial()->color().g, 0.3f);
  // The object's z of 50 and the shape's own centre of 1.5 in y add up to the world centre.
  EXPECT_EQ(body.bounds().center, (engine::Vector3{0, 1.5f, 50}));

  const auto& label = *wall->transform().Find("Label")->gameObject().GetComponent<TextMesh>();
  EXPECT_EQ(label.text(), "<b>x3</b>");
  EXPECT_FLOAT_EQ(label.characterSize(), 1.2f);
  EXPECT_EQ(label.fontSize(), 48);
  // The text form of a colour is scaled by 255: CC is 204, and 204 / 255 = 0.8.
  EXPECT_FLOAT_EQ(label.color().g, 0.8f);
  EXPECT_EQ(label.anchor(), TextAnchor::LowerCenter);
  EXPECT_EQ(label.alignment(), TextAlignment::Right);

  const auto& post = *wall->transform().Find("Post")->gameObject().GetComponent<MeshRenderer>();
  EXPECT_EQ(post.shape(), PrimitiveShape::Cylinder);
  EXPECT_FALSE(post.enabled());
  // The template gives the post neither a size nor a material: the size falls back to one on each
  // axis and the material stays null.
  EXPECT_EQ(post.size(), engine::Vector3::one());
  EXPECT_EQ(post.sharedMaterial(), nullptr);
}

TEST_F(RenderTemplateTest, InstancesShareTheMaterialUntilOneWritesItsOwn) {
  const auto t = Read(kWall);
  ASSERT_NE(t, nullptr);
  auto& a = *engine::Instantiate(*t)->GetComponent<MeshRenderer>();
  auto& b = *engine::Instantiate(*t)->GetComponent<MeshRenderer>();
  // Pointer equality: both instances hold the same material object, not two equal ones.
  EXPECT_EQ(a.sharedMaterial(), b.sharedMaterial());
  // material() gives this renderer its own copy first, so the new alpha of 0.5 lands there and not
  // in the material the template holds.
  a.material().SetColor({0.8f, 0.3f, 0.2f, 0.5f});
  EXPECT_FLOAT_EQ(b.sharedMaterial()->color().a, 1.0f);
  // A third instance still starts from the template's untouched material.
  auto& c = *engine::Instantiate(*t)->GetComponent<MeshRenderer>();
  EXPECT_FLOAT_EQ(c.sharedMaterial()->color().a, 1.0f);
}

TEST_F(RenderTemplateTest, AWrittenTreeReadsBackTheSame) {
  const auto t = Read(kWall);
  ASSERT_NE(t, nullptr);
  engine::GameObject* wall = engine::Instantiate(*t);
  std::vector<std::string> warnings;
  // Anything the writer cannot express would be reported in warnings, so the empty list is part of
  // the round trip.
  const Json written = engine::WriteTemplate(*wall, registry, &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(written["root"]["components"][0]["shape"], "Box");
  EXPECT_EQ(written["root"]["children"][0]["components"][0]["anchor"], "LowerCenter");
  // Going through text puts the writer's output past the same parser and field checks as a
  // template file.
  const auto again = Read(written.dump());
  ASSERT_NE(again, nullptr);
  // The second writing is compared with the first, not with kWall, whose text leaves out fields
  // and need not match the writer's choice of what to put down.
  EXPECT_EQ(engine::WriteTemplate(*engine::Instantiate(*again), registry), written);
}

TEST_F(RenderTemplateTest, BrokenFieldsAreRefusedNamingTheFileObjectAndField) {
  struct Case {
    // Changes one thing in a freshly parsed root; error is the piece of the message that this must
    // produce.
    std::function<void(Json& root)> spoil;
    const char* error;
  };
  // The Json& return type is essential here and in label: a lambda without it returns a copy, the
  // damage would be lost and the template would parse.
  const auto body = [](Json& r) -> Json& { return r["components"][0]; };
  const auto label = [](Json& r) -> Json& { return r["children"][0]["components"][0]; };
  // The texts are matched as substrings, so a row may start in the middle of the message or stop
  // early, as the one for 'Middle' does after the first allowed name. Misspelled members such as
  // 'colour' are added beside the valid ones, so the error comes from the extra name alone.
  const Case cases[] = {
      {[&](Json& r) { body(r)["shape"] = "Cone"; },
       "object 'Wall', component 'MeshRenderer', field 'shape': 'Cone' is not one of Box, Sphere, Capsule, Cylinder, Plane"},
      {[&](Json& r) { body(r)["size"] = "big"; }, "component 'MeshRenderer', field 'size': expected [x, y, z]"},
      {[&](Json& r) { body(r)["colour"] = "#FF0000"; }, "component 'MeshRenderer', field 'colour': there is no such field"},
      {[&](Json& r) { body(r)["material"]["colour"] = "#FF0000"; },
       "field 'material', colour: a material has no member of that name"},
      {[&](Json& r) { label(r)["anchor"] = "Middle"; },
       "object 'Wall/Label', component 'TextMesh', field 'anchor': 'Middle' is not one of UpperLeft"},
      {[&](Json& r) { label(r)["alignment"] = 7; }, "component 'TextMesh', field 'alignment': the number 7 names no value"},
      {[&](Json& r) { label(r)["fontSize"] = 1.5; }, "component 'TextMesh', field 'fontSize': expected a whole number"},
      {[&](Json& r) { label(r)["text"] = 3; }, "component 'TextMesh', field 'text': expected a string"},
  };
  for (const Case& c : cases) {
    // Parsed anew for each row, so that damage from earlier rows does not pile up and hide the
    // error wanted here.
    Json file = Json::parse(kWall);
    c.spoil(file["root"]);
    std::string error;
    // Taken just before the parse: a refused template must leave the number of objects in the
    // world unchanged.
    const std::size_t before = world().ObjectCount();
    EXPECT_EQ(engine::Template::Parse(file.dump(), "Prefabs/Wall", "Prefabs/Wall.json", error, registry), nullptr)
        << c.error;
    EXPECT_NE(error.find("Prefabs/Wall.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << "wanted: " << c.error << "\n   got: " << error;
    EXPECT_EQ(world().ObjectCount(), before);
  }
}

// Starts from an empty registry of its own, so the two types can only come from the platform's
// registration. The fixture above registers them directly and would not notice if the platform
// left them out.
TEST(RenderTemplateTypes, ThePlatformRegistersThemWithTheRest) {
  engine::TemplateRegistry registry;
  engine::RegisterPlatformTemplateTypes(registry);
  EXPECT_NE(registry.Find("MeshRenderer"), nullptr);
  EXPECT_NE(registry.Find("TextMesh"), nullptr);
}

}  // namespace
