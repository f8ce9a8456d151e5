// Tweens: the cost of stepping many float tweens each frame, of starting them once the pool has
// grown, and the heap traffic of a start.

#include <vector>

#include "benchmarks/alloc_counter.h"
#include "benchmarks/figures.h"
#include "platform/core/clock.h"
#include "platform/core/world.h"
#include "platform/tween/tween_module.h"

namespace {

constexpr int kTweens = 64000;
constexpr float kLong = 1e6f;  // seconds: no tween ends during a run

struct Scene {
  engine::ManualClock clock;
  engine::World world{clock};
  engine::TweenModule& tweens = engine::Tweens(world);
  std::vector<float> values = std::vector<float>(kTweens, 0.0f);
  void Frame(double dt) {
    clock.Advance(dt);
    world.Step();
  }
  void StartAll() {
    for (int i = 0; i < kTweens; ++i) tweens.To(&values[static_cast<std::size_t>(i)], 1.0f + static_cast<float>(i), kLong);
  }
};

void BM_TweenUpdate(benchmark::State& state) {
  Scene scene;
  scene.StartAll();
  for (int i = 0; i < 10; ++i) scene.Frame(1.0 / 60);  // every tween has started
  for (auto _ : state) {
    scene.Frame(1.0 / 60);
    benchmark::DoNotOptimize(scene.values.data());
  }
  state.counters["tweens"] = kTweens;
}
BENCHMARK(BM_TweenUpdate)->Unit(benchmark::kMicrosecond);

// The same with an ease that has parameters and with loops, to see the fast path hold.
void BM_TweenUpdateBackYoyo(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < kTweens; ++i)
    scene.tweens.To(&scene.values[static_cast<std::size_t>(i)], 1.0f, 0.5f)
        .WithEase(engine::Ease::InOutBack)
        .WithLoops(-1, engine::LoopType::Yoyo);
  for (int i = 0; i < 10; ++i) scene.Frame(1.0 / 60);
  for (auto _ : state) scene.Frame(1.0 / 60);
  state.counters["tweens"] = kTweens;
}
BENCHMARK(BM_TweenUpdateBackYoyo)->Unit(benchmark::kMicrosecond);

// Starting 64,000 tweens into a pool that already held as many; killing them is not timed.
void BM_TweenCreate(benchmark::State& state) {
  Scene scene;
  scene.StartAll();
  scene.tweens.KillEverything();
  for (auto _ : state) {
    scene.StartAll();
    state.PauseTiming();
    scene.tweens.KillEverything();
    state.ResumeTiming();
  }
  state.counters["tweens"] = kTweens;
}
BENCHMARK(BM_TweenCreate)->Unit(benchmark::kMicrosecond);

// A start as the game writes them: an ease, loops, an id and a completion callback.
void StartDressed(Scene& scene, int& completions) {
  for (int i = 0; i < kTweens; ++i)
    scene.tweens.To(&scene.values[static_cast<std::size_t>(i)], 1.0f, 2.0f)
        .WithEase(engine::Ease::OutBack)
        .WithLoops(2, engine::LoopType::Yoyo)
        .WithId(7)
        .OnCompleted([&completions, i] { completions += i & 1; });
}

void BM_TweenCreateDressed(benchmark::State& state) {
  Scene scene;
  int completions = 0;
  StartDressed(scene, completions);
  scene.tweens.KillEverything();
  for (auto _ : state) {
    StartDressed(scene, completions);
    state.PauseTiming();
    scene.tweens.KillEverything();
    state.ResumeTiming();
  }
  state.counters["tweens"] = kTweens;
}
BENCHMARK(BM_TweenCreateDressed)->Unit(benchmark::kMicrosecond);

// Heap bytes of the dressed starts after the pool, the id chain and the order list have grown.
void BM_TweenCreateAllocations(benchmark::State& state) {
  Scene scene;
  int completions = 0;
  for (int round = 0; round < 3; ++round) {
    StartDressed(scene, completions);
    scene.tweens.KillEverything();
  }
  std::size_t bytes = 0, rounds = 0;
  for (auto _ : state) {
    const std::size_t before = bench::g_allocatedBytes.load();
    StartDressed(scene, completions);
    bytes += bench::g_allocatedBytes.load() - before;
    ++rounds;
    state.PauseTiming();
    scene.tweens.KillEverything();
    state.ResumeTiming();
  }
  state.counters["bytes_per_start"] = static_cast<double>(bytes) / (static_cast<double>(rounds) * kTweens);
}
BENCHMARK(BM_TweenCreateAllocations)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& r) {
    if (r.Has("BM_TweenUpdate")) bench::Figure("tween_update_ns", r.Nanos("BM_TweenUpdate") / kTweens, "ns");
    if (r.Has("BM_TweenCreate")) bench::Figure("tween_create_ns", r.Nanos("BM_TweenCreate") / kTweens, "ns");
    const std::string allocations = "BM_TweenCreateAllocations/iterations:20";
    if (r.Has(allocations)) bench::Figure("tween_alloc_bytes", r.Counter(allocations, "bytes_per_start"), "B");
  });
}
