// Instantiating a level-sized template: 500 objects carrying 1,000 components with fields and
// references.

#include <string>

#include "benchmarks/figures.h"
#include "platform/core/world.h"
#include "platform/resources/template.h"

namespace {

// Carries one field of each kind the benchmark fills: float, int, string, vector and an object
// reference. The names given in DescribeTemplate are the keys LevelText writes, so a rename has to
// be made in both places.
class Part : public engine::Component {
 public:
  float speed = 0;
  int count = 0;
  std::string label;
  engine::Vector3 offset;
  engine::Ref<engine::GameObject> next;
  static void DescribeTemplate(engine::ComponentFields<Part>& f) {
    f.Field("speed", &Part::speed).Field("count", &Part::count).Field("label", &Part::label).Field("offset", &Part::offset).Field("next", &Part::next);
  }
};

class Marker : public engine::Component {
 public:
  bool on = false;
  static void DescribeTemplate(engine::ComponentFields<Marker>& f) { f.Field("on", &Marker::on); }
};

// A root with 499 children in rows of 10 under 50 group objects; two components per object.
std::string LevelText() {
  // Object i refers to object i - 1, so o11, a group, points at o10, the last child of the group
  // before it. The root has no predecessor and refers to itself.
  auto object = [](int i, const std::string& children) {
    std::string o = "{\"id\": \"o" + std::to_string(i) + "\", \"name\": \"Object " + std::to_string(i) +
                    "\", \"transform\": {\"position\": [" + std::to_string(i) + ", 0, 1]}, \"components\": [" +
                    "{\"type\": \"Part\", \"speed\": 2.5, \"count\": " + std::to_string(i) +
                    ", \"label\": \"part\", \"offset\": [1, 2, 3], \"next\": {\"ref\": \"o" + std::to_string(i == 0 ? 0 : i - 1) +
                    "\"}}, {\"type\": \"Marker\", \"on\": true}]";
    if (!children.empty()) o += ", \"children\": [" + children + "]";
    return o + "}";
  };
  // Index 0 is the root's. Each group takes its index before its children: the first is 1 with
  // children 2 to 10, the last is 491 with only 492 to 499, because the bound of 500 cuts its row
  // to eight.
  int next = 1;
  std::string groups;
  for (int g = 0; g < 50 && next < 500; ++g) {
    const int groupIndex = next++;
    std::string rows;
    for (int c = 0; c < 9 && next < 500; ++c) rows += (rows.empty() ? "" : ", ") + object(next++, "");
    groups += (groups.empty() ? "" : ", ") + object(groupIndex, rows);
  }
  return "{\"root\": " + object(0, groups) + "}";
}

struct Scene {
  engine::ManualClock clock;
  // Built on the clock above, so it must stay declared after it; members are destroyed in reverse
  // order.
  engine::World world{clock};
  engine::TemplateRegistry registry;
  std::shared_ptr<const engine::Template> level;
  Scene() {
    // Both names are the "type" strings in the level text and are registered before it is parsed.
    registry.Component<Part>("Part");
    registry.Component<Marker>("Marker");
    std::string error;
    level = engine::Template::Parse(LevelText(), "Level", "bench", error, registry);
    if (level == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
  }
};

void BM_TemplateInstantiate(benchmark::State& state) {
  Scene scene;
  // The count is checked too, because the "objects" counter below is a fixed 500.
  if (scene.level == nullptr || scene.level->objects().size() != 500) {
    state.SkipWithError("the level template did not read");
    return;
  }
  for (auto _ : state) {
    engine::GameObject* root = engine::Instantiate(*scene.level, nullptr, &scene.world);
    // Removing the copy is untimed, and keeps earlier copies from piling up in the world.
    state.PauseTiming();
    scene.world.DestroyImmediate(root);
    state.ResumeTiming();
  }
  state.counters["objects"] = 500;
}
BENCHMARK(BM_TemplateInstantiate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& r) {
    if (r.Has("BM_TemplateInstantiate"))
      bench::Figure("template_instantiate_us", r.Nanos("BM_TemplateInstantiate") / 1000.0, "us");
  });
}
