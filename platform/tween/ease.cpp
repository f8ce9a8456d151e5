/*
 * Converts between easing curves and their template names through one table indexed by enum value,
 * so reading and writing share the same spelling.
 */
#include "platform/tween/ease.h"

#include <array>
#include <cctype>

namespace engine {
namespace {

// Must keep the order of Ease: entry i names the curve with value i, so OutQuad, value 5, comes
// sixth.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InElastic", "OutElastic", "InOutElastic",
    "InBack", "OutBack", "InOutBack",
    "InBounce", "OutBounce", "InOutBounce",
    "Flash", "InFlash", "OutFlash", "InOutFlash",
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<Ease> EaseFromName(std::string_view name) {
  // "outback" finds OutBack; an empty name matches no entry.
  for (int i = 0; i < kEaseCount; ++i)
    if (SameIgnoringCase(kNames[static_cast<std::size_t>(i)], name)) return static_cast<Ease>(i);
  return std::nullopt;
}

std::string_view EaseName(Ease ease) {
  const auto i = static_cast<std::size_t>(ease);
  // A value cast from outside the enum gives "Unknown", which EaseFromName doesn't read back.
  return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

}  // namespace engine
