/*
 * Carries a view through its life: parameters are taken in, the object is activated, and opening
 * and closing are reported first to event listeners, then to the opener's callback.
 */
#include "navigation/content_base.h"

#include "platform/core/game_object.h"

namespace TovanNavigation {

void ContentBase::Initialize(const ContentParamsPtr& p) {
  _params = p;
  OpenCallback = p != nullptr ? p->OpenCallback : nullptr;
  CloseCallback = p != nullptr ? p->CloseCallback : nullptr;
  ContentType = p != nullptr ? p->ContentType : std::string();
}

void ContentBase::Open(const ContentParamsPtr& p) {
  Initialize(p);
  InternalActivateContent();
}

void ContentBase::InternalActivateContent() {
  gameObject().SetActive(true);
  Opening.Invoke();
}

void ContentBase::Close() { gameObject().SetActive(false); }

void ContentBase::OnOpened() {
  Opened.Invoke();
  if (OpenCallback) {
    const auto callback = OpenCallback;  // the callback may open this view again
    callback();
  }
}

void ContentBase::OnClosed() {
  // Listeners run before the callback, so a listening manager has already cleared its active view
  // and the callback can open the next content.
  Closed.Invoke(IsSuccess);
  if (CloseCallback) {
    const auto callback = CloseCallback;
    callback(IsSuccess);
  }
}

}  // namespace TovanNavigation
