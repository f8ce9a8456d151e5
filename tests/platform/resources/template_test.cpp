// Templates: reading object trees from JSON, instantiating independent copies with their
// references remapped, writing them back, and refusing broken files in full.

#include <gtest/gtest.h>

#include "platform/resources/template.h"
#include "platform/resources/template_scene.h"
#include "tests/platform/resources/template_fixture.h"

namespace template_test {
namespace {

using engine::GameObject;
using engine::Resources;

// References are crossed on purpose. The lead names "scout" and "tail" before either appears in
// the text, the scout's Runner points back to "lead", and the lead's squad contains the lead
// itself. "scout" is the id of an object, while "lead" and "tail" are ids of components, so both
// kinds of target are covered.
const char* kSquad = R"({
  "format": 1,
  "root": {
    "name": "Squad", "tag": "Player", "layer": 3,
    "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [
      {"type": "Mover", "id": "lead", "speed": 5.5, "laps": 3, "loop": true, "label": "leader",
       "target": [0, 0, 10], "tint": "#FF000080", "mode": "Run", "marks": [1, 2, 3],
       "follow": {"ref": "scout"}, "partner": {"ref": "scout"}, "squad": [{"ref": "lead"}, {"ref": "tail"}],
       "skin": {"name": "Red", "color": [1, 0, 0, 1]},
       "settings": {"weight": 2.5, "anchor": {"ref": "scout"}}}
    ],
    "children": [
      {"id": "scout", "name": "Scout", "transform": {"position": [0, 0, 1]},
       "components": [{"type": "Runner", "stamina": 7, "partner": {"ref": "lead"}}]},
      {"name": "Rear", "active": false,
       "components": [{"type": "Mover", "id": "tail", "enabled": false, "speed": 1}]}
    ]
  }
})";

// Follows one file from disk to live objects. Values are compared with the JSON above, and
// references with the addresses of the new objects, since a reference has to end at this
// instance's own parts.
TEST_F(TemplateTest, InstanceCarriesEveryFieldAndItsOwnReferences) {
  WriteFile("Squads/A", kSquad);
  const auto squad = Resources::Load("Squads/A");
  ASSERT_NE(squad, nullptr) << log().Messages().back();
  GameObject* root = engine::Instantiate(*squad);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name(), "Squad");
  EXPECT_EQ(root->tag(), "Player");
  EXPECT_EQ(root->layer(), 3);
  EXPECT_EQ(root->transform().localPosition(), engine::Vector3(1, 2, 3));
  EXPECT_NEAR(root->transform().localEulerAngles().y, 90, 1e-3);
  GameObject* scout = root->transform().Find("Scout") ? &root->transform().Find("Scout")->gameObject() : nullptr;
  ASSERT_NE(scout, nullptr);
  GameObject& rear = root->transform().Find("Rear")->gameObject();

  Mover& lead = *root->GetComponent<Mover>();
  EXPECT_FLOAT_EQ(lead.speed, 5.5f);
  EXPECT_EQ(lead.laps, 3);
  EXPECT_TRUE(lead.loop);
  EXPECT_EQ(lead.label, "leader");
  EXPECT_EQ(lead.target, engine::Vector3(0, 0, 10));
  // The last two hex digits are the alpha: 80 is 128, so the expected value is 128 / 255, about
  // 0.502.
  EXPECT_NEAR(lead.tint.a, 128.0f / 255, 1e-6);
  EXPECT_EQ(lead.mode, Mode::Run);
  EXPECT_EQ(lead.marks, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(lead.follow.Get(), scout);
  EXPECT_EQ(lead.partner.Get(), scout->GetComponent<Runner>());  // an object given for a component field
  ASSERT_EQ(lead.squad.size(), 2u);
  // A component may refer to itself; the entry resolves to the new lead.
  EXPECT_EQ(lead.squad[0].Get(), &lead);
  EXPECT_EQ(lead.squad[1].Get(), rear.GetComponent<Mover>());
  EXPECT_EQ(lead.skin->name(), "Red");
  EXPECT_FLOAT_EQ(lead.settings.weight, 2.5f);
  EXPECT_EQ(lead.settings.anchor.Get(), scout);

  Runner& runner = *scout->GetComponent<Runner>();
  EXPECT_EQ(runner.stamina, 7);
  // Runner's own table does not list partner, so this value shows that the fields of its base are
  // read as well.
  EXPECT_EQ(runner.partner.Get(), &lead);
  // Awake came after every field and every object were in place; the inactive one waits.
  EXPECT_FLOAT_EQ(lead.speedAtAwake, 5.5f);
  EXPECT_TRUE(runner.partnerAtAwake);
  EXPECT_FALSE(rear.activeSelf());
  EXPECT_FALSE(rear.GetComponent<Mover>()->enabled());
  // Still the initial -1 although the file gives this Mover a speed of 1: its object is inactive,
  // so Awake has not run.
  EXPECT_FLOAT_EQ(rear.GetComponent<Mover>()->speedAtAwake, -1);
}

