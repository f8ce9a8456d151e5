#pragma once
// PanelManager: the full-screen panels, one at a time. Open shows a panel when none is active;
// ChangePanel closes the active one and opens the next one fixed-step interval of real time
// after the old one has reported closed. Panels close at once.

#include <string>

#include "foundation/tov_log.h"
#include "navigation/content_manager_base.h"
#include "navigation/panel_params.h"
#include "navigation/panel_view.h"

namespace TovanNavigation {

class PanelManager : public ContentManagerBase {
 public:
  // The last panel that closed; null until one has.
  engine::Ref<PanelView> PreviousPanelView;
  TovanLog::TovLog Log{"PanelManager", TovanLog::DebugLevels::Info};

  // The active view as a panel view; null when nothing is active (or, with an error line, when
  // the active view is not a panel view).
  [[nodiscard]] PanelView* ActivePanelView();

  ContentBase* Open(const std::string& contentType);
  // Refused (null, error line) while a panel is active.
  virtual ContentBase* Open(const PanelParamsPtr& p);
  void ChangePanel(const std::string& contentType);
  void ChangePanel(const PanelParamsPtr& p);
  void Close() override;
  void ContentClosed(bool isSuccess) override;

  // The view registered for the content type without opening it. Null with the error line
  // "Content type {0} is not defined as a panel!" when the type is not defined; null when the
  // definition is not a panel view.
  [[nodiscard]] PanelView* GetPanelView(const std::string& contentType);

  static void DescribeTemplate(engine::ComponentFields<PanelManager>& f) { f.Field("Variations", &PanelManager::Variations); }
};

}  // namespace TovanNavigation
