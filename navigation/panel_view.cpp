/*
 * Opens and closes a panel without animation; OpenPanel stores the parameters first, so Open's
 * handlers can read them.
 */
#include "navigation/panel_view.h"

namespace TovanNavigation {

void PanelView::Open(const PanelParamsPtr& p) {
  ContentBase::Initialize(p);
  InternalActivateContent();
}

void PanelView::OpenPanel(const PanelParamsPtr& p) {
  _panelParams = p;
  Open(p);
}

void PanelView::ClosePanel() {
  Close();
  OnClosed();
}

}  // namespace TovanNavigation
