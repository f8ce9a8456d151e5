/*
 * Names an ad environment for log messages, falling back to the number when it is unknown.
 */
#include "ads/ad_unit_settings.h"

namespace TovanAd {

std::string ToString(AdEnvironment environment) {
  switch (environment) {
    case AdEnvironment::Test: return "Test";
    case AdEnvironment::Production: return "Production";
  }
  return std::to_string(static_cast<int>(environment));
}

}  // namespace TovanAd