// Two instances of one loaded template must share no objects and no field values, while assets
// such as the material stay common to both.
TEST_F(TemplateTest, InstancesAreIndependentCopies) {
  WriteFile("Squads/A", kSquad);
  const auto squad = Resources::Load("Squads/A");
  ASSERT_NE(squad, nullptr);
  GameObject* a = engine::Instantiate(*squad);
  GameObject* b = engine::Instantiate(*squad);
  Mover& leadA = *a->GetComponent<Mover>();
  Mover& leadB = *b->GetComponent<Mover>();
  EXPECT_NE(&leadA, &leadB);
  // Being under its own root is the point here: a reference left unmapped, or mapped to the other
  // copy, would fail one of these two checks.
  EXPECT_TRUE(leadA.partner->transform().IsChildOf(a->transform()));
  EXPECT_TRUE(leadB.partner->transform().IsChildOf(b->transform()));
  leadA.speed = 99;
  // Changing a plain number and growing a vector cover both a flat value and one with its own
  // storage; the other copy keeps its three marks.
  leadA.marks.push_back(4);
  EXPECT_FLOAT_EQ(leadB.speed, 5.5f);
  EXPECT_EQ(leadB.marks.size(), 3u);
  EXPECT_EQ(leadA.skin, leadB.skin);  // a material is a shared asset
  // The first tree is gone at once, so a and leadA must not be used from here on.
  world().DestroyImmediate(a);
  EXPECT_TRUE(leadB.partner);  // the other copy is untouched
}

// A round trip: file to objects, objects to JSON, JSON to a second set of objects, and those to
// JSON again. The two JSON values are compared whole, so a field that changes on the way is caught
// without being named here; the checks after that look at a few live values directly.
TEST_F(TemplateTest, WrittenTreeReadsBackTheSame) {
  WriteFile("Squads/A", kSquad);
  GameObject* first = engine::Instantiate(*Resources::Load("Squads/A"));
  ASSERT_NE(first, nullptr);
  std::vector<std::string> warnings;
  const engine::Json written = engine::WriteTemplate(*first, registry, &warnings);
  EXPECT_TRUE(warnings.empty());
  std::string error;
  // Parses from memory, with no file behind it; the error string is filled for the message should
  // the result be null.
  const auto reread = engine::Template::Parse(written.dump(2), "written", "written", error, registry);
  ASSERT_NE(reread, nullptr) << error;
  GameObject* second = engine::Instantiate(*reread);
  // Written again, the copy says exactly what the first one said (ids are by position).
  EXPECT_EQ(engine::WriteTemplate(*second, registry), written);
  Mover& lead = *second->GetComponent<Mover>();
  EXPECT_EQ(lead.partner->gameObject().name(), "Scout");
  EXPECT_TRUE(lead.partner->transform().IsChildOf(second->transform()));
  EXPECT_EQ(lead.mode, Mode::Run);
  EXPECT_FALSE(second->transform().Find("Rear")->gameObject().activeSelf());
}

