/*
 * Keeps an unsorted list of pending callbacks, each stamped with a due time, the frame it was made
 * in and a running number. RunDue picks from it by those three, and only for the world that is the
 * current host.
 */
#include "platform/sdk/common/later_calls.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/log.h"

namespace sdk {

void LaterCalls::Host(engine::World* world) {
  if (world == nullptr || host_ == world) return;
  // A call stamped in frame 900 of the old world would otherwise wait for frame 901 of the new
  // one.
  for (Call& call : pending_) call.frame = -1;
  host_ = world;
}

void LaterCalls::SayNoWorldOnce(std::string_view prefix) {
  if (saidNoWorld_) return;
  saidNoWorld_ = true;
  engine::Log::Warning(std::string(prefix) +
                       "called before any world exists; its callbacks wait for a call made while one runs");
}

double LaterCalls::Now() const {
  return host_ != nullptr ? host_->clock().MonotonicSeconds() : engine::Clock::Process().MonotonicSeconds();
}

void LaterCalls::Schedule(double delaySeconds, std::function<void()> call) {
  const std::int64_t frame = host_ != nullptr ? host_->time().FrameCount() : -1;
  pending_.push_back(Call{Now() + std::max(0.0, delaySeconds), frame, nextOrder_++, std::move(call)});
}

bool LaterCalls::Claim(engine::World& world) {
  if (host_ == nullptr) host_ = &world;
  return host_ == &world;
}

void LaterCalls::Forget(const engine::World& world) {
  if (host_ == &world) host_ = nullptr;
}

void LaterCalls::RunDue(engine::World& world, LaterCalls& (*calls)()) {
  // Time and frame are read once. A callback that schedules another with no delay stamps it with
  // this same frame, so it is skipped below and the loop can end.
  const double now = world.clock().MonotonicSeconds();
  const std::int64_t frame = world.time().FrameCount();
  for (;;) {
    LaterCalls& queue = calls();
    if (queue.host_ != &world) return;
    auto next = queue.pending_.end();
    // Earliest due wins, then lowest order: dues 2.0, 1.5, 1.5 made in that order run second,
    // third, first.
    for (auto it = queue.pending_.begin(); it != queue.pending_.end(); ++it) {
      if (it->due > now || it->frame >= frame) continue;
      if (next == queue.pending_.end() || it->due < next->due || (it->due == next->due && it->order < next->order))
        next = it;
    }
    if (next == queue.pending_.end()) return;
    // Taken out before it runs, because the callback may schedule or clear calls, which would
    // invalidate next.
    std::function<void()> call = std::move(next->run);
    queue.pending_.erase(next);
    try {
      call();
    } catch (...) {
      engine::Log::Exception(std::current_exception());
    }
  }
}

}  // namespace sdk
