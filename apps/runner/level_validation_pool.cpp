/*
 * Plays a plan's runs in forked processes and gathers the outcomes in the parent. A shared
 * mapping, made before the forks, holds a counter from which workers take their next run and one
 * record per run. A worker fills the record, marks it ended and writes one byte to a pipe. The
 * parent counts the bytes for the progress and takes the pipe's end as the sign that no worker is
 * left. It then waits for each process, names the run a dead one had in hand, and copies the ended
 * records into the result.
 */
#include "apps/runner/level_validation_pool.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>

#include "platform/core/log.h"

namespace runner {
namespace {

// The longest the parent waits in poll, so progress is called about four times a second even when
// no run ends.
constexpr int kRedrawMilliseconds = 250;
constexpr std::int64_t kKillAtFrame = 30;  // the test seam's worker dies this far into its run

// What a record's state says.
constexpr std::uint32_t kWaiting = 0;  // nobody took the run (the mapping starts zeroed)
// A record still in this state after its worker is gone marks the run that worker died in.
constexpr std::uint32_t kPlaying = 1;
constexpr std::uint32_t kEnded = 2;

// The fixed part of a run's record; the failure counts per area follow it.
struct Record {
  std::uint32_t state;  // read and written through std::atomic_ref only
  std::int32_t worker;  // 1 to jobs, of the worker that took it
  std::uint8_t started;
  std::uint8_t ended;
  std::uint8_t won;
  std::uint8_t opponentFinished;
  std::uint32_t failedElsewhere;
  double gameSeconds;
  std::int64_t frames;
  // A fixed array, because the text of a std::string could lie on the worker's own heap, out of
  // the parent's reach.
  char error[240];  // why the level was not made, cut short
};
// An atomic that needs a lock may keep it in memory private to each process, where it would hold
// nobody else back.
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free, "the records are shared between processes");
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free, "the counter is shared between processes");

// Rounds up to a multiple: 10 to a multiple of 8 is 17 / 8 * 8 = 16, and 16 stays 16.
constexpr std::size_t AlignUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// The anonymous mapping shared with the workers: the counter of runs taken, then the records.
class SharedRuns {
 public:
  // The counter has the first 64 bytes to itself. Each record is followed by room for the longest
  // area list, rounded up so that the next one is aligned: a Record of 272 bytes with 5 areas
  // needs 292 and gets 296. The members are initialized in the order they are declared, and bytes_
  // needs the three before it.
  SharedRuns(std::size_t runs, std::size_t maxAreas)
      : runs_(runs),
        stride_(AlignUp(sizeof(Record) + maxAreas * sizeof(std::uint32_t), alignof(Record))),
        offset_(AlignUp(sizeof(std::uint64_t), 64)),
        bytes_(offset_ + stride_ * runs) {
    // MAP_SHARED lets the parent see what workers write; with a private mapping each would change
    // only its own copy.
    void* at = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    base_ = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
  }
  ~SharedRuns() {
    if (base_ != nullptr) ::munmap(base_, bytes_);
  }
  SharedRuns(const SharedRuns&) = delete;
  SharedRuns& operator=(const SharedRuns&) = delete;

  [[nodiscard]] bool Ok() const { return base_ != nullptr; }
  // The next run to play, or `runs` when all are taken.
  std::size_t Take() {
    // Every call gets a different number, whichever process makes it. Relaxed order is enough, as
    // no other data is published through the counter. It keeps growing past the end, hence the
    // cap: with 10 runs, the eleventh call and all later ones get 10.
    auto& counter = *reinterpret_cast<std::uint64_t*>(base_);
    const std::uint64_t next = std::atomic_ref<std::uint64_t>(counter).fetch_add(1, std::memory_order_relaxed);
    return next < runs_ ? static_cast<std::size_t>(next) : runs_;
  }
  Record& At(std::size_t run) { return *reinterpret_cast<Record*>(base_ + offset_ + stride_ * run); }
  // The counts start right behind the fixed part; there is room for maxAreas of them.
  std::uint32_t* Failed(std::size_t run) {
    return reinterpret_cast<std::uint32_t*>(base_ + offset_ + stride_ * run + sizeof(Record));
  }
  static std::uint32_t State(Record& r) {
    return std::atomic_ref<std::uint32_t>(r.state).load(std::memory_order_acquire);
  }
  // The release pairs with the acquire in State: whoever reads the new state also sees the fields
  // written before it. So the fields must be filled first and the state set last.
  static void SetState(Record& r, std::uint32_t state) {
    std::atomic_ref<std::uint32_t>(r.state).store(state, std::memory_order_release);
  }

