#pragma once
// TutorialController: plays one screen tutorial at a time, chosen by type from the tutorials it
// was given.
//
//   TutorialController::Instance()->Play(TutorialType::Tap, [] { StartRace(); }, "", 1);
//
// A second Play while one plays is refused with an error (its onComplete never runs), and so is
// a type it has no tutorial for.

#include <functional>
#include <string>

#include "foundation/serializable_dictionary.h"
#include "foundation/singleton_behaviour.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "track/tutorial_base.h"
#include "track/tutorial_type.h"

class TutorialController : public TovanUtils::SingletonBehaviour<TutorialController> {
 public:
  // speedMultiplier scales the hand's speed (1: as authored).
  void Play(TutorialType type, std::function<void()> onComplete, std::string text, float speedMultiplier);
  // Finishes the playing tutorial; a warning when none plays.
  void StopActiveTutorial();

  [[nodiscard]] TutorialBase* activeTutorial() const { return _activeTutorial.Get(); }

  static void DescribeTemplate(engine::ComponentFields<TutorialController>& f) {
    f.Field("_tutorialDictionary", &TutorialController::_tutorialDictionary);
  }

  TovanUtils::SerializableDictionary<TutorialType, engine::Ref<TutorialBase>> _tutorialDictionary;

 protected:
  void OnAwake() override {}

 private:
  engine::Ref<TutorialBase> _activeTutorial;
};
