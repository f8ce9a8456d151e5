#include "platform/routine/scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/log.h"

namespace engine {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Everything about a running routine but its frames' own records; read on the rare paths only.
struct Task {
  RoutineScheduler* owner = nullptr;     // set while the task is live
  Routine root;                          // owns the frames; nested ones hang off their parents' waits
  Routine::Handle leaf = nullptr;        // the innermost frame, the one that is stepped
  std::vector<Routine::Handle> parents;  // frames above the leaf, outermost first
  Component* host = nullptr;
  std::uint32_t hostPrev = kNone;
  std::uint32_t hostNext = kNone;
  std::vector<RoutineScheduler::Ticket> waiters;  // tasks waiting for this one to end
};

// One table for every world, main thread only: the pool hands out the slots (a handle's
// generation dies with its task), `tasks` is indexed by a slot's index.
struct TaskTable {
  SlotPool slots;
  std::vector<Task> tasks;
};

constinit TaskTable g_table;

// Timers form a min-heap on due time, first come first served among equals.
bool Later(const RoutineScheduler::Timer& a, const RoutineScheduler::Timer& b) {
  return a.due > b.due || (a.due == b.due && a.order > b.order);
}

}  // namespace

bool RoutineHandle::IsRunning() const { return g_table.slots.Alive(id_); }

RoutineHandle StartRoutine(Component& host, Routine routine) {
  return host.world().Module<RoutineScheduler>().Start(host, std::move(routine));
}

void StopRoutine(RoutineHandle handle) { RoutineScheduler::StopAny(handle); }

void StopAllRoutines(Component& host) {
  if (auto* scheduler = host.world().FindModule<RoutineScheduler>()) scheduler->StopAll(host);
}

RoutineScheduler::RoutineScheduler(World& world) : world_(world) {}

RoutineScheduler::~RoutineScheduler() {
  for (std::uint32_t i = 0; i < g_table.tasks.size(); ++i) {
    Task& task = g_table.tasks[i];
    if (task.owner != this) continue;
    Routine::promise_type& leaf = task.leaf.promise();
    // Nothing runs during teardown.
    if (leaf.schedule_ == kRunning || leaf.schedule_ == kStopping) leaf.schedule_ = kIdle;
    Finish(i);
  }
}

bool RoutineScheduler::Valid(Ticket t) const {
  return g_table.slots.Alive(t) && g_table.tasks[t.index].leaf.promise().schedule_ == kIdle;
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

  const SlotId id = g_table.slots.Acquire();
  if (g_table.tasks.size() < g_table.slots.Capacity()) g_table.tasks.resize(g_table.slots.Capacity());
  Task& task = g_table.tasks[id.index];
  const Routine::Handle leaf = routine.handle_;
  task.leaf = leaf;
  task.root = std::move(routine);
  task.owner = this;
  leaf.promise().task_ = id.index;
  leaf.promise().schedule_ = kIdle;
  LinkHost(id.index, host);
  ++running_;
  Step(leaf);
  return RoutineHandle(id);
}

void RoutineScheduler::Stop(RoutineHandle handle) { StopAny(handle); }

void RoutineScheduler::StopAny(RoutineHandle handle) {
  if (!handle.IsRunning()) return;
  g_table.tasks[handle.id_.index].owner->Finish(handle.id_.index);
}

void RoutineScheduler::StopAll(Component& host) {
  const auto it = hostHeads_.find(&host);
  if (it == hostHeads_.end()) return;
  std::vector<Ticket> tickets;
  for (std::uint32_t i = it->second; i != kNone; i = g_table.tasks[i].hostNext)
    tickets.push_back(g_table.slots.Current(i));
  for (Ticket t : tickets)
    if (g_table.slots.Alive(t)) Finish(t.index);
}

void RoutineScheduler::LinkHost(std::uint32_t index, Component& host) {
  auto [it, inserted] = hostHeads_.try_emplace(&host, kNone);
  Task& t = g_table.tasks[index];
  t.host = &host;
  t.hostPrev = kNone;
  t.hostNext = it->second;
  if (it->second != kNone) g_table.tasks[it->second].hostPrev = index;
  it->second = index;
}

