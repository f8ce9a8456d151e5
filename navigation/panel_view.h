#pragma once
// PanelView: the base of every full-screen panel view. Opening shows it (activates its object,
// raises Opening); a panel that wants the manager's Opened raised calls OnOpened itself.

#include "foundation/tov_log.h"
#include "navigation/content_base.h"
#include "navigation/panel_params.h"

namespace TovanNavigation {

class PanelView : public ContentBase {
 public:
  using ContentBase::Open;
  // ContentBase::Initialize, then activate and raise Opening. It does not call OnOpened.
  virtual void Open(const PanelParamsPtr& p);

  [[nodiscard]] const PanelParamsPtr& Parameters() const { return _panelParams; }
  // A shallow copy of the parameters of the current opening.
  [[nodiscard]] PanelParamsPtr GetParameters() const {
    return _panelParams != nullptr ? _panelParams->CreateShallowCopy() : nullptr;
  }
  void OpenPanel(const PanelParamsPtr& p);
  // Close, then OnClosed.
  void ClosePanel();

  TovanLog::TovLog Log{"PanelView", TovanLog::DebugLevels::Info};

 protected:
  friend class PanelManager;
  PanelParamsPtr _panelParams;
};

}  // namespace TovanNavigation