// Covers two ways to name another template: "template" places a copy of it in the tree, while a
// spawn field merely keeps a reference. The placed coin gets the name "Gold" and the position
// given where it is placed, and still has the Mover from its own file.
TEST_F(TemplateTest, PlacedTemplatesAndTemplateReferences) {
  WriteFile("Prefabs/Coin", R"({"root": {"name": "Coin", "components": [{"type": "Mover", "speed": 1, "spawn": "Prefabs/Coin"}]}})");
  WriteFile("Scenes/Boot", R"({"objects": [
      {"name": "Bank", "children": [{"template": "Prefabs/Coin", "name": "Gold", "transform": {"position": [0, 5, 0]}}]},
      {"name": "Second root"}]})");
  const auto boot = Resources::Load("Scenes/Boot");
  ASSERT_NE(boot, nullptr) << log().Messages().back();
  // A file with "objects" has several roots, so this returns a list, in the order of the file.
  const auto roots = engine::InstantiateAll(*boot);
  ASSERT_EQ(roots.size(), 2u);
  engine::Transform* gold = roots[0]->transform().Find("Gold");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->localPosition(), engine::Vector3(0, 5, 0));
  Mover& coin = *gold->GetComponent<Mover>();
  // A template may refer to itself: the reference loads on first use.
  ASSERT_TRUE(coin.spawn);
  const auto again = coin.spawn.Get();
  ASSERT_NE(again, nullptr);
  // A template is named by its path, so this is not the "Coin" of its root object.
  EXPECT_EQ(again->name(), "Prefabs/Coin");
}

// Asking for a component the root does not have gives null, and the tree made on the way must not
// be left behind in the world.
TEST_F(TemplateTest, InstantiateForAComponentTheRootLacksRemovesTheInstance) {
  WriteFile("Bare", R"({"root": {"name": "Bare", "components": [{"type": "Other"}]}})");
  const auto bare = Resources::Load("Bare");
  ASSERT_NE(bare, nullptr);
  const std::size_t before = world().ObjectCount();
  EXPECT_EQ(engine::Instantiate<Mover>(*bare), nullptr);
  // Compared straight after the call, with no frame run in between, so the removal cannot be one
  // that waits for a later frame.
  EXPECT_EQ(world().ObjectCount(), before);
  EXPECT_EQ(log().CountContaining("its root has no template_test::Mover"), 1u);
}

