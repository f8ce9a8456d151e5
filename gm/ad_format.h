#pragma once
// AdFormat: the kinds of ads the ads wrapper shows and the back-end client counts.

#include <string>

namespace TovanAd {

enum class AdFormat { None = 0, Banner = 1, Interstitial = 2, RewardedVideo = 3, Native = 4 };

// The enumerator's name; a value outside the list gives its number, as the logs show it.
[[nodiscard]] inline std::string ToString(AdFormat format) {
  switch (format) {
    case AdFormat::None: return "None";
    case AdFormat::Banner: return "Banner";
    case AdFormat::Interstitial: return "Interstitial";
    case AdFormat::RewardedVideo: return "RewardedVideo";
    case AdFormat::Native: return "Native";
  }
  return std::to_string(static_cast<int>(format));
}

}  // namespace TovanAd