void RoutineScheduler::UnlinkHost(std::uint32_t index) {
  auto& tasks = g_table.tasks;
  Task& t = tasks[index];
  if (t.host == nullptr) return;
  if (t.hostNext != kNone) tasks[t.hostNext].hostPrev = t.hostPrev;
  if (t.hostPrev != kNone) {
    tasks[t.hostPrev].hostNext = t.hostNext;
  } else if (t.hostNext != kNone) {
    hostHeads_[t.host] = t.hostNext;
  } else {
    hostHeads_.erase(t.host);
  }
  t.host = nullptr;
  t.hostPrev = t.hostNext = kNone;
}

void RoutineScheduler::QueueNextFrame(Routine::Handle leaf) {
  leaf.promise().schedule_ = kQueued | static_cast<std::uint32_t>(frames_.size());
  frames_.push_back(leaf);
}

void RoutineScheduler::Unqueue(const Routine::promise_type& frame) {
  frames_[frame.schedule_ & kPosition] = nullptr;
}

// The common step inline: resume, and when the routine waits one more frame (alive, not asked to
// stop, not ended, not thrown: a Failed kind is not NextFrame) queue it. Everything else is
// AfterStep's.
[[gnu::always_inline]] inline void RoutineScheduler::Step(Routine::Handle leaf) {
  Routine::promise_type& p = leaf.promise();
  p.current.Clear();  // the wait is over
  p.schedule_ = kRunning;
  leaf.resume();
  if (p.current.kind() == WaitKind::NextFrame && p.schedule_ == kRunning && !leaf.done()) [[likely]] {
    QueueNextFrame(leaf);
    return;
  }
  AfterStep(leaf);
}

// What a step that did not simply wait a frame leads to. Loops while the task goes on at once
// (a nested routine starts or ends, an awaited routine is over).
[[gnu::noinline, gnu::cold]] void RoutineScheduler::AfterStep(Routine::Handle h) {
  for (;;) {
    Routine::promise_type& p = h.promise();
    const std::uint32_t index = p.task_;
    const bool stopping = p.schedule_ == kStopping;
    p.schedule_ = kIdle;
    // The step may have started routines and grown the table: index it afresh.
    Task& task = g_table.tasks[index];
    Instruction& wait = p.current;
    if (wait.kind() == WaitKind::Failed) {
      LogRoutineException(p.signature, wait.TakeError());
      Finish(index);
      return;
    }
    if (stopping) {
      Finish(index);
      return;
    }
    if (h.done()) {
      if (task.parents.empty()) {
        Finish(index);
        return;
      }
      h = task.parents.back();
      task.parents.pop_back();
      task.leaf = h;
      h.promise().current.Clear();  // frees the finished child; the parent goes on at once
    } else if (wait.kind() == WaitKind::Routine) {
      const Routine::Handle child = wait.NestedFrame();
      if (child == nullptr) {  // the none routine counts as one frame
        wait.Clear();
        QueueNextFrame(h);
        return;
      }
      if (child.done()) {
        wait.Clear();
      } else {
        task.parents.push_back(h);
        task.leaf = child;
        child.promise().task_ = index;
        child.promise().schedule_ = kIdle;
        h = child;  // its first step runs at once
      }
    } else if (wait.kind() == WaitKind::Handle) {
      const RoutineHandle awaited = wait.handle();
      if (awaited.IsRunning()) {
        if (awaited.id_.index == index) {
          Log::Error("Routine " + DescribeProcedure(p.signature) + " waits for itself; it waits one frame instead");
          wait.Clear();
          QueueNextFrame(h);
          return;
        }
        g_table.tasks[awaited.id_.index].waiters.push_back(g_table.slots.Current(index));
        return;
      }
      // already over: go on at once
    } else {
      Park(index, wait);
      return;
    }
    Routine::promise_type& next = h.promise();
    next.current.Clear();
    next.schedule_ = kRunning;
    h.resume();
    if (next.current.kind() == WaitKind::NextFrame && next.schedule_ == kRunning && !h.done()) {
      QueueNextFrame(h);
      return;
    }
  }
}