// Runs a table of files with one fault in each. The message must name the file and contain the
// given part, which for most faults tells the object, component and field. Most cases leave out
// "format", which is allowed, so it is not what gets them refused.
TEST_F(TemplateTest, BrokenFilesAreRefusedWithWhereAndWhy) {
  struct Case {
    const char* text;
    const char* error;  // what the message must contain (besides the file)
  };
  // Places are written as a path of names, such as 'A/B' for a child, and a position in a list
  // counts from 0: in [1, "x", 3] the bad entry is [1]. Components without a type are counted from
  // 1 instead, as they have no name to give.
  const Case cases[] = {
      {"{ not json", "not valid JSON"},
      {R"([])", "a template is a JSON object"},
      {R"({"format": 2, "root": {}})", "\"format\" must be 1"},
      {R"({"root": {}, "objects": []})", "either \"root\" or \"objects\""},
      {R"({"root": {"name": "A", "colour": 1}})", "object 'A': unknown member 'colour'"},
      {R"({"root": {"name": "A", "components": [{"type": "Nope"}]}})", "object 'A', component 'Nope': there is no component type"},
      {R"({"root": {"name": "A", "components": [{"speed": 1}]}})", "object 'A': component 1 has no \"type\""},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "sped": 1}]}})",
       "object 'A', component 'Mover', field 'sped': there is no such field"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "speed": "fast"}]}})",
       "component 'Mover', field 'speed': expected a number, found a string"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "laps": 2.5}]}})", "field 'laps': expected a whole number"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "laps": 99999999999}]}})", "field 'laps': the number is out of range"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "target": [1, 2]}]}})", "field 'target': expected [x, y, z]"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "target": [1, "x", 3]}]}})", "field 'target'[1]: expected a number"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "tint": "#GG0000"}]}})", "is not a hex colour"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "mode": "Fly"}]}})", "'Fly' is not one of Walk, Run"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "mode": 7}]}})", "the number 7 names no value"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "marks": [1, "b"]}]}})", "field 'marks'[1]: expected a whole number"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "follow": {"ref": "ghost"}}]}})",
       "object 'A', component 'Mover', field 'follow': the reference 'ghost' names no object"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "follow": "ghost"}]}})", "expected a reference {\"ref\""},
      {R"({"root": {"name": "A", "id": "a", "components": [{"type": "Other", "id": "o"}, {"type": "Mover", "partner": {"ref": "o"}}]}})",
       "the reference 'o' names a Other, not a Mover"},
      {R"({"root": {"name": "A", "id": "a", "components": [{"type": "Other"}], "children": [{"name": "B", "components": [{"type": "Mover", "partner": {"ref": "a"}}]}]}})",
       "object 'A/B', component 'Mover', field 'partner': the object 'a' has no Mover"},
      {R"({"root": {"name": "A", "id": "x", "children": [{"name": "B", "id": "x"}]}})", "object 'A/B': the id 'x' is used twice"},
      {R"({"root": {"name": "A", "layer": 40}})", "a layer is from 0 to 31"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "spawn": "../etc/passwd"}]}})", "may not contain '.' or '..' parts"},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "spawn": "Prefabs/Missing"}]}})",
       "field 'spawn': the template 'Prefabs/Missing' does not exist"},
      {R"({"root": {"name": "A", "children": [{"template": "Loop/B"}]}})", "contains itself (Broken -> Loop/B -> Loop/A -> Loop/B)"},
      {R"({"root": {"name": "A", "transform": {"type": "Mover"}}})", "'Mover' is not a transform type"},
      {R"({"root": {"name": "A", "components": [{"type": "Transform"}]}})", "a transform type goes in \"transform\""},
      {R"({"root": {"name": "A", "components": [{"type": "Mover", "settings": {"weight": 1, "extra": 2}}]}})",
       "field 'settings', field 'extra': there is no such field"},
  };
  // These two place each other, so neither can be finished. The case that places Loop/B is
  // followed as Broken, Loop/B, Loop/A and then Loop/B again, and the repeat ends it. The files
  // stay the same for the whole table, so they are written once.
  WriteFile("Loop/A", R"({"root": {"name": "LA", "children": [{"template": "Loop/B"}]}})");
  WriteFile("Loop/B", R"({"root": {"name": "LB", "children": [{"template": "Loop/A"}]}})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same path gets new text in each round; without this, a result kept from an earlier round
    // could answer for it.
    Resources::ClearCache();
    WriteFile("Broken", c.text);
    const std::size_t before = world().ObjectCount();
    // TryLoad returns the error beside the null value, so the text can be checked without
    // searching the log.
    const Resources::LoadResult result = Resources::TryLoad("Broken");
    EXPECT_EQ(result.value, nullptr);
    EXPECT_NE(result.error.find("Broken"), std::string::npos) << result.error;  // the file
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_EQ(world().ObjectCount(), before);  // nothing of it in the world
  }
}

