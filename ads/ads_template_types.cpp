/*
 * Ties the names used in templates to the ads component types and to the AdEnvironment values, so
 * that a settings table can be keyed by "Production".
 */
#include "ads/ads_template_types.h"

#include "ads/ad_unit_settings.h"
#include "ads/mediated_network_configuration.h"
#include "ads/tov_ad.h"
#include "ads/tov_ad_controller.h"

namespace TovanAd {

void RegisterAdsTemplateTypes(engine::TemplateRegistry& registry) {
  registry.Enum<AdEnvironment>({{"Test", AdEnvironment::Test}, {"Production", AdEnvironment::Production}});
  registry.Component<TovAd>("TovAd");
  registry.Component<TovAdController>("TovAdController");
  registry.Component<MediatedNetworkConfiguration>("MediatedNetworkConfiguration");
}

}  // namespace TovanAd
