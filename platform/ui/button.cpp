/*
 * Wraps each listener before it reaches the click event, whichever way it is added, and sends
 * pointer clicks and clicks from code alike through Press, which checks the button's state before
 * invoking the event.
 */
#include "platform/ui/button.h"

#include <exception>
#include <utility>

#include "platform/core/log.h"

namespace engine {

std::function<void()> Button::Guarded(std::function<void()> listener) {
  // Stays empty, because a lambda wrapped around nothing would count as a real listener.
  if (!listener) return {};
  return [listener = std::move(listener)] {
    try {
      listener();
    } catch (...) {
      Log::Exception(std::current_exception());
    }
  };
}

Subscription Button::AddListener(std::function<void()> listener) {
  return onClick_.Subscribe(Guarded(std::move(listener)));
}

ScopedSubscription Button::ConnectListener(std::function<void()> listener) {
  return onClick_.Connect(Guarded(std::move(listener)));
}

bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick_.Invoke();
  return true;
}

void Button::OnPointerClick(const PointerEventData& /*data*/) { Press(); }

}  // namespace engine
