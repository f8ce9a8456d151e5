#pragma once
// PopupManager: dialogs over the active panel, one at a time. Callers register popups into a wait
// list (the front for Stack, the back for Queue); the wait-list routine opens the front entry at
// the end of a frame when nothing stands in the way: no popup open, the active panel allows it,
// the manager is switched on, the panel's animations are over. A closed popup makes the routine
// run again one fixed-step interval of real time later.

#include <any>
#include <string>
#include <vector>

#include "foundation/serializable_dictionary.h"
#include "foundation/tov_log.h"
#include "navigation/content_manager_base.h"
#include "navigation/popup_params.h"
#include "navigation/popup_view.h"
#include "navigation/stack_queue.h"
#include "navigation/view_info.h"
#include "platform/resources/template_registry.h"
#include "platform/routine/routine.h"

namespace TovanNavigation {

struct ListContainer {
  std::vector<std::string> List;
  ListContainer() = default;
  explicit ListContainer(std::vector<std::string> list) : List(std::move(list)) {}
  [[nodiscard]] bool Contains(const std::string& s) const {
    for (const auto& item : List)
      if (item == s) return true;
    return false;
  }
  friend bool operator==(const ListContainer&, const ListContainer&) = default;
  static void DescribeTemplate(engine::FieldBuilder<ListContainer>& f) { f.Field("List", &ListContainer::List); }
};

using PanelBlackListDictionary = TovanUtils::SerializableDictionary<std::string, ListContainer>;

class PopupManager : public ContentManagerBase {
 public:
  engine::Event<> IncomingPopupScreen;  // a popup was registered, or a restore asked for
  engine::Event<> AllPopupsClosed;      // the wait-list routine found nothing to open

  // A panel's entry lists the popups allowed over it; every other popup is held back there.
  PanelBlackListDictionary _panelBlackListDictionary;
  // Popups that must not be registered again while the same type is open or waiting.
  ListContainer _noDuplicateList;
  // While false, nothing opens but a force-show popup at the front.
  bool ShouldOpenPopup = true;
  TovanLog::TovLog Log{"PopupManager", TovanLog::DebugLevels::Info};

  [[nodiscard]] PopupView* ActivePopupView();
  [[nodiscard]] int CurrentOrder() const { return _parentOrder + 5; }
  [[nodiscard]] bool IsQueueStackEmpty() const { return _waitStackQueue.Count() == 0; }

  void Register(const std::string& contentType, NavigationType navigationType = NavigationType::Stack);
  void Register(const PopupParamsPtr& popupToBeOpened);
  bool Restore(const std::string& contentType, std::any restoreArgs = {});
  // Opens at once, past the wait list; refused (null, error line) while a popup is active.
  ContentBase* Open(const std::string& contentType, NavigationType navigationType = NavigationType::Stack);
  void Close(const std::string& contentType);
  void Close() override;
  void CloseNow(const std::string& contentType);
  void CloseNow();
  void CloseButtonClicked();
  // The registered view; null with an error line for an unknown type or a view that is not a
  // popup view.
  [[nodiscard]] PopupView* GetPopupView(const std::string& contentType);
  void EmptyQueue() { _waitStackQueue.Clear(); }
  [[nodiscard]] bool ExistsInQueue(const std::string& contentType) const;
  [[nodiscard]] std::vector<std::string> WaitingContentTypes() const;

  [[nodiscard]] bool IsBlacklisted(const PopupParamsPtr& p);
  bool ShouldOpen(bool shouldRegisterForPanelOpen = false);

  void ContentClosed(bool isSuccess) override;

  static void DescribeTemplate(engine::ComponentFields<PopupManager>& f) {
    f.Field("Variations", &PopupManager::Variations)
        .Field("_panelBlackListDictionary", &PopupManager::_panelBlackListDictionary)
        .Field("_noDuplicateList", &PopupManager::_noDuplicateList)
        .Field("ShouldOpenPopup", &PopupManager::ShouldOpenPopup);
  }

 protected:
  void StartUp() override;

 private:
  ViewInfo CreateRestoreInfo(const std::string& contentType, std::any restoreArgs);
  void StartWaitList(bool skipAnimations);
  static engine::Routine OpenFromQueue(engine::Ref<PopupManager> self, bool skipAnimations);
  ContentBase* OpenEntry(const PopupParamsPtr& p);
  ContentBase* RestoreEntry(const ViewInfo& entry);
  void Hold();

  StackQueue<ViewInfo> _waitStackQueue;
  int _parentOrder = 0;
};

}  // namespace TovanNavigation
