#pragma once
// ScopedTemplates: templates read from a folder with the game's component types for as long as
// it lives, then the earlier root and registry again.
//
//   const runner::ScopedTemplates templates(runner::TemplateFolderOf(options.settingsPath));

#include <string>

#include "game/flow/game_flow_template_types.h"
#include "platform/resources/resources.h"
#include "platform/resources/template_registry.h"

namespace runner {

class ScopedTemplates {
 public:
  explicit ScopedTemplates(const std::string& folder) : previousRoot_(engine::Resources::Root()) {
    RegisterWholeGameTemplateTypes(registry_);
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
