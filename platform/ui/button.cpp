#include "platform/ui/button.h"

#include <exception>
#include <utility>

#include "platform/core/log.h"

namespace engine {

Subscription Button::AddListener(std::function<void()> listener) {
  if (!listener) return {};
  return onClick_.Subscribe([listener = std::move(listener)] {
    try {
      listener();
    } catch (...) {
      Log::Exception(std::current_exception());
    }
  });
}

bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick_.Invoke();
  return true;
}

void Button::OnPointerClick(const PointerEventData& /*data*/) { Press(); }

}  // namespace engine
