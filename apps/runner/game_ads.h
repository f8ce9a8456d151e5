#pragma once
// GameAds: the game's ads, as its boot scene has them. The mediation SDK reads its settings
// (ads.json beside the settings file: without it there are no ads and the game goes on), the
// ads object comes from the template "Prefabs/Ads" (the wrapper with the game's ad unit ids per
// bundle and platform, the policy, the mediated networks) and persists; the policy switches the
// ads on when it starts. The banner is asked for when the client starts, an interstitial after
// each level (the policy's cooldown decides), and each thing the player would see is a line.
//
//   runner::GameAds ads(world, [&](const std::string& line) { out << line << '\n'; });
//   ...
//   ads.LevelEnded();

#include <functional>
#include <string>

#include "platform/core/event.h"
#include "platform/core/world.h"

namespace runner {

class GameAds {
 public:
  using Say = std::function<void(const std::string&)>;

  // Reads "ads.json" from the templates' folder (engine::Resources::Root()) and makes the ads
  // object in `world`; the templates must include the ads' component types.
  GameAds(engine::World& world, Say say);
  ~GameAds();
  GameAds(const GameAds&) = delete;
  GameAds& operator=(const GameAds&) = delete;

  // After a level: the interstitial, when the cooldown allows it. True when one is on its way.
  bool LevelEnded();
  [[nodiscard]] bool Available() const { return available_; }
  // A full-screen ad is on screen: the game waits for it before its next level.
  [[nodiscard]] static bool Showing();

 private:
  engine::World& world_;
  Say say_;
  bool available_ = false;
  engine::ScopedSubscription started_;
  engine::ScopedSubscription finished_;
  engine::ScopedSubscription cantBeWatched_;
  engine::ScopedSubscription banner_;
  engine::ScopedSubscription impression_;
};

}  // namespace runner
