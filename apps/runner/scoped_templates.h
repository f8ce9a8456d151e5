#pragma once
// ScopedTemplates: templates read from a folder with the game's component types for as long as
// it lives, then the earlier root and registry again.
//
//   const runner::ScopedTemplates templates(runner::TemplateFolderOf(options.settingsPath));

#include <string>

#include "ads/ads_template_types.h"
#include "attribution/tov_gm_appsflyer_template_types.h"
#include "game/flow/game_flow_template_types.h"
#include "game/game_template_types.h"
#include "gm/gm_template_types.h"
#include "navigation/navigation_template_types.h"
#include "platform/resources/resources.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "screens/screens_template_types.h"
#include "screens/templates/screen_template_types.h"
#include "track/track_template_types.h"

namespace runner {

class ScopedTemplates {
 public:
  explicit ScopedTemplates(const std::string& folder) : previousRoot_(engine::Resources::Root()) {
    engine::RegisterPlatformTemplateTypes(registry_);
    RegisterTrackTemplateTypes(registry_);
    TovanAd::RegisterAdsTemplateTypes(registry_);
    TovanNavigation::RegisterNavigationTemplateTypes(registry_);
    TovanTemplates::RegisterScreenTemplateTypes(registry_);
    TovanGMAppsFlyer::RegisterAppsFlyerTemplateTypes(registry_);
    TovanGM::RegisterGmTemplateTypes(registry_);
    RegisterGameTemplateTypes(registry_);
    RegisterScreensTemplateTypes(registry_);
    RegisterGameFlowTemplateTypes(registry_);
    engine::Resources::SetRoot(folder);
    engine::Resources::SetRegistry(&registry_);
    engine::Resources::ClearCache();
  }
  ~ScopedTemplates() {
    engine::Resources::ClearCache();
    engine::Resources::SetRegistry(nullptr);
    engine::Resources::SetRoot(previousRoot_);
  }
  ScopedTemplates(const ScopedTemplates&) = delete;
  ScopedTemplates& operator=(const ScopedTemplates&) = delete;

 private:
  engine::TemplateRegistry registry_;
  std::string previousRoot_;
};

}  // namespace runner
