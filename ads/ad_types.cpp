/*
 * Turns the two ad result enums into text. Neither switch has a default: a value cast from outside
 * its list drops past the cases and becomes its number, so 7 gives "7".
 */
#include "ads/ad_types.h"

namespace TovanAd {

std::string ToString(AdNetworkResult result) {
  switch (result) {
    case AdNetworkResult::Fill: return "Fill";
    case AdNetworkResult::NoFill: return "NoFill";
    case AdNetworkResult::Fail: return "Fail";
  }
  return std::to_string(static_cast<int>(result));
}

std::string ToString(AdUserResult result) {
  switch (result) {
    case AdUserResult::Watched: return "Watched";
    case AdUserResult::Aborted: return "Aborted";
    case AdUserResult::NotAvailable: return "NotAvailable";
    case AdUserResult::Error: return "Error";
  }
  return std::to_string(static_cast<int>(result));
}

}  // namespace TovanAd
