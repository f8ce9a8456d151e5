/*
 * Keeps a single panel active and moves from one to the next. Open refuses while a view is active,
 * so ChangePanel hands its Open to CloseAndDo to run after the close. Close has the panel close
 * and then reports it closed in the same call, and ContentClosed records it as the previous panel
 * before the base class finishes the bookkeeping.
 */
#include "navigation/panel_manager.h"

#include <memory>

namespace TovanNavigation {

PanelView* PanelManager::ActivePanelView() {
  ContentBase* view = ActiveView.Get();
  if (view == nullptr) return nullptr;
  auto* panel = dynamic_cast<PanelView*>(view);
  if (panel == nullptr) Log.Error("The active view of " + view->ContentType + " is not a panel view");
  return panel;
}

ContentBase* PanelManager::Open(const std::string& contentType) {
  return Open(std::make_shared<PanelParams>(contentType));
}

ContentBase* PanelManager::Open(const PanelParamsPtr& p) {
  if (ContentBase* active = ActiveView.Get()) {
    Log.Error(active->ContentType + " is ALREADY opened. Close it or use ChangePanel");
    return nullptr;
  }
  Log.Debug("Opening Panel: " + (p != nullptr ? p->ContentType : std::string()));
  if (!DefinedAs<PanelView>(p, "a panel")) return nullptr;
  if (Initialize(p) == nullptr) return nullptr;
  PanelView* panel = ActivePanelView();
  if (panel == nullptr) return nullptr;
  // Set before Open, so code that runs during the opening already reads the new parameters from
  // Parameters().
  panel->_panelParams = p;
  panel->Open(p);
  // Read again rather than returning the local pointer, since opening can run code that changes
  // the active view.
  return ActivePanelView();
}

void PanelManager::ChangePanel(const std::string& contentType) { ChangePanel(std::make_shared<PanelParams>(contentType)); }

void PanelManager::ChangePanel(const PanelParamsPtr& p) {
  // Changing to the type already active does nothing, even when the new record carries different
  // settings.
  if (p != nullptr && ActiveView && ActiveView->ContentType == p->ContentType) return;
  Log.Debug("Changing Panel To: " + (p != nullptr ? p->ContentType : std::string()));
  const engine::Ref<PanelManager> self(this);
  CloseAndDo([self, p] {
    if (PanelManager* manager = self.Get()) manager->Open(p);
  });
}

void PanelManager::Close() {
  ContentManagerBase::Close();
  PanelView* panel = ActivePanelView();
  if (panel == nullptr) return;
  Log.Debug("Closing Panel: " + panel->ContentType);
  panel->Close();
  panel->OnClosed();
}

void PanelManager::ContentClosed(bool isSuccess) {
  if (PanelView* panel = ActivePanelView()) {
    // Recorded before the base call, while ActiveView still gives the closing panel.
    PreviousPanelView = panel;
    Log.Debug("Panel Closed: " + panel->ContentType);
  }
  ContentManagerBase::ContentClosed(isSuccess);
}

PanelView* PanelManager::GetPanelView(const std::string& contentType) {
  const engine::Ref<ContentBase>* definition = Definitions().Find(contentType);
  if (definition == nullptr) {
    Log.Error("Content type " + contentType + " is not defined as a panel!");
    return nullptr;
  }
  // Casting a null pointer gives null, so an empty definition ends like one of another view type.
  return dynamic_cast<PanelView*>(definition->Get());
}

}  // namespace TovanNavigation
