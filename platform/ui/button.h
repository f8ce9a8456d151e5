#pragma once
// Button: runs its click listeners when it is clicked (a pointer pressed and released over it,
// or Press). A button that is not interactable, disabled or on an inactive object ignores
// clicks. Listeners run on a snapshot taken when the click starts, as Event does: one may add
// or remove any listener, itself included, and the running click still calls exactly the
// listeners it started with. A listener that throws is written to the log as an exception
// entry and the next one runs.

#include <cstddef>
#include <functional>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/ui/pointer_handlers.h"

namespace engine {

class Button : public Component, public IPointerClickHandler {
 public:
  [[nodiscard]] bool interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  // Interactable, enabled and active: a click would run the listeners.
  [[nodiscard]] bool IsInteractable() const { return interactable_ && isActiveAndEnabled(); }

  // An empty function is not added and gives the none token.
  Subscription AddListener(std::function<void()> listener);
  // AddListener, with the listener removed when the result goes (an empty function gives an
  // empty one). Safe when the button is destroyed first.
  [[nodiscard]] ScopedSubscription ConnectListener(std::function<void()> listener);
  // False when the token is not a listener of this button.
  bool RemoveListener(Subscription token) { return onClick_.Unsubscribe(token); }
  void RemoveAllListeners() { onClick_.Clear(); }
  [[nodiscard]] std::size_t listenerCount() const { return onClick_.Count(); }

  // Clicks the button from code. False, and nothing runs, when it is not interactable.
  bool Press();

  void OnPointerClick(const PointerEventData& data) override;

 private:
  // The listener, with what it throws written to the log.
  static std::function<void()> Guarded(std::function<void()> listener);

  bool interactable_ = true;
  Event<> onClick_;
};

}  // namespace engine
