#pragma once
// RoutineScheduler: runs the routines of one world on their host components.
//
// Starting a routine runs its first step at once. Afterwards each routine resumes when its wait
// is over, at the moment of the frame that the wait belongs to:
//   fixed-step waits   after each fixed step's physics
//   frames, seconds, conditions, ended routines   after Update (in that order), never in the
//                      frame in which the wait began
//   end of frame       after rendering
// Scaled waits count the world's scaled time in seconds (paused at time scale 0); real-time waits
// count seconds of real time. Waiting routines cost nothing per frame until they are due: timers
// sit in heaps ordered by their due time. A routine that waits one frame after another takes the
// short way: it is resumed from a list of frames and touches nothing but its own frame.
//
// A routine ends when its procedure returns, when it is stopped, when it throws (the exception is
// written to the log), or when its host is destroyed or its host's object is deactivated; in every
// case its procedure is never advanced again and its frame is freed.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/world.h"
#include "platform/routine/routine.h"

namespace engine {

// Starts `routine` on `host` (in the host's world). Returns a handle that is not running when the
// routine ended within its first step, or when it could not start (host inactive or being
// destroyed: an error entry says so).
RoutineHandle StartRoutine(Component& host, Routine routine);
// Ends a routine without advancing it again. Stopping a routine that has ended does nothing.
void StopRoutine(RoutineHandle handle);
void StopAllRoutines(Component& host);

class RoutineScheduler final : public WorldModule {
 public:
  explicit RoutineScheduler(World& world);
  ~RoutineScheduler() override;

  RoutineHandle Start(Component& host, Routine routine);
  void Stop(RoutineHandle handle);
  // Stops a routine of any world: its owner is found through the shared task table.
  static void StopAny(RoutineHandle handle);
  void StopAll(Component& host);
  [[nodiscard]] std::size_t RunningCount() const { return running_; }

  void OnPhase(Phase phase) override;
  void OnComponentDeactivated(Component& component) override { StopAll(component); }
  void OnComponentDestroyed(Component& component) override { StopAll(component); }

  // Internal records of the scheduler (the task table is shared by all worlds, so that handles
  // stay safe to ask whichever world they came from).
  // A task's slot in the table; stale once the task has ended, even if the slot was reused.
  using Ticket = SlotId;
  struct Timer {
    double due;           // seconds on the timer's clock: scaled time, or real time since start
    std::uint64_t order;  // first come, first served among equal due times
    Ticket ticket;
    std::int64_t earliestFrame;  // the first frame (by frame count) it may resume in
  };
  static_assert(sizeof(Timer) == 32, "a timer is 32 bytes: two to a cache line of the heap");

 private:
  // A routine waiting for a condition: 16 bytes, walked once a frame.
  struct Waiting {
    Ticket ticket;
    std::int64_t earliestFrame;  // the first frame (by frame count) its condition is tested in
  };
  static_assert(sizeof(Waiting) == 16, "a condition wait is a ticket and a frame count");

  // Where a frame this scheduler runs is, kept in its promise: idle (parked on a ticket, or not
  // stepped yet), running its step, asked to stop during its step, or queued for a frame at a
  // position (below 2^31) of the frame list.
  enum Schedule : std::uint32_t {
    kIdle = 0,
    kRunning = 1,
    kStopping = 2,
    kQueued = 1u << 31,
    kPosition = kQueued - 1,
  };

  void Step(Routine::Handle leaf);
  void AfterStep(Routine::Handle leaf);
  void QueueNextFrame(Routine::Handle leaf);
  void Unqueue(const Routine::promise_type& frame);
  void Finish(std::uint32_t index);
  void Park(std::uint32_t index, Instruction& wait);
  bool Valid(Ticket t) const;
  void RunFrameQueue();
  void RunTimers(std::vector<Timer>& heap, double now);
  void RunConditions();
  void RunReady();
  void RunQueue(std::vector<Ticket>& queue, std::vector<Ticket>& scratch);
  void LinkHost(std::uint32_t index, Component& host);
  void UnlinkHost(std::uint32_t index);

  World& world_;
  // Frames that wait one frame. The first dueCount_ were queued before this frame began and are
  // resumed at its routine phase; the walk writes those that wait again back into the front of
  // the list, so one buffer serves both frames. An entry of a routine that ends meanwhile is
  // cleared in place (a null frame).
  std::vector<Routine::Handle> frames_;
  std::size_t dueCount_ = 0;
  std::vector<Ticket> fixed_;
  std::vector<Ticket> endOfFrame_;
  std::vector<Ticket> ready_;       // their awaited routine ended
  std::vector<Ticket> scratch_;
  std::vector<Timer> scaledTimers_;
  std::vector<Timer> realTimers_;
  std::vector<Timer> deferredTimers_;
  std::vector<Waiting> conditions_;
  std::vector<Waiting> conditionScratch_;
  std::vector<Waiting> conditionKept_;
  std::unordered_map<Component*, std::uint32_t> hostHeads_;
  std::uint64_t timerOrder_ = 0;
  std::size_t running_ = 0;
};

}  // namespace engine
