#include "platform/routine/scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/log.h"

namespace engine {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

enum class TaskState : std::uint8_t { Free, Suspended, Running };

// What the scheduler reads every frame for every routine, packed apart from the rest.
struct TaskHot {
  Routine::Handle leaf = nullptr;  // the innermost frame, the one that is stepped
  std::uint32_t generation = 1;
  TaskState state = TaskState::Free;
  bool stopRequested = false;
};

struct TaskCold {
  RoutineScheduler* owner = nullptr;
  Routine root;                          // owns the frames; nested ones hang off their parents' waits
  std::vector<Routine::Handle> parents;  // frames above the leaf, outermost first
  Component* host = nullptr;
  std::uint32_t hostPrev = kNone;
  std::uint32_t hostNext = kNone;
  std::vector<RoutineScheduler::Ticket> waiters;  // tasks waiting for this one to end
};

// One table for every world, main thread only. Slot 0 is never used, so a zero handle is none.
struct TaskTable {
  std::vector<TaskHot> hot;
  std::vector<TaskCold> cold;
  std::vector<std::uint32_t> free;
};

constinit TaskTable g_table;

bool Live(std::uint32_t index, std::uint32_t generation) {
  const auto& hot = g_table.hot;
  return index != 0 && index < hot.size() && hot[index].generation == generation &&
         hot[index].state != TaskState::Free;
}

// Timers form a min-heap on due time, first come first served among equals.
bool Later(const RoutineScheduler::Timer& a, const RoutineScheduler::Timer& b) {
  return a.due > b.due || (a.due == b.due && a.order > b.order);
}

}  // namespace

bool RoutineHandle::IsRunning() const { return Live(index_, generation_); }

RoutineHandle StartRoutine(Component& host, Routine routine) {
  return host.world().Module<RoutineScheduler>().Start(host, std::move(routine));
}

void StopRoutine(RoutineHandle handle) { RoutineScheduler::StopAny(handle); }

void StopAllRoutines(Component& host) {
  if (auto* scheduler = host.world().FindModule<RoutineScheduler>()) scheduler->StopAll(host);
}

RoutineScheduler::RoutineScheduler(World& world) : world_(world) {}

RoutineScheduler::~RoutineScheduler() {
  for (std::uint32_t i = 1; i < g_table.hot.size(); ++i)
    if (g_table.cold[i].owner == this && g_table.hot[i].state != TaskState::Free) {
      g_table.hot[i].state = TaskState::Suspended;  // nothing runs during teardown
      Finish(i);
    }
}

bool RoutineScheduler::Valid(Ticket t) const {
  const TaskHot& hot = g_table.hot[t.index];
  return hot.generation == t.generation && hot.state == TaskState::Suspended;
}

RoutineHandle RoutineScheduler::Start(Component& host, Routine routine) {
  if (!routine) {
    Log::Error("Routine can't be started on '" + host.name() + "': it is none");
    return {};
  }
  if (host.IsBeingDestroyed() || host.gameObject().IsBeingDestroyed() || !host.gameObject().activeInHierarchy()) {
    Log::Error("Routine " + DescribeProcedure(routine.Signature()) + " couldn't be started because the game object '" +
               host.name() + "' is inactive");
    return {};
  }
  if (routine.Done()) return {};

  if (g_table.hot.empty()) {  // slot 0 stays unused, so a zero handle is none
    g_table.hot.emplace_back();
    g_table.cold.emplace_back();
  }
  std::uint32_t index;
  if (!g_table.free.empty()) {
    index = g_table.free.back();
    g_table.free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(g_table.hot.size());
    g_table.hot.emplace_back();
    g_table.cold.emplace_back();
  }
  TaskHot& hot = g_table.hot[index];
  TaskCold& cold = g_table.cold[index];
  hot.leaf = routine.handle_;
  hot.state = TaskState::Suspended;
  hot.stopRequested = false;
  cold.root = std::move(routine);
  cold.owner = this;
  const RoutineHandle handle(index, hot.generation);
  LinkHost(index, host);
  ++running_;
  Advance(index);
  return handle;
}

void RoutineScheduler::Stop(RoutineHandle handle) { StopAny(handle); }

void RoutineScheduler::StopAny(RoutineHandle handle) {
  if (!Live(handle.index_, handle.generation_)) return;
  g_table.cold[handle.index_].owner->Finish(handle.index_);
}

