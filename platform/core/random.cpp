/*
 * Expands a 32-bit seed into four state words and steps them to produce uniform integers and
 * floats. The integer and float draws all go through NextUInt, so the same seed followed by the
 * same calls repeats the same results. The static functions at the end forward to one shared
 * generator.
 */
#include "platform/core/random.h"

#include <random>

namespace engine {
namespace {

std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

std::uint32_t SplitMix32(std::uint32_t& state) {
  std::uint32_t z = (state += 0x9E3779B9u);
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

}  // namespace

void RandomSource::Seed(std::uint32_t seed) {
  std::uint32_t state = seed;
  for (auto& word : s_) word = SplitMix32(state);
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // the all-zero state never leaves zero
}

std::uint32_t RandomSource::NextUInt() {
  const std::uint32_t result = Rotl(s_[1] * 5u, 7) * 9u;
  // Saved now because s_[1] is overwritten before t is used.
  const std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

float RandomSource::Value() {
  // 24 random bits over 2^24 - 1, so both 0 and 1 are reachable.
  return static_cast<float>(NextUInt() >> 8) / static_cast<float>((1u << 24) - 1u);
}

int RandomSource::Range(int minInclusive, int maxExclusive) {
  // An empty range draws nothing, so the sequence doesn't advance.
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened before subtracting, since the full int range spans 4294967295, too much for an int.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  // Lemire's multiply-shift with rejection: unbiased for every span.
  std::uint64_t product = static_cast<std::uint64_t>(NextUInt()) * span;
  auto low = static_cast<std::uint32_t>(product);
  if (low < span) {
    // This is 2^32 mod span. For span 6 it is 4, so low values 0 to 3 are redrawn.
    const auto threshold = static_cast<std::uint32_t>((0x100000000ULL - span) % span);
    while (low < threshold) {
      product = static_cast<std::uint64_t>(NextUInt()) * span;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(minInclusive + static_cast<std::int64_t>(product >> 32));
}

float RandomSource::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

RandomSource& Random::Source() {
  // Made on the first call, so InitState also draws a system seed before replacing it.
  static RandomSource source{std::random_device{}()};
  return source;
}

void Random::InitState(std::uint32_t seed) { Source().Seed(seed); }
float Random::Value() { return Source().Value(); }
int Random::Range(int minInclusive, int maxExclusive) { return Source().Range(minInclusive, maxExclusive); }
float Random::Range(float minInclusive, float maxInclusive) { return Source().Range(minInclusive, maxInclusive); }

}  // namespace engine
