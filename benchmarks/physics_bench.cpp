// Physics: one fixed step of a level-sized world (two runners moving along a track of 300 static
// colliders and 60 trigger areas, 20 dynamic bodies, 10 look-ahead raycasts), a raycast and a Move.

#include <string>
#include <vector>

#include "benchmarks/figures.h"
#include "platform/core/world.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace {

using engine::Vector3;

constexpr float kStep = static_cast<float>(engine::Time::kDefaultFixedDeltaTime);
// Ten sections of 30 units. Runners go back to the start once past z = 290, 10 short of the end,
// so they stay over a floor.
constexpr float kTrackLength = 300;

// Counts what it hears, as an obstacle area's script would look at it.
class Area : public engine::Component {
 public:
  // Each callback changes this count, so an event costs a virtual call, and on entry a tag
  // comparison, with next to no script work.
  long heard = 0;

 protected:
  void OnTriggerEnter(engine::Collider& other) override { heard += other.CompareTag("Player") ? 1 : 2; }
  void OnTriggerStay(engine::Collider&) override { ++heard; }
  void OnTriggerExit(engine::Collider&) override { --heard; }
};

// The world every benchmark here builds for itself. Member order matters: world is constructed
// from clock, and physics is a reference taken from world. The runners and bodies lists hold plain
// pointers to components made through world, so they are only good while this object lives.
struct Level {
  engine::ManualClock clock;
  engine::World world{clock};
  engine::PhysicsModule& physics = world.Module<engine::PhysicsModule>();
  std::vector<engine::CharacterController*> runners;
  std::vector<engine::Rigidbody*> bodies;
  int statics = 0, triggers = 0;

  // The position is set after parenting, so it counts from the parent: a child at z = 15 in the
  // section at z = 60 stands at 75.
  engine::GameObject& Child(engine::Transform& parent, const std::string& name, Vector3 at) {
    engine::GameObject& g = world.CreateGameObject(name);
    g.transform().SetParent(&parent, false);
    g.transform().SetLocalPosition(at);
    return g;
  }

  Level() {
    engine::GameObject& root = world.CreateGameObject("Level");
    // Ten sections of 30 units, each with its floor, two side walls and 27 obstacles off the
    // runners' lanes (x = -1.5 and 1.5), and six areas across the track.
    for (int s = 0; s < 10; ++s) {
      const float z0 = 30.0f * static_cast<float>(s);
      engine::Transform& section = Child(root.transform(), "Section", {0, 0, z0}).transform();
      // Centred at y = -0.5 and 1 thick, so its top is at y = 0; 30 long around z = 15, so it
      // meets the next section's floor without a gap.
      Child(section, "Floor", {0, -0.5f, 15}).AddComponent<engine::BoxCollider>().SetSize({14, 1, 30});
      Child(section, "WallL", {-7.5f, 2, 15}).AddComponent<engine::BoxCollider>().SetSize({1, 4, 30});
      Child(section, "WallR", {7.5f, 2, 15}).AddComponent<engine::BoxCollider>().SetSize({1, 4, 30});
      statics += 3;
      for (int i = 0; i < 27; ++i) {
        // The same i % 3 picks the lane and the shape: boxes at x = -4, spheres at 0, capsules at
        // 4. Each shape is 1.2 high and centred at y = 0.6, so it stands on the floor.
        const float lane = -4.0f + 4.0f * static_cast<float>(i % 3);
        engine::GameObject& g = Child(section, "Obstacle", {lane, 0.6f, 1.0f + static_cast<float>(i)});
        switch (i % 3) {
          case 0:
            g.AddComponent<engine::BoxCollider>().SetSize({1.2f, 1.2f, 0.6f});
            break;
          case 1:
            g.AddComponent<engine::SphereCollider>().SetRadius(0.6f);
            break;
          default: {
            auto& c = g.AddComponent<engine::CapsuleCollider>();
            c.SetRadius(0.4f);
            c.SetHeight(1.2f);
            break;
          }
        }
        ++statics;
      }
      for (int a = 0; a < 6; ++a) {
        // Centres at z = 2.5, 7.5 up to 27.5 in the section. At 12 wide, an area spans x = -6 to 6
        // and so covers both runners' lanes.
        engine::GameObject& area = Child(section, "Area", {0, 1.5f, 2.5f + 5.0f * static_cast<float>(a)});
        auto& box = area.AddComponent<engine::BoxCollider>();
        box.SetSize({12, 3, 2});
        box.SetIsTrigger(true);
        area.AddComponent<Area>();
        ++triggers;
      }
    }
    // Bystanders resting along the edges of the track.
    for (int b = 0; b < 20; ++b) {
      engine::GameObject& g = world.CreateGameObject("Crate");
      // Heights of 0.5, 0.7 and 0.9 leave some crates a short drop, which the steps at the end of
      // the constructor let them finish.
      g.transform().SetPosition({b % 2 == 0 ? -5.6f : 5.6f, 0.5f + 0.2f * static_cast<float>(b % 3),
                                 7.0f + 14.0f * static_cast<float>(b)});
      if (b % 2 == 0) {
        g.AddComponent<engine::BoxCollider>();
      } else {
        g.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
      }
      bodies.push_back(&g.AddComponent<engine::Rigidbody>());
    }
    for (float lane : {-1.5f, 1.5f}) {
      engine::GameObject& g = world.CreateGameObject("Runner");
      g.SetTag(lane < 0 ? "Player" : "Enemy");
      g.SetLayer(engine::LayerMask::kCharacterLayer);
      g.transform().SetPosition({lane, 1, 1});
      runners.push_back(&g.AddComponent<engine::CharacterController>());
    }
    // Must come last, as Step uses the runners. It runs before the timed loops, so they start from
    // a settled world.
    for (int i = 0; i < 100; ++i) Step();  // bodies settle, caches fill
  }

