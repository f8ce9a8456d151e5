// Routines: the cost of resuming many routines each frame (against a bare coroutine loop, the
// limit), of many routines that wait, and the heap traffic of a yield.

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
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

// The limit for a frame of routines: plain coroutines with a promise that only suspends, resumed
// from a next-frame queue swapped each frame; no host, no handle, no wait kinds.
struct BareRoutine {
  struct promise_type {
    BareRoutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(std::nullptr_t) noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

BareRoutine BareEveryFrame() {
  for (;;) co_yield nullptr;
}

class BareLoop {
 public:
  BareLoop() {
    due_.reserve(kRoutines);
    next_.reserve(kRoutines);
    for (int i = 0; i < kRoutines; ++i) {
      const auto h = BareEveryFrame().handle;
      h.resume();  // the first step at once, as a start does
      next_.push_back(h);
    }
  }
  BareLoop(const BareLoop&) = delete;
  BareLoop& operator=(const BareLoop&) = delete;
  ~BareLoop() {
    for (const std::coroutine_handle<> h : next_) h.destroy();
  }
  void Frame() {
    due_.swap(next_);
    for (const std::coroutine_handle<> h : due_) {
      h.resume();
      if (!h.done()) next_.push_back(h);
    }
    due_.clear();
  }

 private:
  std::vector<std::coroutine_handle<>> due_, next_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Our frame and the limit's, one after the other in each iteration, so that both see the same
// machine; the ratio is the median of the iterations' ratios.
void BM_RoutineResumeVsLimit(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < kRoutines; ++i) engine::StartRoutine(*scene.host, EveryFrame());
  BareLoop bare;
  for (int i = 0; i < 10; ++i) {
    scene.Frame(1.0 / 60);
    bare.Frame();
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours, limit, ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    scene.Frame(1.0 / 60);
    const auto t1 = Clock::now();
    bare.Frame();
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double b = std::chrono::duration<double, std::nano>(t2 - t1).count();
    ours.push_back(a / kRoutines);
    limit.push_back(b / kRoutines);
    ratios.push_back(a / b);
    state.SetIterationTime((a + b) * 1e-9);
  }
  state.counters["ours_ns"] = Median(ours);
  state.counters["limit_ns"] = Median(limit);
  state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_RoutineResumeVsLimit)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

// The same eight calls from a plain vector of functions: the floor a dispatch is held to.
void BM_EventDispatch8BareLoop(benchmark::State& state) {
  std::vector<std::function<void(int)>> handlers;
  long sum = 0;
  for (int i = 0; i < 8; ++i) handlers.emplace_back([&sum, i](int x) { sum += x + i; });
  int x = 0;
  for (auto _ : state) {
    ++x;
    for (const auto& handler : handlers) handler(x);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_EventDispatch8BareLoop);

// A scoped subscription's whole life (connect, then reset) beside eight plain subscribers.
void BM_EventConnectReset(benchmark::State& state) {
  engine::Event<int> event;
  long sum = 0;
  for (int i = 0; i < 8; ++i) event.Subscribe([&sum, i](int x) { sum += x + i; });
  for (auto _ : state) {
    engine::ScopedSubscription connection = event.Connect([&sum](int x) { sum += x; });
    connection.Reset();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_EventConnectReset);

}  // namespace

int main(int argc, char** argv) {
  return bench::Main(argc, argv, [](const bench::Results& r) {
    if (r.Has("BM_RoutineResume")) bench::Figure("routine_resume_ns", r.Nanos("BM_RoutineResume") / kRoutines, "ns");
    // Our frames against the bare loop's, interleaved in one run, so the ratio holds on a busy machine.
    const std::string vsLimit = "BM_RoutineResumeVsLimit/manual_time";
    if (r.Has(vsLimit)) bench::Figure("routine_resume_vs_limit", r.Counter(vsLimit, "ratio"), "x");
    // The whole frame, shared out over the waiting routines.
    if (r.Has("BM_RoutineWaitIdle"))
      bench::Figure("routine_wait_idle_ns", r.Nanos("BM_RoutineWaitIdle") / kRoutines, "ns");
    const std::string allocations = "BM_RoutineYieldAllocations/iterations:200";
    if (r.Has(allocations))
      bench::Figure("routine_yield_alloc_bytes", r.Counter(allocations, "bytes_per_yield"), "B");
    if (r.Has("BM_EventDispatch8")) bench::Figure("event_dispatch_ns", r.Nanos("BM_EventDispatch8") / 8, "ns");
    if (r.Has("BM_EventDispatch8") && r.Has("BM_EventDispatch8BareLoop"))
      bench::Figure("event_dispatch_vs_bare_loop",
                    r.Nanos("BM_EventDispatch8") / r.Nanos("BM_EventDispatch8BareLoop"), "x");
    if (r.Has("BM_EventConnectReset")) bench::Figure("event_connect_reset_ns", r.Nanos("BM_EventConnectReset"), "ns");
  });
}
