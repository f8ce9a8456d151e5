#pragma once
// Seedable random numbers. RandomSource is one generator (xoshiro128**); Random is the
// process-wide one that game code draws from, seeded from the system unless a seed is given.

#include <cstdint>

namespace engine {

class RandomSource {
 public:
  explicit RandomSource(std::uint32_t seed = 0x9E3779B9u) { Seed(seed); }
  void Seed(std::uint32_t seed);

  [[nodiscard]] std::uint32_t NextUInt();
  // Uniform in [0, 1].
  [[nodiscard]] float Value();
  // Uniform integer in [minInclusive, maxExclusive); gives minInclusive when the range is empty.
  [[nodiscard]] int Range(int minInclusive, int maxExclusive);
  // Uniform float in [minInclusive, maxInclusive]; the bounds may come in either order.
  [[nodiscard]] float Range(float minInclusive, float maxInclusive);

 private:
  std::uint32_t s_[4];
};

class Random {
 public:
  static void InitState(std::uint32_t seed);
  [[nodiscard]] static float Value();
  [[nodiscard]] static int Range(int minInclusive, int maxExclusive);
  [[nodiscard]] static float Range(float minInclusive, float maxInclusive);
  [[nodiscard]] static RandomSource& Source();
};

}  // namespace engine