void RoutineScheduler::Park(std::uint32_t index, Instruction& wait) {
  const Ticket ticket = g_table.slots.Current(index);
  const std::int64_t earliest = world_.time().FrameCount() + 1;
  const double delay = std::isfinite(wait.seconds()) && wait.seconds() > 0 ? wait.seconds() : 0.0;
  switch (wait.kind()) {
    case WaitKind::NextFrame: QueueNextFrame(g_table.tasks[index].leaf); break;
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
    case WaitKind::Handle:
    case WaitKind::Failed: break;  // handled by AfterStep
  }
}

void RoutineScheduler::Finish(std::uint32_t index) {
  Task& task = g_table.tasks[index];
  if (task.owner == nullptr) return;
  Routine::promise_type& leaf = task.leaf.promise();
  if (leaf.schedule_ == kRunning || leaf.schedule_ == kStopping) {
    leaf.schedule_ = kStopping;  // it ends as soon as its current step returns
    return;
  }
  if ((leaf.schedule_ & kQueued) != 0) Unqueue(leaf);
  leaf.schedule_ = kIdle;
  Routine frames = std::move(task.root);
  std::vector<Ticket> waiters = std::move(task.waiters);
  task.waiters.clear();
  task.parents.clear();
  UnlinkHost(index);
  task.owner = nullptr;
  task.leaf = nullptr;
  g_table.slots.ReleaseIndex(index);
  --running_;
  for (Ticket w : waiters)
    if (g_table.slots.Alive(w)) g_table.tasks[w.index].owner->ready_.push_back(w);
  // Last, since the procedure's locals are destroyed here and their destructors may start or stop
  // routines.
  frames.Reset();
}

void RoutineScheduler::RunFrameQueue() {
  // The walk keeps, at the front, each routine that waits one more frame. What is queued by any
  // other path meanwhile (a routine started during the walk, one back from a nested routine)
  // goes to the back, past the due ones, and is resumed next frame. A step may stop a routine
  // further down, which clears its entry, or grow the list: each entry is read afresh.
  const std::size_t due = dueCount_;  // only a new frame changes it
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < due; ++i) {
    const Routine::Handle leaf = frames_[i];
    if (leaf == nullptr) [[unlikely]]
      continue;
    // Step() without its clear: a queued frame's last wait was one frame, which holds nothing.
    Routine::promise_type& p = leaf.promise();
    p.schedule_ = kRunning;
    leaf.resume();
    if (p.current.kind() == WaitKind::NextFrame && p.schedule_ == kRunning && !leaf.done()) [[likely]] {
      p.schedule_ = kQueued | kept;
      frames_[kept++] = leaf;
      continue;
    }
    AfterStep(leaf);
  }
  // Those queued after this frame began follow the ones kept.
  for (std::size_t i = due; i < frames_.size(); ++i) {
    const Routine::Handle leaf = frames_[i];
    if (leaf == nullptr) continue;
    leaf.promise().schedule_ = kQueued | kept;
    frames_[kept++] = leaf;
  }
  frames_.resize(kept);
  dueCount_ = 0;
}

void RoutineScheduler::OnPhase(Phase phase) {
  switch (phase) {
    case Phase::Input:
      dueCount_ = frames_.size();  // what waited for "the next frame" is due in this one
      break;
    case Phase::FixedRoutines: RunQueue(fixed_, scratch_); break;
    case Phase::Routines:
      RunFrameQueue();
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
    if (Valid(t)) Step(g_table.tasks[t.index].leaf);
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
    Step(g_table.tasks[timer.ticket.index].leaf);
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
    Routine::promise_type& p = g_table.tasks[w.ticket.index].leaf.promise();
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
      Step(g_table.tasks[w.ticket.index].leaf);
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
