/*
 * Feeds popups from a wait list to the screen one at a time. Register and Restore add an entry and
 * start OpenFromQueue, which asks ShouldOpen, waits for the end of the frame and pops the front
 * entry into OpenEntry or RestoreEntry. When the popup closes, ContentClosed starts the routine
 * again, so the list drains itself until AllPopupsClosed is raised. A popup barred by the active
 * panel stops the routine through Hold, while a switched-off manager leaves it asking again after
 * each frame.
 */
#include "navigation/popup_manager.h"

#include <memory>

#include "foundation/coroutine_controller.h"
#include "navigation/i_panel_animations_handler.h"
#include "navigation/nav.h"
#include "navigation/panel_manager.h"
#include "platform/ui/canvas.h"

namespace TovanNavigation {

PopupView* PopupManager::ActivePopupView() { return dynamic_cast<PopupView*>(ActiveView.Get()); }

void PopupManager::StartUp() {
  // Without a canvas above it the parent order stays 0, and popups then get order 5.
  if (const engine::Canvas* canvas = gameObject().GetComponentInParent<engine::Canvas>())
    _parentOrder = canvas->sortingOrder();
  ContentManagerBase::StartUp();
}

void PopupManager::Register(const std::string& contentType, NavigationType navigationType) {
  Register(std::make_shared<PopupParams>(contentType, navigationType));
}

void PopupManager::Register(const PopupParamsPtr& p) {
  if (p == nullptr) {
    Log.Error("Content Params could NOT be found!");
    return;
  }
  Log.Debug("REGISTER POPUP: " + p->ToString());
  ViewInfo entry = ViewInfo::CreateOpenInfo(p);
  // Only types in _noDuplicateList are checked, against both the open popup and the waiting
  // entries; other types may wait several times over.
  if (_noDuplicateList.Contains(p->ContentType) &&
      ((ActiveView && ActiveView->ContentType == p->ContentType) || _waitStackQueue.CheckIfExists(entry))) {
    Log.Error("Same content with type " + p->ContentType + " exists in queue. Discarding...");
    return;
  }
  // Raised before the entry joins the wait list, so listeners cannot find it there yet.
  IncomingPopupScreen.Invoke();
  // A popup that cannot open now goes to the front whatever the caller asked for, and the change
  // is written into the caller's own record. Passing false asks the question without the side
  // effects of Hold.
  if (IsBlacklisted(p) || !ShouldOpen(false)) p->NavigationType = NavigationType::Stack;
  if (p->NavigationType == NavigationType::Stack) {
    _waitStackQueue.Push(std::move(entry));
  } else {
    _waitStackQueue.Enqueue(std::move(entry));
  }
  StartWaitList(false);
}

// The parameters come from the registered view's last opening. They stay null for an unknown type
// or a view that holds no popup parameters, which is how Restore knows to refuse.
ViewInfo PopupManager::CreateRestoreInfo(const std::string& contentType, std::any restoreArgs) {
  ViewInfo info;
  const engine::Ref<ContentBase>* definition = Definitions().Find(contentType);
  if (definition != nullptr)
    if (ContentBase* view = definition->Get()) info.Params = std::dynamic_pointer_cast<PopupParams>(view->Params());
  info.Restore = true;
  info.RestoreArgs = std::move(restoreArgs);
  return info;
}

bool PopupManager::Restore(const std::string& contentType, std::any restoreArgs) {
  ViewInfo entry = CreateRestoreInfo(contentType, std::move(restoreArgs));
  if (entry.Params == nullptr) {
    Log.Error("ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!");
    return false;
  }
  Log.Debug("REGISTER POPUP FOR RESTORE: " + entry.Params->ToString());
  IncomingPopupScreen.Invoke();
  // A restore goes to the front, ahead of the popups already waiting.
  _waitStackQueue.Push(std::move(entry));
  StartWaitList(false);
  return true;
}

// Despite the name, a panel's entry is a list of what may open. If the entry for "Home" holds only
// "Shop", then over "Home" "Shop" gives false and "Daily" gives true. A panel without an entry
// bars nothing, while one with an empty list bars every popup.
bool PopupManager::IsBlacklisted(const PopupParamsPtr& p) {
  if (p == nullptr) return false;
  PanelManager* panels = Nav::Panel();
  if (panels == nullptr || !panels->ActiveView) return false;
  const ListContainer* allowed = _panelBlackListDictionary.Find(panels->ActiveView->ContentType);
  if (allowed == nullptr) return false;
  return !allowed->Contains(p->ContentType);
}

// The order of the gates matters: force-show at the front, then the open popup against the panel's
// list, then the front entry, and the switch last. Only a refusal by the panel's list calls Hold;
// a refusal by the switch leaves the routine running, so turning the switch on is noticed without
// any event.
bool PopupManager::ShouldOpen(bool shouldRegisterForPanelOpen) {
  const auto hold = [&] {
    if (shouldRegisterForPanelOpen) Hold();
    return false;
  };
  // A force-show popup at the front passes every gate, the switch included.
  if (!IsQueueStackEmpty()) {
    const PopupParamsPtr front = _waitStackQueue.PeekStack().Params;
    if (front != nullptr && front->ForceShow) return true;
  }
  // IsBlacklisted takes a record, so the active type is wrapped in a temporary one.
  if (ActiveView && IsBlacklisted(std::make_shared<PopupParams>(ActiveView->ContentType))) return hold();
  if (IsQueueStackEmpty()) return ShouldOpenPopup;
  if (IsBlacklisted(_waitStackQueue.PeekStack().Params)) return hold();
  return ShouldOpenPopup;
}

void PopupManager::Hold() {
  // Wait for a panel to report opened, or for the next register, restore or close.
  if (PanelManager* panels = Nav::Panel()) {
    const engine::Ref<PopupManager> self(this);
    panels->Opened.SubscribeOnce([self](const std::string&) {
      if (PopupManager* manager = self.Get()) manager->StartWaitList(false);
    });
  }
  // The routine built here is not meant to run; it identifies the waiting one by its key.
  TovanCoroutine::CoroutineController::StopCoroutine(OpenFromQueue(engine::Ref<PopupManager>(this), false));
}

void PopupManager::StartWaitList(bool skipAnimations) {
  // Every run has the same key, so a new run stops one that is still going.
  TovanCoroutine::CoroutineController::StartCoroutine(OpenFromQueue(engine::Ref<PopupManager>(this), skipAnimations),
                                                      true);
}

// Static and given a Ref, because the manager can be destroyed while the routine is suspended; the
// reference is tested again after the yield.
engine::Routine PopupManager::OpenFromQueue(engine::Ref<PopupManager> self, bool skipAnimations) {
  for (;;) {
    if (!self) co_return;
    const bool open = self->ShouldOpen(true);
    co_yield engine::WaitForEndOfFrame{};
    if (!self) co_return;
    if (open) break;
  }
  PopupManager& manager = *self;
  // The answer from ShouldOpen dates from before the yield, and a popup may have opened since, for
  // example through Open.
  if (manager.ActiveView) co_return;  // its close starts the routine again
  if (!skipAnimations) {
    if (PanelManager* panels = Nav::Panel())
      if (auto* animated = dynamic_cast<IPanelAnimationsHandler*>(panels->ActiveView.Get());
          animated != nullptr && !animated->IsAnimationsFinished()) {
        // The run started from here passes true, so it skips this check and does not wait on the
        // animations a second time.
        animated->AllAnimationsFinished.SubscribeOnce([self](bool /*isSkipped*/) {
          if (PopupManager* m = self.Get()) m->StartWaitList(true);
        });
        co_return;
      }
  }
  if (!manager.IsQueueStackEmpty()) {
    // Taken off the list before it opens, so code run by the opening can register more popups
    // without disturbing this entry.
    const ViewInfo entry = manager._waitStackQueue.Pop();
    if (entry.Restore) {
      manager.RestoreEntry(entry);
    } else {
      manager.OpenEntry(entry.Params);
    }
    co_return;
  }
  manager.AllPopupsClosed.Invoke();
}

ContentBase* PopupManager::OpenEntry(const PopupParamsPtr& p) {
  if (!DefinedAs<PopupView>(p, "a popup")) return nullptr;
  if (Initialize(p) == nullptr) return nullptr;
  // Set before OpenPopup so the view can read it while opening; a parent order of 10 gives 15.
  p->SortingOrder = _parentOrder + 5;
  PopupView* view = ActivePopupView();
  if (view == nullptr) return nullptr;
  // The active view is read again because the opening may already have changed it.
  return view->OpenPopup(p) ? ActivePopupView() : nullptr;
}

ContentBase* PopupManager::RestoreEntry(const ViewInfo& entry) {
  if (!DefinedAs<PopupView>(entry.Params, "a popup")) return nullptr;
  if (Initialize(entry.Params) == nullptr) return nullptr;
  entry.Params->SortingOrder = _parentOrder + 5;
  PopupView* view = ActivePopupView();
  if (view == nullptr) return nullptr;
  // The view gets the restore arguments instead of the parameters, which it still holds from its
  // earlier opening.
  return view->RestorePopup(entry.RestoreArgs) ? ActivePopupView() : nullptr;
}

ContentBase* PopupManager::Open(const std::string& contentType, NavigationType navigationType) {
  if (ContentBase* active = ActiveView.Get()) {
    Log.Error("Can NOT open " + contentType + " popup because " + active->ContentType + " is ALREADY active!");
    return nullptr;
  }
  // This path asks neither the black list nor the switch, and entries already waiting stay where
  // they are.
  return OpenEntry(std::make_shared<PopupParams>(contentType, navigationType));
}

void PopupManager::Close(const std::string& contentType) {
  // With no popup active there is nothing to compare, so the call goes on to Close().
  if (ActiveView && ActiveView->ContentType != contentType) {
    Log.Warning("Popup is NOT active: " + contentType);
    return;
  }
  Close();
}

void PopupManager::Close() {
  Log.Debug("Closing...");
  ContentManagerBase::Close();
  if (PopupView* view = ActivePopupView()) {
    Log.Warning("Closing active view...", "Close");
    // This starts the closing animation; the view reports closed when that ends, not by the time
    // this call returns.
    view->ClosePopup();
  }
}

void PopupManager::CloseNow(const std::string& contentType) {
  if (ActiveView && ActiveView->ContentType != contentType) {
    Log.Warning("Popup is NOT active: " + contentType);
    return;
  }
  CloseNow();
}

void PopupManager::CloseNow() {
  Log.Debug("Closing Now!");
  ContentManagerBase::Close();
  if (PopupView* view = ActivePopupView()) {
    Log.Warning("Closing active view Now!", "Close");
    view->ClosePopupNow();
  }
}

void PopupManager::CloseButtonClicked() {
  PopupView* view = ActivePopupView();
  if (view == nullptr) {
    Log.Error("ActivePopupView is NULL!");
    return;
  }
  view->CloseButtonClicked();
}

PopupView* PopupManager::GetPopupView(const std::string& contentType) {
  const engine::Ref<ContentBase>* definition = Definitions().Find(contentType);
  auto* view = definition != nullptr ? dynamic_cast<PopupView*>(definition->Get()) : nullptr;
  if (view == nullptr) Log.Error("Content type " + contentType + " is not defined as a popup!");
  return view;
}

// Looks at waiting entries only; a popup opened from the list has already been popped and does not
// count.
bool PopupManager::ExistsInQueue(const std::string& contentType) const {
  for (const ViewInfo& info : _waitStackQueue)
    if (info.Params != nullptr && info.Params->ContentType == contentType) return true;
  return false;
}

std::vector<std::string> PopupManager::WaitingContentTypes() const {
  std::vector<std::string> types;
  // An entry without parameters adds an empty string, so the result keeps one item per entry, in
  // list order.
  for (const ViewInfo& info : _waitStackQueue) types.push_back(info.Params != nullptr ? info.Params->ContentType : "");
  return types;
}

void PopupManager::ContentClosed(bool isSuccess) {
  ContentManagerBase::ContentClosed(isSuccess);
  const engine::Ref<PopupManager> self(this);
  // This restart brings up the next popup, or raises AllPopupsClosed when none is waiting.
  TovanCoroutine::CoroutineController::DoAfterFixedUpdate([self] {
    if (PopupManager* manager = self.Get()) manager->StartWaitList(false);
  });
}

}  // namespace TovanNavigation
