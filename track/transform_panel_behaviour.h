#pragma once
// TransformPanelBehaviour: the three body-state buttons. A press broadcasts the chosen state on
// CharacterStateChanged (the player's runner follows it) and marks the pressed button with the
// green sprite, the other two with the blue one. The panel's first child is the button group,
// hidden at the end of a level and shown again when the next run starts.
//
//   TransformPanelBehaviour::CharacterStateChanged.Connect([](CharacterState s) { ... });
//   TransformPanelBehaviour::Instance()->ResetTransformPanel(false);  // hide, back to Skinny
//
// Each button's click listener is wired by the panel itself while it is enabled: the button of
// _skinnyButton / _fitButton / _fatButton, or when that field is empty the Button on the object
// of the matching image. In creative builds F5 switches the buttons' art to the white set.

#include <string>

#include "foundation/singleton_behaviour.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "track/character_state.h"

class TransformPanelBehaviour : public TovanUtils::SingletonBehaviour<TransformPanelBehaviour> {
 public:
  static inline engine::Event<CharacterState> CharacterStateChanged;

  // Each raises CharacterStateChanged with its state, then highlights its own button.
  void TransformToSkinny();
  void TransformToFit();
  void TransformToFat();
  // Hides the button group; unless onlyHideButton, also presses Skinny (broadcasting it).
  void ResetTransformPanel(bool onlyHideButton);
  // Shows the button group.
  void ShowContent();

  // The panel's first child, or null when it has none.
  [[nodiscard]] engine::GameObject* ButtonGroup() const;
  // The button wired to a state: its field, else the Button beside that state's image.
  [[nodiscard]] engine::Button* ButtonOf(CharacterState state) const;
  // The rectangle of the state's button of the panel in the world, as the pointer finds it (null
  // without a panel or button; no log line, unlike the panel's own look-ups). Keys and the bot
  // press a button at its middle.
  [[nodiscard]] static engine::RectTransform* FindButtonRect(const engine::World& world, CharacterState state);

  // Drops every handler of CharacterStateChanged (between test worlds).
  static void ResetForTesting() { CharacterStateChanged.Clear(); }

  static void DescribeTemplate(engine::ComponentFields<TransformPanelBehaviour>& f) {
    f.Field("_skinnyButtonImg", &TransformPanelBehaviour::_skinnyButtonImg)
        .Field("_fitButtonImg", &TransformPanelBehaviour::_fitButtonImg)
        .Field("_fatButtonImg", &TransformPanelBehaviour::_fatButtonImg)
        .Field("_skinnyButton", &TransformPanelBehaviour::_skinnyButton)
        .Field("_fitButton", &TransformPanelBehaviour::_fitButton)
        .Field("_fatButton", &TransformPanelBehaviour::_fatButton)
        .Field("_greenButtonImg", &TransformPanelBehaviour::_greenButtonImg)
        .Field("_blueButtonImg", &TransformPanelBehaviour::_blueButtonImg)
        .Field("_skinnyWhite", &TransformPanelBehaviour::_skinnyWhite)
        .Field("_fitWhite", &TransformPanelBehaviour::_fitWhite)
        .Field("_fatWhite", &TransformPanelBehaviour::_fatWhite)
        .Field("_skinnyRender", &TransformPanelBehaviour::_skinnyRender)
        .Field("_fitRender", &TransformPanelBehaviour::_fitRender)
        .Field("_fatRender", &TransformPanelBehaviour::_fatRender);
  }

  engine::Ref<engine::Image> _skinnyButtonImg;
  engine::Ref<engine::Image> _fitButtonImg;
  engine::Ref<engine::Image> _fatButtonImg;
  // Optional: the buttons to wire; empty means the Button on the image's object.
  engine::Ref<engine::Button> _skinnyButton;
  engine::Ref<engine::Button> _fitButton;
  engine::Ref<engine::Button> _fatButton;
  // Sprite names: the selected button's and the others'.
  std::string _greenButtonImg;
  std::string _blueButtonImg;
  // The alternative white art and the normal art of each button.
  engine::Ref<engine::GameObject> _skinnyWhite;
  engine::Ref<engine::GameObject> _fitWhite;
  engine::Ref<engine::GameObject> _fatWhite;
  engine::Ref<engine::GameObject> _skinnyRender;
  engine::Ref<engine::GameObject> _fitRender;
  engine::Ref<engine::GameObject> _fatRender;
  // Which art set shows: false the normal one.
  bool _isWhiteSprite = false;

 protected:
  void OnAwake() override {}
  void OnEnable() override;
  void OnDisable() override;
#if RUNNER_CREATIVE_TOOLS
  void Update() override;
#endif

 private:
  void Select(CharacterState state);
  void HighlightButton(CharacterState state);
#if RUNNER_CREATIVE_TOOLS
  void ToggleWhiteSprite();
#endif

  engine::ScopedSubscription skinnyClick_;
  engine::ScopedSubscription fitClick_;
  engine::ScopedSubscription fatClick_;
};
