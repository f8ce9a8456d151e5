#pragma once
// ContentManagerBase: what the panel, popup and overlay managers share. A manager holds a table
// of content definitions (content type to view) per UI variation, keeps at most one active
// content, and raises Opening, Opened, Closing, Closed and ActiveViewChanged with the content
// type. Views are never made or destroyed here: the UI scene owns them.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "foundation/serializable_dictionary.h"
#include "foundation/tov_log.h"
#include "navigation/content_base.h"
#include "navigation/content_params.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/type_name.h"

namespace TovanNavigation {

using ContentDefinitionDictionary = TovanUtils::SerializableDictionary<std::string, engine::Ref<ContentBase>>;
using UiVariationsDictionary = TovanUtils::SerializableDictionary<std::string, ContentDefinitionDictionary>;

class ContentManagerBase : public engine::Component {
 public:
  static constexpr const char* kDefaultVariation = "Default";

  ContentManagerBase();

  // Content definitions per UI variation; holds "Default" from the start.
  UiVariationsDictionary Variations;
  // The content that is open or opening; both null while nothing is active.
  ContentParamsPtr ActiveParams;
  engine::Ref<ContentBase> ActiveView;

  engine::Event<const std::string&> Opening;
  engine::Event<const std::string&> Opened;
  engine::Event<const std::string&> Closing;
  engine::Event<const std::string&> Closed;
  engine::Event<const std::string&> ActiveViewChanged;

  TovanLog::TovLog Log{"ContentManagerBase", TovanLog::DebugLevels::Info};

  // The table of the selected variation (always "Default"), looked up on every use.
  ContentDefinitionDictionary& Definitions();

  // The view registered for the view class T, or null with an error line when T is not mapped
  // (the class is mapped when the manager starts) or the definition is not a T.
  template <class T>
  T* GetDefinition() {
    const auto it = _typeDictionary.find(typeid(T));
    if (it == _typeDictionary.end()) {
      Log.Error("There is no definition for the view class " + engine::TypeName<T>());
      return nullptr;
    }
    const engine::Ref<ContentBase>* view = Definitions().Find(it->second);
    T* typed = view != nullptr ? dynamic_cast<T*>(view->Get()) : nullptr;
    if (typed == nullptr) Log.Error("The definition of " + it->second + " is not a " + engine::TypeName<T>());
    return typed;
  }

  void AddDefinition(const std::string& contentType, ContentBase* content, const std::string& variation);

  // Makes p's content the active one and returns its view, or null (see the Opening rules);
  // derived managers call it from their open operations, then open the view themselves.
  virtual ContentBase* Initialize(const ContentParamsPtr& p);
  // Raises Closing for the active content (when anyone listens); derived managers close the view.
  virtual void Close();
  // Closes the active content and runs onClosed one fixed-step interval of real time after the
  // manager's Closed event (at once when nothing is active). A later call replaces a stored action.
  void CloseAndDo(std::function<void()> onClosed);
  // What the active view's Opened and Closed events call.
  virtual void ContentOpened();
  virtual void ContentClosed(bool isSuccess);

  [[nodiscard]] bool CompareActiveContentType(const std::string& contentType) const;

 protected:
  // False, with an error line, when the content type is defined by a view that is not a V: such
  // a definition is refused before anything changes.
  template <class V>
  bool DefinedAs(const ContentParamsPtr& p, const char* kind) {
    if (p == nullptr) return true;  // Initialize reports it
    const engine::Ref<ContentBase>* definition = Definitions().Find(p->ContentType);
    if (definition == nullptr || definition->Get() == nullptr || dynamic_cast<V*>(definition->Get()) != nullptr) return true;
    Log.Error("The view of " + p->ContentType + " is not " + kind + " view");
    return false;
  }

  // The start-up step: maps every view class of the definitions to its content type.
  void Start() override;
  virtual void StartUp();

 private:
  void OnPreviousContentClosed(const std::string& closedContentType);
  void Unsubscribe(ContentBase* view, bool opened);

  struct ViewSubscriptions {
    engine::ScopedSubscription opened;
    engine::ScopedSubscription closed;
  };

  std::unordered_map<std::type_index, std::string> _typeDictionary;
  std::function<void()> _doAfterCloseAction;
  // By view instance. The views may outlive the manager: these end with it, so no view calls
  // back into a manager that is gone.
  std::unordered_map<std::uint64_t, ViewSubscriptions> viewSubscriptions_;
};

}  // namespace TovanNavigation
