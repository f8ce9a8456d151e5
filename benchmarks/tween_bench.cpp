// Tweens: the cost of stepping many float tweens each frame (against a plain loop doing the same
// sums), of starting them once the pool has grown, bare and dressed with settings, and the heap
// traffic of a start.

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// The limit for BM_TweenUpdate: the same number of floats moved with the same ease (OutQuad, the
// default) by a loop that knows every tween is a float with that ease and nothing else happens.
struct PlainLoop {
  struct Plain {
    float from, to, inverseDuration, elapsed;  // 1 / seconds, seconds
  };
  std::vector<Plain> plain = std::vector<Plain>(kTweens);
  std::vector<float> values = std::vector<float>(kTweens, 0.0f);
  PlainLoop() {
    for (int i = 0; i < kTweens; ++i)
      plain[static_cast<std::size_t>(i)] = {0.0f, 1.0f + static_cast<float>(i), 1.0f / kLong, 0.0f};
  }
  void Frame(float dt) {
    constexpr engine::Ease kEase = engine::Ease::OutQuad;
    const float overshoot = engine::DefaultOvershoot(kEase), period = engine::DefaultPeriod(kEase);
    Plain* p = plain.data();
    float* out = values.data();
    for (int i = 0; i < kTweens; ++i) {
      p[i].elapsed += dt;
      const float t = std::clamp(p[i].elapsed * p[i].inverseDuration, 0.0f, 1.0f);
      out[i] = p[i].from + (p[i].to - p[i].from) * engine::Evaluate(kEase, t, overshoot, period);
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
};

void BM_TweenUpdateLimit(benchmark::State& state) {
  PlainLoop limit;
  for (int i = 0; i < 10; ++i) limit.Frame(1.0f / 60);
  for (auto _ : state) limit.Frame(1.0f / 60);
  state.counters["tweens"] = kTweens;
}
BENCHMARK(BM_TweenUpdateLimit)->Unit(benchmark::kMicrosecond);

// The module's frame against the limit's, taken turn about in the same iterations so that a busy
// machine slows both alike; the median of the per-iteration ratios is the figure.
void BM_TweenUpdateVsLimit(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Scene scene;
  scene.StartAll();
  PlainLoop limit;
  for (int i = 0; i < 10; ++i) {
    scene.Frame(1.0 / 60);
    limit.Frame(1.0f / 60);
  }
  std::vector<double> ratios;
  ratios.reserve(1 << 16);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    scene.Frame(1.0 / 60);
    benchmark::DoNotOptimize(scene.values.data());
    const Clock::time_point middle = Clock::now();
    limit.Frame(1.0f / 60);
    const Clock::time_point end = Clock::now();
    if (ratios.size() < ratios.capacity())
      ratios.push_back(std::chrono::duration<double>(middle - start).count() /
                       std::chrono::duration<double>(end - middle).count());
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  state.counters["vs_limit"] = ratios.empty() ? -1 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_TweenUpdateVsLimit)->Unit(benchmark::kMicrosecond);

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
    if (r.Has("BM_TweenUpdateVsLimit"))
      bench::Figure("tween_update_vs_limit", r.Counter("BM_TweenUpdateVsLimit", "vs_limit"), "x");
    if (r.Has("BM_TweenCreate")) bench::Figure("tween_create_ns", r.Nanos("BM_TweenCreate") / kTweens, "ns");
    if (r.Has("BM_TweenCreateDressed"))
      bench::Figure("tween_create_dressed_ns", r.Nanos("BM_TweenCreateDressed") / kTweens, "ns");
    const std::string allocations = "BM_TweenCreateAllocations/iterations:20";
    if (r.Has(allocations)) bench::Figure("tween_alloc_bytes", r.Counter(allocations, "bytes_per_start"), "B");
  });
}
