#pragma once
// GameAds: what the runner program tells of the game's ads. The boot scene made the ads object
// (the wrapper with the game's ad unit ids per bundle and platform, the policy, the mediated
// networks); the policy switches the ads on when it starts. The banner is asked for at the start;
// the game-over panel asks for an interstitial after each level (the policy's cooldown decides).
// Each thing the player would see is a line.
//
//   runner::GameAds ads([&](const std::string& line) { out << line << '\n'; });

#include <functional>
#include <string>

#include "platform/core/event.h"

namespace runner {

class GameAds {
 public:
  using Say = std::function<void(const std::string&)>;

  // After the boot scene; a line when it made no ad policy.
  explicit GameAds(Say say);
  ~GameAds();
  GameAds(const GameAds&) = delete;
  GameAds& operator=(const GameAds&) = delete;

  [[nodiscard]] bool Available() const { return available_; }
  // A full-screen ad is on screen: the game waits for it before its next level.
  [[nodiscard]] static bool Showing();

 private:
  Say say_;
  bool available_ = false;
  engine::ScopedSubscription started_;
  engine::ScopedSubscription finished_;
  engine::ScopedSubscription cantBeWatched_;
  engine::ScopedSubscription banner_;
  engine::ScopedSubscription impression_;
};

}  // namespace runner
