#include "track/tutorial_behaviour.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/prefs/player_prefs.h"
#include "platform/tween/tween_module.h"
#include "track/level_behaviour.h"
#include "track/player_controller.h"
#include "track/transform_panel_behaviour.h"

void TutorialBehaviour::Start() {
  // A won level means the player knows the buttons: the prompts never show again.
  if (engine::PlayerPrefs::GetInt(LevelBehaviour::kPlayedGameKey, 0) == 1) gameObject().SetActive(false);
}

// The opponent sets it off too: the prompt asks about the player's runner whoever enters.
void TutorialBehaviour::OnTriggerEnter(engine::Collider& /*other*/) {
  const PlayerController* runner = world().FindObjectOfType<PlayerController>();
  if (runner == nullptr) return;
  if (runner->GetCurrentState() == _needCharacterState) {
    SetTutorialText("");
    gameObject().SetActive(false);
    return;
  }
  const engine::Ref<TutorialBehaviour> self(this);
  panel_ = TransformPanelBehaviour::CharacterStateChanged.Connect([self](CharacterState state) {
    if (TutorialBehaviour* prompt = self.Get()) prompt->CharacterStateChanged(state);
  });
  world().time().SetTimeScale(_timeScale);
  SetTutorialText(_text);
}

void TutorialBehaviour::CharacterStateChanged(CharacterState state) {
  if (state != _needCharacterState) return;
  panel_.Reset();
  world().time().SetTimeScale(1);
  Done();
}

void TutorialBehaviour::Done() {
  SetTutorialText("");
  gameObject().SetActive(false);
}

void TutorialBehaviour::SetTutorialText(const std::string& text) {
  if (_tutorialTxt.Get() == nullptr) {
    engine::World* world = engine::World::Current();
    engine::GameObject* holder = world != nullptr ? world->FindWithTag(kTutorialTextTag) : nullptr;
    _tutorialTxt = holder != nullptr ? holder->GetComponent<engine::Text>() : nullptr;
    if (_tutorialTxt.Get() == nullptr) {
      engine::Log::Error("Tutorial Text Null");
      return;
    }
  }
  engine::Text& caption = *_tutorialTxt.Get();
  engine::Transform* at = &caption.transform();
  engine::TweenModule& tweens = engine::Tweens(caption);
  tweens.KillByTarget(at);
  // Pulses on real time: the prompt shows while the game is slowed. An empty text keeps pulsing.
  tweens.LocalScale(at, kPulseScale, kPulseSeconds).WithEase(engine::Ease::Flash).WithLoops(-1).Unscaled();
  caption.SetText(text);
}