  // What one fixed step of the game costs the physics: the runners' gravity and forward moves,
  // the step with its events, and the opponents' look-ahead rays.
  void Step() {
    for (engine::CharacterController* runner : runners) {
      if (runner->transform().position().z > kTrackLength - 10) runner->transform().SetPosition({runner->transform().position().x, 1, 1});
      // The downward move, 24 units a second, comes first because the forward one, 8 units a
      // second, is made only when the runner is grounded. A runner put back at y = 1 may thus fall
      // for some steps before it advances.
      runner->Move({0, -8 * 3 * kStep, 0});
      if (runner->isGrounded()) runner->Move({0, 0, 8 * kStep});
    }
    physics.Simulate(kStep);
    // The rays ask for the Default layer only, while the runners they start from were put on
    // kCharacterLayer.
    const int mask = engine::LayerMask::GetMask("Default");
    engine::RaycastHit hit;
    for (int i = 0; i < 10; ++i) {
      // Five rays for each runner, starting 0 to 4 units ahead of it: i = 7 takes runner 1 and
      // starts 3 ahead.
      const Vector3 from = runners[static_cast<std::size_t>(i % 2)]->transform().position() +
                           Vector3{0, 0, static_cast<float>(i / 2)};
      benchmark::DoNotOptimize(physics.Raycast(from, {0, 0, 1}, 10, mask, &hit, engine::TriggerQuery::Include));
    }
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  Level level;
  for (auto _ : state) level.Step();
  state.counters["statics"] = level.statics;
  state.counters["triggers"] = level.triggers;
  state.counters["bodies"] = static_cast<double>(level.bodies.size());
  state.counters["runner_z"] = level.runners[0]->transform().position().z;
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_Raycast(benchmark::State& state) {
  Level level;
  engine::RaycastHit hit;
  float z = 0;
  for (auto _ : state) {
    // Moves the origin along the lane so that successive rays meet different geometry. It never
    // passes 280.7, so a ray of 10 ends on the track, and with areas 5 apart it has one to hit.
    z = z > 280 ? 0 : z + 0.7f;
    benchmark::DoNotOptimize(level.physics.Raycast({-1.5f, 1, z}, {0, 0, 1}, 10, engine::LayerMask::kEverything, &hit,
                                                   engine::TriggerQuery::Include));
  }
}
BENCHMARK(BM_Raycast);

void BM_MoverMove(benchmark::State& state) {
  Level level;
  engine::CharacterController& runner = *level.runners[0];
  for (auto _ : state) {
    if (runner.transform().position().z > kTrackLength - 10) runner.transform().SetPosition({-1.5f, 1, 1});
    // Down and forward in a single call. The loop never calls Simulate, so the step's cost stays
    // out of this time.
    runner.Move({0, -0.2f, 0.16f});
  }
}
BENCHMARK(BM_MoverMove);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& r) {
    // Only the step is reported as a figure, turned from nanoseconds to microseconds, and only if
    // it was run.
    if (r.Has("BM_PhysicsStep")) bench::Figure("physics_step_us", r.Nanos("BM_PhysicsStep") / 1000, "us");
  });
}
