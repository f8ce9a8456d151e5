#pragma once
// The ad types the wrapper, the policy and the game share: the format (kept beside the back-end
// client's session reporting, which counts ads by it), the network's answer to a load, the
// player's result of a show, and the results of the policy's interstitial start.

#include <string>

#include "gm/ad_format.h"

namespace TovanAd {

enum class AdNetworkResult { Fill = 0, NoFill = 1, Fail = 2 };

enum class AdUserResult { Watched = 0, Aborted = 1, NotAvailable = 2, Error = 3 };

// The enumerator's name, as the logs write it; a value outside the list gives its number.
[[nodiscard]] std::string ToString(AdNetworkResult result);
[[nodiscard]] std::string ToString(AdUserResult result);

class StartInterstitialResult {
 public:
  static constexpr const char* OnCooldown = "OnCooldown";
  static constexpr const char* RateUs = "RateUs";  // nothing produces it yet; kept for the game's switch
  static constexpr const char* AdFailed = "AdFailed";
  static constexpr const char* AdStarted = "AdStarted";
};

}  // namespace TovanAd
