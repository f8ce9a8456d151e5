/*
 * Forwards to the base panel, clearing IsSuccess after the base Open so that nothing done there
 * can leave it true.
 */
#include "screens/loading_panel.h"

void LoadingPanel::Open(const TovanNavigation::PanelParamsPtr& p) {
  PanelView::Open(p);
  IsSuccess = false;
}

void LoadingPanel::Close() {
  PanelView::Close();
  OnClosed();
}