void RoutineScheduler::StopAll(Component& host) {
  const auto it = hostHeads_.find(&host);
  if (it == hostHeads_.end()) return;
  std::vector<Ticket> tickets;
  for (std::uint32_t i = it->second; i != kNone; i = g_table.cold[i].hostNext)
    tickets.push_back({i, g_table.hot[i].generation});
  for (Ticket t : tickets)
    if (Live(t.index, t.generation)) Finish(t.index);
}

void RoutineScheduler::LinkHost(std::uint32_t index, Component& host) {
  auto [it, inserted] = hostHeads_.try_emplace(&host, kNone);
  TaskCold& t = g_table.cold[index];
  t.host = &host;
  t.hostPrev = kNone;
  t.hostNext = it->second;
  if (it->second != kNone) g_table.cold[it->second].hostPrev = index;
  it->second = index;
}

void RoutineScheduler::UnlinkHost(std::uint32_t index) {
  auto& cold = g_table.cold;
  TaskCold& t = cold[index];
  if (t.host == nullptr) return;
  if (t.hostNext != kNone) cold[t.hostNext].hostPrev = t.hostPrev;
  if (t.hostPrev != kNone) {
    cold[t.hostPrev].hostNext = t.hostNext;
  } else if (t.hostNext != kNone) {
    hostHeads_[t.host] = t.hostNext;
  } else {
    hostHeads_.erase(t.host);
  }
  t.host = nullptr;
  t.hostPrev = t.hostNext = kNone;
}

void RoutineScheduler::Advance(std::uint32_t index) {
  for (;;) {
    const Routine::Handle h = g_table.hot[index].leaf;
    g_table.hot[index].state = TaskState::Running;
    h.resume();
    // The step may have started routines and grown the table: index it again.
    TaskHot& hot = g_table.hot[index];
    hot.state = TaskState::Suspended;
    Routine::promise_type& p = h.promise();
    Instruction& wait = p.current;
    // The common case first: alive, not done, waiting for the next frame.
    if (wait.kind() == WaitKind::NextFrame && !hot.stopRequested && !p.error && !h.done()) [[likely]] {
      nextFrame_.push_back({index, hot.generation});
      return;
    }
    if (p.error) {
      LogRoutineException(p.signature, std::exchange(p.error, nullptr));
      Finish(index);
      return;
    }
    if (hot.stopRequested) {
      Finish(index);
      return;
    }
    if (h.done()) {
      auto& parents = g_table.cold[index].parents;
      if (parents.empty()) {
        Finish(index);
        return;
      }
      const Routine::Handle parent = parents.back();
      parents.pop_back();
      hot.leaf = parent;
      parent.promise().current.Clear();  // frees the finished child; the parent goes on at once
      continue;
    }
    if (wait.kind() == WaitKind::Routine) {
      const Routine::Handle child = wait.NestedFrame();
      if (child == nullptr) {  // the none routine counts as one frame
        wait.Clear();
        nextFrame_.push_back({index, hot.generation});
        return;
      }
      if (child.done()) {
        wait.Clear();
        continue;
      }
      g_table.cold[index].parents.push_back(h);
      hot.leaf = child;
      continue;  // its first step runs at once
    }
    if (wait.kind() == WaitKind::Handle) {
      const RoutineHandle awaited = wait.handle();
      if (!awaited.IsRunning()) continue;  // already over: go on at once
      if (awaited.index_ == index) {
        Log::Error("Routine " + DescribeProcedure(p.signature) + " waits for itself; it waits one frame instead");
        nextFrame_.push_back({index, hot.generation});
        return;
      }
      g_table.cold[awaited.index_].waiters.push_back({index, hot.generation});
      return;
    }
    Park(index, wait);
    return;
  }
}

void RoutineScheduler::Park(std::uint32_t index, Instruction& wait) {
  const Ticket ticket{index, g_table.hot[index].generation};
  const std::int64_t earliest = world_.time().FrameCount() + 1;
  const double delay = std::isfinite(wait.seconds()) && wait.seconds() > 0 ? wait.seconds() : 0.0;
  switch (wait.kind()) {
    case WaitKind::NextFrame: nextFrame_.push_back(ticket); break;
    case WaitKind::Seconds:
      scaledTimers_.push_back({world_.time().Now() + delay, timerOrder_++, ticket, earliest});
      std::push_heap(scaledTimers_.begin(), scaledTimers_.end(), Later);
      break;
    case WaitKind::RealtimeSeconds:
      realTimers_.push_back({world_.time().RealtimeSinceStartup() + delay, timerOrder_++, ticket, earliest});
      std::push_heap(realTimers_.begin(), realTimers_.end(), Later);
      break;
    case WaitKind::FixedUpdate: fixed_.push_back(ticket); break;
    case WaitKind::EndOfFrame: endOfFrame_.push_back(ticket); break;
    case WaitKind::Condition: conditions_.push_back({ticket, earliest}); break;
    case WaitKind::Routine:
    case WaitKind::Handle: break;  // handled by Advance
  }
}

