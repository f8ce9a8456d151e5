/*
 * Guards a single slot, _activeTutorial: Play fills it and hands the tutorial a wrapped callback
 * that empties it, while StopActiveTutorial only signals the tutorial and leaves the emptying to
 * that callback.
 */
#include "track/tutorial_controller.h"

#include <utility>

#include "platform/core/log.h"

void TutorialController::Play(TutorialType type, std::function<void()> onComplete, std::string text,
                              float speedMultiplier) {
  if (_activeTutorial.Get() != nullptr) {
    engine::Log::Error("There is a tutorial which is currently running!");
    return;
  }
  const engine::Ref<TutorialBase>* entry = _tutorialDictionary.Find(type);
  TutorialBase* tutorial = entry != nullptr ? entry->Get() : nullptr;
  if (tutorial == nullptr) {
    engine::Log::Error("There is not a tutorial with type: type");
    return;
  }
  // Filled before Animate, so the callback finds the slot set however soon it runs.
  _activeTutorial = tutorial;
  const engine::Ref<TutorialController> self(this);
  tutorial->Animate(
      [self, onComplete = std::move(onComplete)] {
        // Emptied before onComplete, so that callback can itself call Play for the next tutorial
        // without being refused.
        if (TutorialController* c = self.Get()) c->_activeTutorial.Reset();
        if (onComplete) onComplete();
      },
      std::move(text), speedMultiplier);
}

void TutorialController::StopActiveTutorial() {
  if (TutorialBase* tutorial = _activeTutorial.Get()) {
    tutorial->OnFinish();
  } else {
    engine::Log::Warning("There is not an active tutorial!");
  }
}
