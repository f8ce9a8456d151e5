#pragma once
// The game's templates from data/ for the lifetime of a test: the platform's and the track's types
// in a registry of their own, read through Resources from the repository's data folder, with the
// track's process-wide state reset before and after.

#include "platform/resources/resources.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "tests/track/shipped_data.h"
#include "track/level_behaviour.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"

namespace track_testing {

class ShippedTemplates {
 public:
  ShippedTemplates() {
    engine::RegisterPlatformTemplateTypes(registry_);
    RegisterTrackTemplateTypes(registry_);
    engine::Resources::SetRoot(DataFolder());
    engine::Resources::SetRegistry(&registry_);
    engine::Resources::ClearCache();
    LevelBehaviour::ResetForTesting();
  }
  ~ShippedTemplates() {
    engine::Resources::SetRegistry(nullptr);
    engine::Resources::SetRoot("data");
    engine::Resources::ClearCache();
    LevelBehaviour::ResetForTesting();
    TransformPanelBehaviour::ResetForTesting();
  }
  ShippedTemplates(const ShippedTemplates&) = delete;
  ShippedTemplates& operator=(const ShippedTemplates&) = delete;

 private:
  engine::TemplateRegistry registry_;
};

}  // namespace track_testing
