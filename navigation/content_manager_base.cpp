/*
 * Tracks the single active content of a manager and turns the view's own events into manager
 * events. Initialize looks the view up, announces it, makes it active and subscribes to it;
 * ContentOpened and ContentClosed then answer the view's reports, and the latter empties the
 * active slot. CloseAndDo builds on the same cycle to run an action after a close. ActiveView and
 * ActiveParams are set and cleared together.
 */
#include "navigation/content_manager_base.h"

#include <memory>

#include "foundation/coroutine_controller.h"

namespace TovanNavigation {

ContentManagerBase::ContentManagerBase() { Variations.Add(kDefaultVariation, ContentDefinitionDictionary{}); }

ContentDefinitionDictionary& ContentManagerBase::Definitions() {
  const std::string selected = kDefaultVariation;
  if (selected.empty()) {
    Log.Error("Selected variation string is null or empty. Fallback to Default.");
  } else if (!Variations.ContainsKey(selected)) {
    Log.Error("Variation " + selected + " definitions does not exist. Fallback to Default.");
  }
  if (ContentDefinitionDictionary* table = Variations.Find(selected)) return *table;
  return Variations[kDefaultVariation];
}

void ContentManagerBase::Start() { StartUp(); }

void ContentManagerBase::StartUp() {
  for (const auto& [contentType, view] : Definitions()) {
    ContentBase* content = view.Get();
    if (content == nullptr) {
      Log.Error("The definition of " + contentType + " has no view");
      return;
    }
    // The view has virtual methods, so typeid yields its most derived class, which is the key
    // GetDefinition looks up.
    const std::type_index type = typeid(*content);
    const auto [it, inserted] = _typeDictionary.emplace(type, contentType);
    if (!inserted) {
      // One content type per view class: the rest of the table stays unmapped.
      Log.Error("The view class " + engine::Demangle(type.name()) + " of " + contentType + " is already mapped to " +
                it->second + "; the definitions after it are not mapped");
      return;
    }
  }
}

void ContentManagerBase::AddDefinition(const std::string& contentType, ContentBase* content, const std::string& variation) {
  if (!Variations.ContainsKey(variation)) {
    Log.Warning("Variation " + variation + " does not exist. Adding new.");
    Variations.Add(variation, ContentDefinitionDictionary{});
  }
  ContentDefinitionDictionary& table = *Variations.Find(variation);
  // The first view registered for a type stays; a second one is reported and dropped.
  if (!table.ContainsKey(contentType)) {
    table.Add(contentType, engine::Ref<ContentBase>(content));
    return;
  }
  Log.Error(contentType + " alreadys EXISTS in definitions!");
}

ContentBase* ContentManagerBase::Initialize(const ContentParamsPtr& p) {
  if (p == nullptr) {
    Log.Error("Content Params could NOT be found!");
    return nullptr;
  }
  const engine::Ref<ContentBase>* definition = Definitions().Find(p->ContentType);
  if (definition == nullptr || definition->Get() == nullptr) {
    Log.Error("Content Definition could NOT be found!");
    return nullptr;
  }
  // Raised while ActiveView still holds its earlier value, so listeners must take the new type
  // from the argument.
  Opening.Invoke(p->ContentType);
  ActiveParams = p;
  ActiveView = *definition;
  ContentBase* view = ActiveView.Get();
  ActiveViewChanged.Invoke(p->ContentType);
  if (view == nullptr) return nullptr;  // a listener took the view away
  // Keyed by instance, so reopening a view reuses its entry instead of adding another pair.
  ViewSubscriptions& subs = viewSubscriptions_[view->InstanceId()];
  subs.opened = view->Opened.Connect([this] { ContentOpened(); });
  subs.closed = view->Closed.Connect([this](bool isSuccess) { ContentClosed(isSuccess); });
  return view;
}

void ContentManagerBase::Unsubscribe(ContentBase* view, bool opened) {
  if (view == nullptr) return;
  const auto it = viewSubscriptions_.find(view->InstanceId());
  if (it == viewSubscriptions_.end()) return;
  (opened ? it->second.opened : it->second.closed).Reset();
}

void ContentManagerBase::Close() {
  if (!Closing.Empty() && ActiveView) Closing.Invoke(ActiveView->ContentType);
}

void ContentManagerBase::CloseAndDo(std::function<void()> onClosed) {
  if (!ActiveView) {
    if (onClosed) onClosed();
    return;
  }
  // An empty function leaves an action stored earlier in place.
  if (onClosed) _doAfterCloseAction = std::move(onClosed);
  // Subscribed before Close, because a view that closes without delay may raise Closed inside that
  // call.
  Closed.SubscribeOnce([this](const std::string& closedContentType) { OnPreviousContentClosed(closedContentType); });
  Close();
}

void ContentManagerBase::OnPreviousContentClosed(const std::string& /*closedContentType*/) {
  // One fixed-step interval of real time lets the closed view finish its own close first.
  const engine::Ref<ContentManagerBase> self(this);
  TovanCoroutine::CoroutineController::DoAfterFixedUpdate([self] {
    ContentManagerBase* manager = self.Get();
    if (manager == nullptr || !manager->_doAfterCloseAction) return;
    // Emptied before it runs, so the action may itself call CloseAndDo. If two calls were made
    // before one close, two delayed steps follow: the first runs the later action, the second
    // finds nothing and returns.
    const auto action = std::exchange(manager->_doAfterCloseAction, nullptr);
    action();
  });
}

void ContentManagerBase::ContentOpened() {
  ContentBase* view = ActiveView.Get();
  if (view == nullptr) {
    Log.Error("ActiveView is NULL!");
    return;
  }
  // Only the opened subscription ends here; the closed one must last until the view reports its
  // closing.
  Unsubscribe(view, true);
  const std::string contentType = ActiveParams != nullptr ? ActiveParams->ContentType : view->ContentType;
  Opened.Invoke(contentType);
  Log.Info("Content Opened: " + contentType);
}

void ContentManagerBase::ContentClosed(bool /*isSuccess*/) {
  ContentBase* view = ActiveView.Get();
  if (view == nullptr) {
    Log.Error("ActiveView is NULL!");
    return;
  }
  const std::string contentType = ActiveParams != nullptr ? ActiveParams->ContentType : view->ContentType;
  Unsubscribe(view, false);
  // The type is copied above and the slot emptied before Closed is raised, so a listener sees
  // nothing active and can open new content at once.
  ActiveView.Reset();
  ActiveParams = nullptr;
  Closed.Invoke(contentType);
}

bool ContentManagerBase::CompareActiveContentType(const std::string& contentType) const {
  const ContentBase* view = ActiveView.Get();
  // Compares the type the view took in its own Initialize, which runs after the manager has made
  // it active; ActiveParams may already name the new type.
  return view != nullptr && view->ContentType == contentType;
}

}  // namespace TovanNavigation
