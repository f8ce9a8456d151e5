#pragma once
// OverlayManager: one overlay at a time, above panels and popups.

#include <string>

#include "foundation/tov_log.h"
#include "navigation/content_manager_base.h"
#include "navigation/overlay_params.h"
#include "navigation/overlay_view.h"

namespace TovanNavigation {

class OverlayManager : public ContentManagerBase {
 public:
  engine::Ref<OverlayView> PreviousOverlayView;  // the last overlay that closed
  TovanLog::TovLog Log{"OverlayManager", TovanLog::DebugLevels::Info};

  [[nodiscard]] OverlayView* ActiveOverlayView();

  // With default parameters; refused (null, error line) while an overlay is active.
  ContentBase* Open(const std::string& contentType);
  // Refused the same way while an overlay is active: the manager keeps one active content.
  virtual ContentBase* Open(const OverlayParamsPtr& p);
  void Close() override;
  void CloseButtonClicked();
  void ContentClosed(bool isSuccess) override;
  // The registered view; null with an error line for an unknown type or a view of another class.
  [[nodiscard]] OverlayView* GetOverlayView(const std::string& contentType);

  static void DescribeTemplate(engine::ComponentFields<OverlayManager>& f) {
    f.Field("Variations", &OverlayManager::Variations);
  }

 private:
  bool RefuseWhileActive(const std::string& contentType);
};

}  // namespace TovanNavigation
