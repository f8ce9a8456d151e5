#pragma once
// TutorialBehaviour: an in-level prompt on the track. When something enters it and the player's
// runner is not in _needCharacterState, the game slows to _timeScale and a pulsing instruction
// (_text) shows until the player presses that state's button; arriving in the right state just
// removes the prompt. Once a level has been won ("PlayedGame" = 1) prompts hide at start.
//
// The instruction is the UI text on the object tagged "TutorialText", found on first use.

#include <string>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/text.h"
#include "track/character_state.h"

namespace engine {
class Collider;
}

class TutorialBehaviour : public engine::Component {
 public:
  static constexpr const char* kTutorialTextTag = "TutorialText";
  static constexpr float kPulseScale = 1.3f;
  static constexpr float kPulseSeconds = 0.5f;  // real seconds per pulse

  // Shows text in the instruction with a pulse; "" clears it. Error "Tutorial Text Null" when
  // the scene has no text tagged "TutorialText".
  static void SetTutorialText(const std::string& text);
  // Forgets the instruction text found (between test worlds).
  static void ResetForTesting() { _tutorialTxt.Reset(); }

  // The player pressed a body-state button while the prompt shows.
  void CharacterStateChanged(CharacterState state);

  static void DescribeTemplate(engine::ComponentFields<TutorialBehaviour>& f) {
    f.Field("_needCharacterState", &TutorialBehaviour::_needCharacterState)
        .Field("_timeScale", &TutorialBehaviour::_timeScale)
        .Field("_text", &TutorialBehaviour::_text);
  }

  CharacterState _needCharacterState = CharacterState::Skinny;
  float _timeScale = 1;  // scaled seconds per real second while it shows
  std::string _text;

 protected:
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void Done();

  static inline engine::Ref<engine::Text> _tutorialTxt;
  engine::ScopedSubscription panel_;
};