void RoutineScheduler::Finish(std::uint32_t index) {
  TaskHot& hot = g_table.hot[index];
  if (hot.state == TaskState::Free) return;
  if (hot.state == TaskState::Running) {
    hot.stopRequested = true;  // it ends as soon as its current step returns
    return;
  }
  TaskCold& cold = g_table.cold[index];
  Routine frames = std::move(cold.root);
  std::vector<Ticket> waiters = std::move(cold.waiters);
  cold.waiters.clear();
  cold.parents.clear();
  UnlinkHost(index);
  cold.owner = nullptr;
  hot.leaf = nullptr;
  hot.state = TaskState::Free;
  hot.stopRequested = false;
  if (++hot.generation == 0) hot.generation = 1;
  g_table.free.push_back(index);
  --running_;
  for (Ticket w : waiters)
    if (Live(w.index, w.generation)) g_table.cold[w.index].owner->ready_.push_back(w);
  // Last, since the procedure's locals are destroyed here and their destructors may start or stop
  // routines.
  frames.Reset();
}

void RoutineScheduler::OnPhase(Phase phase) {
  switch (phase) {
    case Phase::Input:
      // A new frame: what waited for "the next frame" is due in this one.
      if (dueFrame_.empty()) {
        dueFrame_.swap(nextFrame_);
      } else {
        dueFrame_.insert(dueFrame_.end(), nextFrame_.begin(), nextFrame_.end());
        nextFrame_.clear();
      }
      break;
    case Phase::FixedRoutines: RunQueue(fixed_, scratch_); break;
    case Phase::Routines:
      RunQueue(dueFrame_, scratch_);
      RunTimers(scaledTimers_, world_.time().Now());
      RunTimers(realTimers_, world_.time().RealtimeSinceStartup());
      RunConditions();
      RunReady();
      break;
    case Phase::EndOfFrame: RunQueue(endOfFrame_, scratch_); break;
    default: break;
  }
}

void RoutineScheduler::RunQueue(std::vector<Ticket>& queue, std::vector<Ticket>& scratch) {
  scratch.swap(queue);  // what the steps yield now lands in `queue`, for the next round
  for (const Ticket t : scratch)
    if (Valid(t)) Advance(t.index);
  scratch.clear();
}

void RoutineScheduler::RunTimers(std::vector<Timer>& heap, double now) {
  const std::int64_t frame = world_.time().FrameCount();
  deferredTimers_.clear();
  while (!heap.empty() && heap.front().due <= now) {
    std::pop_heap(heap.begin(), heap.end(), Later);
    const Timer timer = heap.back();
    heap.pop_back();
    if (!Valid(timer.ticket)) continue;
    if (timer.earliestFrame > frame) {
      deferredTimers_.push_back(timer);  // began this frame: not before the next one
      continue;
    }
    Advance(timer.ticket.index);
  }
  for (const Timer& timer : deferredTimers_) {
    heap.push_back(timer);
    std::push_heap(heap.begin(), heap.end(), Later);
  }
}

void RoutineScheduler::RunConditions() {
  const std::int64_t frame = world_.time().FrameCount();
  conditionScratch_.swap(conditions_);
  conditionKept_.clear();
  for (const Waiting& w : conditionScratch_) {
    if (!Valid(w.ticket)) continue;
    if (w.earliestFrame > frame) {
      conditionKept_.push_back(w);
      continue;
    }
    Routine::promise_type& p = g_table.hot[w.ticket.index].leaf.promise();
    bool met = false;
    try {
      met = p.current.ConditionMet();
    } catch (...) {
      LogRoutineException(p.signature, std::current_exception());
      Finish(w.ticket.index);
      continue;
    }
    if (!Valid(w.ticket)) continue;  // the condition itself stopped the routine
    if (met) {
      Advance(w.ticket.index);
    } else {
      conditionKept_.push_back(w);
    }
  }
  // Still waiting first, then those that began waiting during this pass.
  conditionKept_.insert(conditionKept_.end(), conditions_.begin(), conditions_.end());
  conditions_.swap(conditionKept_);
  conditionScratch_.clear();
}

void RoutineScheduler::RunReady() {
  while (!ready_.empty()) RunQueue(ready_, scratch_);
}

}  // namespace engine
