#pragma once
// MediatedNetworkConfiguration: one mediated ad network, placed as a component on the ads
// wrapper's scene object. When the wrapper initializes the SDK, every such component that is
// enabled on an active object contributes its network name and options.
//
//   {"type": "MediatedNetworkConfiguration", "_networkName": "Meadowlark",
//    "_options": {"m_keys": ["appId"], "m_values": ["123"]}}

#include <string>

#include "foundation/serializable_dictionary.h"
#include "platform/core/component.h"
#include "platform/resources/template_registry.h"
#include "platform/sdk/mediation/mediation_sdk.h"

namespace TovanAd {

class MediatedNetworkConfiguration : public engine::Component {
 public:
  // Editor settings.
  std::string _networkName;
  TovanUtils::SerializableDictionary<std::string, std::string> _options;

  // The network as the SDK takes it.
  [[nodiscard]] mediation::NetworkConfiguration NetworkConfiguration() const;

  static void DescribeTemplate(engine::ComponentFields<MediatedNetworkConfiguration>& f) {
    f.Field("_networkName", &MediatedNetworkConfiguration::_networkName)
        .Field("_options", &MediatedNetworkConfiguration::_options);
  }
};

}  // namespace TovanAd
