// Routines: the cost of resuming many routines each frame, of many routines that wait, and the
// heap traffic of a yield.

#include <vector>

#include "benchmarks/alloc_counter.h"
#include "benchmarks/figures.h"
#include "platform/core/event.h"
#include "platform/core/world.h"
#include "platform/routine/scheduler.h"

namespace {

constexpr int kRoutines = 100000;

class Host : public engine::Component {};

engine::Routine EveryFrame() {
  for (;;) co_yield nullptr;
}

engine::Routine WaitLong() {
  for (;;) co_yield engine::WaitForSecondsRealtime(10);
}

struct Scene {
  engine::ManualClock clock;
  engine::World world{clock};
  Host* host = &world.CreateGameObject("host").AddComponent<Host>();
  void Frame(double dt) {
    clock.Advance(dt);
    world.Step();
  }
};

void BM_RoutineResume(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < kRoutines; ++i) engine::StartRoutine(*scene.host, EveryFrame());
  for (int i = 0; i < 10; ++i) scene.Frame(1.0 / 60);
  for (auto _ : state) scene.Frame(1.0 / 60);
  state.counters["routines"] = kRoutines;
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

// Frames while 100,000 routines wait for 10 s of real time; no frame reaches their due time.
void BM_RoutineWaitIdle(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < kRoutines; ++i) engine::StartRoutine(*scene.host, WaitLong());
  for (auto _ : state) scene.Frame(1e-7);
}
BENCHMARK(BM_RoutineWaitIdle);

void BM_RoutineYieldAllocations(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < kRoutines; ++i) engine::StartRoutine(*scene.host, EveryFrame());
  for (int i = 0; i < 10; ++i) scene.Frame(1.0 / 60);  // queues reach their size
  const std::size_t before = bench::g_allocatedBytes.load();
  std::size_t frames = 0;
  for (auto _ : state) {
    scene.Frame(1.0 / 60);
    ++frames;
  }
  const std::size_t bytes = bench::g_allocatedBytes.load() - before;
  state.counters["bytes_per_yield"] = static_cast<double>(bytes) / (static_cast<double>(frames) * kRoutines);
}
BENCHMARK(BM_RoutineYieldAllocations)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_EventDispatch8(benchmark::State& state) {
  engine::Event<int> event;
  long sum = 0;
  for (int i = 0; i < 8; ++i) event.Subscribe([&sum, i](int x) { sum += x + i; });
  int x = 0;
  for (auto _ : state) {
    event.Invoke(++x);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_EventDispatch8);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& r) {
    if (r.Has("BM_RoutineResume")) bench::Figure("routine_resume_ns", r.Nanos("BM_RoutineResume") / kRoutines, "ns");
    // The whole frame, shared out over the waiting routines.
    if (r.Has("BM_RoutineWaitIdle"))
      bench::Figure("routine_wait_idle_ns", r.Nanos("BM_RoutineWaitIdle") / kRoutines, "ns");
    const std::string allocations = "BM_RoutineYieldAllocations/iterations:200";
    if (r.Has(allocations))
      bench::Figure("routine_yield_alloc_bytes", r.Counter(allocations, "bytes_per_yield"), "B");
    if (r.Has("BM_EventDispatch8")) bench::Figure("event_dispatch_ns", r.Nanos("BM_EventDispatch8") / 8, "ns");
  });
}