 private:
  std::size_t runs_;
  std::size_t stride_;
  std::size_t offset_;
  std::size_t bytes_;
  unsigned char* base_ = nullptr;
};

// Runs count from 0 within their cell but from 1 in the text.
std::string Describe(const ValidationPlan& plan, std::size_t index) {
  const ValidationRun run = plan.Run(index);
  return "run " + std::to_string(run.run + 1) + " of level '" + plan.levels()[run.level] + "' (IQ " +
         std::to_string(run.iq) + ", error rate " + ShortNumber(run.errorRate) + ")";
}

// Takes the status that waitpid gave. strsignal may return null, and then the number stands alone.
std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::strsignal(signal);
    return "was killed by signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : "");
  }
  if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

// A worker's life, in the forked process: runs taken one after another until none are left.
[[noreturn]] void Work(int worker, SharedRuns& shared, int notify, const ValidationPlan& plan,
                       const std::vector<std::vector<std::string>>& areas, const PoolSettings& settings) {
  int code = 0;
  try {
    // Thousands of levels' log lines are not the table's; what a run came to is in its record.
    engine::Log::SetConsoleEnabled(false);
    // Workers fetch runs instead of being dealt a share, so a long run holds up only the worker
    // that plays it.
    for (std::size_t index = shared.Take(); index < plan.RunCount(); index = shared.Take()) {
      Record& record = shared.At(index);
      // Written before the state, so a record seen as playing already names its worker.
      record.worker = worker;
      SharedRuns::SetState(record, kPlaying);
      const ValidationRun run = plan.Run(index);
      const bool dies = settings.killAtRun && *settings.killAtRun == index;
      const ValidationOutcome outcome = PlayValidationRun(run, plan.levels()[run.level], areas[run.level],
                                                          settings.timeoutSeconds, [dies](std::int64_t frames) {
                                                            // SIGKILL can't be caught, so the process stops here
                                                            // and the record stays in the playing state.
                                                            if (dies && frames == kKillAtFrame)
                                                              ::kill(::getpid(), SIGKILL);
                                                          });
      record.started = outcome.started;
      record.ended = outcome.ended;
      record.won = outcome.won;
      record.opponentFinished = outcome.opponentFinished;
      record.failedElsewhere = outcome.failedElsewhere;
      record.gameSeconds = outcome.gameSeconds;
      record.frames = outcome.frames;
      // Cuts the reason to 239 characters and always terminates it, so the parent can read it as a
      // C string.
      std::snprintf(record.error, sizeof record.error, "%s", outcome.error.c_str());
      // The list must not be longer than the longest area list, or it would run into the next
      // record.
      std::copy(outcome.failed.begin(), outcome.failed.end(), shared.Failed(index));
      SharedRuns::SetState(record, kEnded);
      // One byte stands for one ended run, sent once the record is complete. A write interrupted
      // by a signal is repeated, or the progress would miss a run.
      const char done = 1;
      while (::write(notify, &done, 1) < 0 && errno == EINTR) {
      }
    }
  } catch (...) {
    // An exception must not leave the worker, where it would unwind into the child's copy of the
    // parent's code. The nonzero code makes the parent report this worker, with the run left in
    // the playing state.
    code = 70;
  }
  // Straight out: nothing of the parent's (its streams, its exit handlers) runs here.
  ::_exit(code);
}

}  // namespace

// A positive number is taken as asked. Otherwise it is the CPUs this process may run on, then the
// processors online, then 1. The runs cap the result: 8 workers for 3 runs become 3, and no runs
// still give 1.
int WorkerCount(int asked, std::size_t runs) {
  int count = asked;
  if (count <= 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    if (count <= 0) count = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    if (count <= 0) count = 1;
  }
  if (runs < static_cast<std::size_t>(count)) count = static_cast<int>(std::max<std::size_t>(runs, 1));
  return count;
}

