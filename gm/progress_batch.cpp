#include "gm/progress_batch.h"

#include <cstdint>
#include <random>

namespace TovanGM {

std::string NewBatchId() {
  // The system's entropy source, not the game's seedable generator: ids of two devices (or of two
  // runs with the same seed) must not meet.
  static std::random_device device;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = device();
    for (int nibble = 0; nibble < 8; ++nibble) {
      id.push_back(kDigits[bits & 0xFu]);
      bits >>= 4;
    }
  }
  return id;
}

bool IsBatchId(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace TovanGM
