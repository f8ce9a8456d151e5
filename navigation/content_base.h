#pragma once
// ContentBase: the base of every view a manager opens (panels, popups, overlays). A manager makes
// it its active view and calls its open operation; the view shows itself and reports back with
// OnOpened once it has opened and OnClosed once it has closed, which is what the managers wait for.

#include <functional>
#include <string>

#include "navigation/content_params.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/resources/template_registry.h"

namespace TovanNavigation {

class ContentBase : public engine::Component {
 public:
  // Copied from the parameters when the view is initialized.
  std::string ContentType;
  // Set in the template; the framework does not play them.
  std::string OpeningAudioClip;
  std::string ClosingAudioClip;
  std::function<void(bool)> CloseCallback;
  std::function<void()> OpenCallback;
  // The result the view reports when it closes; a view sets it before it closes.
  bool IsSuccess = false;

  engine::Event<> Opened;
  engine::Event<bool> Closed;
  engine::Event<> Opening;

  [[nodiscard]] const ContentParamsPtr& Params() const { return _params; }

  // Takes the parameters and their callbacks and content type.
  void Initialize(const ContentParamsPtr& p);
  // Initialize, then activate the view's object and raise Opening.
  virtual void Open(const ContentParamsPtr& p);
  // Deactivates the view's object; nothing else.
  virtual void Close();
  // Raises Opened, then calls OpenCallback.
  virtual void OnOpened();
  // Raises Closed(IsSuccess), then calls CloseCallback(IsSuccess).
  virtual void OnClosed();

  void InternalActivateContent();
  void OnOpening() { Opening.Invoke(); }

  static void DescribeTemplate(engine::ComponentFields<ContentBase>& f) {
    f.Field("OpeningAudioClip", &ContentBase::OpeningAudioClip).Field("ClosingAudioClip", &ContentBase::ClosingAudioClip);
  }

 protected:
  ContentParamsPtr _params;
};

}  // namespace TovanNavigation