// The outer list of areas is read by level index, so it needs an entry for every level of the
// plan. The calling process should have one thread, since fork copies only the calling one.
PoolResult PlayValidationRuns(const ValidationPlan& plan, const std::vector<std::vector<std::string>>& areas,
                              const PoolSettings& settings) {
  PoolResult result;
  const std::size_t total = plan.RunCount();
  result.outcomes.resize(total);
  std::size_t maxAreas = 0;
  for (const auto& list : areas) maxAreas = std::max(maxAreas, list.size());
  SharedRuns shared(total, maxAreas);
  int pipeFds[2] = {-1, -1};
  // The pipe is tried only when the mapping succeeded, so errno belongs to the call that failed.
  if (!shared.Ok() || ::pipe(pipeFds) != 0) {
    result.errors.push_back(std::string("can't share the runs with workers: ") + std::strerror(errno));
    for (std::size_t level = 0; level < plan.levels().size(); ++level) result.unendedLevels.push_back(level);
    return result;
  }
  const int jobs = WorkerCount(settings.jobs, total);
  // Each child gets a copy of whatever is still buffered, and could print it a second time.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::vector<::pid_t> workers;
  for (int worker = 1; worker <= jobs; ++worker) {
    const ::pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      // Never returns, so a child doesn't go on with this loop and fork workers of its own.
      Work(worker, shared, pipeFds[1], plan, areas, settings);
    }
    // The workers already started can still play all the runs, as none is tied to a particular
    // worker.
    if (pid < 0) {
      result.errors.push_back("worker " + std::to_string(worker) + " could not be started: " + std::strerror(errno));
      break;
    }
    workers.push_back(pid);
  }
  ::close(pipeFds[1]);

  // Until every worker has closed its end: ended, or died.
  std::size_t done = 0;
  char bytes[256];
  // The parent has closed its own write end by now; were it open, the read would never report the
  // end of the pipe. With no worker started there is nothing to wait for.
  while (!workers.empty()) {
    ::pollfd ready{pipeFds[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, kRedrawMilliseconds);
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) {
      // One read may bring up to 256 ended runs; 0 means that every write end is closed.
      const ::ssize_t n = ::read(pipeFds[0], bytes, sizeof bytes);
      if (n == 0) break;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (settings.progress) settings.progress(std::min(done, total), total);
  }
  ::close(pipeFds[0]);

  // Waiting for each worker leaves no zombie behind. The index gives back the worker's number: the
  // first process is worker 1.
  for (std::size_t i = 0; i < workers.size(); ++i) {
    int status = 0;
    while (::waitpid(workers[i], &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    const int worker = static_cast<int>(i) + 1;
    std::string line = "worker " + std::to_string(worker) + " " + HowItEnded(status);
    // At most one record matches, since a worker takes its next run only after marking the last
    // one ended.
    for (std::size_t index = 0; index < total; ++index) {
      Record& record = shared.At(index);
      if (SharedRuns::State(record) == kPlaying && record.worker == worker)
        line += " while playing " + Describe(plan, index);
    }
    result.errors.push_back(line);
  }

  // A set names each level once, in ascending order, however many of its runs are missing.
  std::set<std::size_t> unended;
  std::size_t untaken = 0;
  for (std::size_t index = 0; index < total; ++index) {
    Record& record = shared.At(index);
    const std::uint32_t state = SharedRuns::State(record);
    // Only an ended record has all its fields written; for any other the outcome stays empty,
    // which is how callers recognize a run that did not end.
    if (state != kEnded) {
      unended.insert(plan.Run(index).level);
      if (state == kWaiting) ++untaken;
      continue;
    }
    ValidationOutcome outcome;
    outcome.started = record.started != 0;
    outcome.ended = record.ended != 0;
    outcome.won = record.won != 0;
    outcome.opponentFinished = record.opponentFinished != 0;
    outcome.failedElsewhere = record.failedElsewhere;
    outcome.gameSeconds = record.gameSeconds;
    outcome.frames = record.frames;
    outcome.error = record.error;
    // Takes as many counts as this level has areas; the rest of the record's room is there for
    // levels with more.
    const std::size_t areaCount = areas[plan.Run(index).level].size();
    const std::uint32_t* failed = shared.Failed(index);
    outcome.failed.assign(failed, failed + areaCount);
    result.outcomes[index] = std::move(outcome);
  }
  if (untaken > 0)
    result.errors.push_back(std::to_string(untaken) +
                            " run(s) were never started: the workers that took them died first");
  result.unendedLevels.assign(unended.begin(), unended.end());
  // The last call counts the outcomes themselves instead of the bytes read from the pipe, so the
  // final figure agrees with the result.
  if (settings.progress) {
    const auto ended = static_cast<std::size_t>(
        std::count_if(result.outcomes.begin(), result.outcomes.end(), [](const auto& o) { return o.has_value(); }));
    settings.progress(ended, total);
  }
  return result;
}

}  // namespace runner