// What the JSON library itself refuses beyond syntax, and nesting deeper than any template's, are
// the reader's errors naming the file: neither ends the process (an uncaught out-of-range error
// aborted it, and the reader's recursion over 30,000 nested children overflowed the stack).
TEST_F(TemplateTest, NumbersBeyondRangeAndDeepNestingAreRefusedNamingTheFile) {
  // The number is pasted in as text, so values that no double can hold still reach the parser as
  // written.
  const auto withSpeed = [](const std::string& number) {
    return R"({"root": {"name": "A", "components": [{"type": "Mover", "speed": )" + number + "}]}}";
  };
  // Each step opens an object and an array, two levels of JSON. With the outer object and the
  // innermost one, 40 steps make 82 levels, well under 256, while 30,000 make 60,002.
  const auto nestedChildren = [](int depth) {
    std::string text = R"({"root": )";
    for (int i = 0; i < depth; ++i) text += R"({"name": "A", "children": [)";
    text += "{}";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "}";
  };
  // Brackets with nothing inside them: the depth alone must be refused, before it matters that
  // marks holds whole numbers.
  const auto nestedArray = [](int depth) {
    return R"({"root": {"name": "A", "components": [{"type": "Mover", "marks": )" + std::string(depth, '[') +
           std::string(depth, ']') + "}]}}";
  };
  // The range cases sit on both sides of two limits. A double ends near 1.8e308, so 4e400 and 400
  // nines fail in the JSON parser itself. A float ends near 3.4e38, so 1e308 parses but is refused
  // by the field, and 1e30 fits both.
  const struct {
    std::string name;
    std::string text;
    const char* error;  // empty: the file loads
  } cases[] = {
      {"4e400", withSpeed("4e400"), "not valid JSON"},
      {"400 digits", withSpeed(std::string(400, '9')), "not valid JSON"},
      {"-4e400", withSpeed("-4e400"), "not valid JSON"},
      {"1e30 (in range)", withSpeed("1e30"), ""},
      {"1e308 (a double, not a float)", withSpeed("1e308"), "field 'speed': the number is out of range"},
      {"children 30,000 deep", nestedChildren(30000), "nested deeper than 256 levels of JSON"},
      {"an array 100,000 deep", nestedArray(100000), "nested deeper than 256 levels of JSON"},
      {"children 40 deep (allowed)", nestedChildren(40), ""},
  };
  for (const auto& c : cases) {
    // Traces the short name, since the text of a deep case runs to hundreds of thousands of
    // characters.
    SCOPED_TRACE(c.name);
    Resources::ClearCache();
    WriteFile("Hostile", c.text);
    const Resources::LoadResult result = Resources::TryLoad("Hostile");
    // An empty error marks a file that must load; these cases keep the limits from being drawn too
    // tight.
    if (*c.error == '\0') {
      EXPECT_NE(result.value, nullptr) << result.error;
      continue;
    }
    EXPECT_EQ(result.value, nullptr);
    EXPECT_NE(result.error.find("Hostile"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

TEST_F(TemplateTest, PathsMustStayInsideTheDataFolder) {
  struct Case {
    const char* path;
    bool valid;
  };
  // Dots and spaces are fine within a name, as in "Level 2.v1"; a part that is just '.' or '..' is
  // not. Also refused are an empty path, an empty part from a doubled or trailing slash, a leading
  // slash, a backslash and a semicolon.
  const Case cases[] = {{"Levels/Level_A", true},   {"Levels/Level 2.v1", true}, {"", false},
                        {"/etc/passwd", false},     {"../secret", false},        {"Levels/../../x", false},
                        {"Levels//A", false},       {"Levels/A/", false},        {"Levels\\A", false},
                        {"Levels/A;rm", false},     {"./A", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Resources::IsValidPath(c.path), c.valid);
  }
  // A refused path and a missing file both give null, so the log has to tell them apart: one
  // message says refused, the other not found.
  EXPECT_EQ(Resources::Load("../secret"), nullptr);
  EXPECT_EQ(log().CountContaining("Template path '../secret' is refused"), 1u);
  EXPECT_EQ(Resources::Load("Levels/Nowhere"), nullptr);
  EXPECT_EQ(log().CountContaining("Template 'Levels/Nowhere' not found"), 1u);
}

}  // namespace
}  // namespace template_test

namespace template_test {
namespace {

// A template with several roots can serve as a scene. The second scene has no file, which shows
// what a load does when there is nothing to build.
TEST_F(TemplateTest, ScenesAreTemplatesToo) {
  WriteFile("Scenes/UI", R"({"objects": [{"name": "Canvas", "components": [{"type": "Mover", "speed": 3}]}, {"name": "Camera"}]})");
  engine::RegisterTemplateScene(world(), "UI", "Scenes/UI");
  engine::RegisterTemplateScene(world(), "Missing", "Scenes/Missing");
  auto& keeper = world().CreateGameObject("Keeper");
  // Marks the object to outlive scene changes; it has to last through both loads below.
  world().DontDestroyOnLoad(keeper);
  ASSERT_TRUE(world().LoadScene("UI"));
  EXPECT_NE(world().Find("Canvas"), nullptr);
  EXPECT_NE(world().Find("Camera"), nullptr);
  ASSERT_NE(world().FindObjectOfType<Mover>(), nullptr);
  EXPECT_FLOAT_EQ(world().FindObjectOfType<Mover>()->speed, 3);
  ASSERT_TRUE(world().LoadScene("Missing"));  // registered; its file is not there
  // The old scene is cleared even though the new one brings no objects, so the canvas is gone and
  // just the marked object is still found.
  EXPECT_EQ(world().Find("Canvas"), nullptr);
  EXPECT_NE(world().Find("Keeper"), nullptr);
  // One message in total, from registering and loading together.
  EXPECT_EQ(log().CountContaining("Template 'Scenes/Missing' not found"), 1u);
}

}  // namespace
}  // namespace template_test
