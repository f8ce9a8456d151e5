/*
 * Copies a component's network name and options into a new SDK value; no options leaves that list
 * empty.
 */
#include "ads/mediated_network_configuration.h"

namespace TovanAd {

mediation::NetworkConfiguration MediatedNetworkConfiguration::NetworkConfiguration() const {
  mediation::NetworkConfiguration network;
  network.name = _networkName;
  for (const auto& [key, value] : _options) network.options[key] = value;
  return network;
}

}  // namespace TovanAd
