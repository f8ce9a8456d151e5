#pragma once
// LaterCalls: the callbacks a closed SDK's stand-in owes the app. Each runs on the main thread in
// a later frame of the host world than the call that made it, once its delay has passed on that
// world's monotonic clock (real seconds: a paused game still gets them), in the order they fall
// due (ties in the order made). A callback that throws is logged and those behind it still come.
//
//   sdk::LaterCalls& Calls() { return State().calls; }
//   Calls().HostCurrentWorld<MySdkModule>("MySdk: ");  // on each SDK call
//   Calls().Schedule(0.5, [] { Loaded.Invoke(); });
//   // the SDK's module, each frame:
//   if (Calls().Claim(world)) sdk::LaterCalls::RunDue(world, &Calls);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/world.h"

namespace sdk {

class LaterCalls {
 public:
  // The world whose frames deliver the calls, when there is one. A new host counts due calls from
  // its own next frame (another world's frame numbers mean nothing to it).
  void Host(engine::World* world);
  // Hosts the current world, with the SDK's module made in it. Without a world it says once,
  // after `prefix` ("FacebookSdk: "), that the callbacks wait for a call made while one runs.
  template <class Module>
  void HostCurrentWorld(std::string_view prefix) {
    engine::World* world = engine::World::Current();
    if (world == nullptr) {
      SayNoWorldOnce(prefix);
      return;
    }
    world->Module<Module>();
    Host(world);
  }
  [[nodiscard]] engine::World* host() const { return host_; }
  // The host clock's seconds (the process clock's without a host).
  [[nodiscard]] double Now() const;
  void Schedule(double delaySeconds, std::function<void()> call);
  void Clear() { pending_.clear(); }
  [[nodiscard]] std::size_t size() const { return pending_.size(); }
  // Makes `world` the host when there is none (calls made before any world wait for the first);
  // false when another world hosts.
  bool Claim(engine::World& world);
  void Forget(const engine::World& world);

  // Runs what is due in this frame of `world`. `calls` gives the queue anew after each call: a
  // callback may reset the SDK, and its queue with it.
  static void RunDue(engine::World& world, LaterCalls& (*calls)());

 private:
  void SayNoWorldOnce(std::string_view prefix);

  struct Call {
    double due = 0;
    std::int64_t frame = 0;  // runs in a frame after this one
    std::uint64_t order = 0;
    std::function<void()> run;
  };
  std::vector<Call> pending_;
  std::uint64_t nextOrder_ = 1;
  engine::World* host_ = nullptr;
  bool saidNoWorld_ = false;
};

}  // namespace sdk
