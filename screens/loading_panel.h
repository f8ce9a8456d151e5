#pragma once
// LoadingPanel: the panel shown from start-up until the first level is ready. It reports its
// close as a failure (nothing was completed on it).

#include "navigation/panel_view.h"

class LoadingPanel : public TovanNavigation::PanelView {
 public:
  using PanelView::Open;
  void Open(const TovanNavigation::PanelParamsPtr& p) override;
  // Deactivates, then reports closed.
  void Close() override;
};
