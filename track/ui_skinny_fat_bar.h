#pragma once
// UISkinnyFatBar: the body-state indicator, an image whose fill amount shows the state (0.1
// Skinny, 0.5 Fit, 1.0 Fat). Instance is the bar that started last; null while none has started
// or once it is gone.
//
//   if (UISkinnyFatBar* bar = UISkinnyFatBar::Instance()) bar->SetDefault();

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/image.h"
#include "track/character_state.h"

class UISkinnyFatBar : public engine::Component {
 public:
  static constexpr float kDefaultFill = 0.1f;
  static constexpr float kTweenSeconds = 1.0f;  // seconds of scaled game time

  [[nodiscard]] static UISkinnyFatBar* Instance() { return _instance.Get(); }

  // Fill amount 0.1 at once.
  void SetDefault();
  // Stops the bar's running tweens, then tweens the fill over 1 second to the state's fill.
  void SetBarByCharacterState(CharacterState state);
  // The fill a state shows: 0.1, 0.5, 1.0; 0 for a value outside the three.
  [[nodiscard]] static float FillOf(CharacterState state);

  static void DescribeTemplate(engine::ComponentFields<UISkinnyFatBar>& f) {
    f.Field("_imgFill", &UISkinnyFatBar::_imgFill);
  }

  engine::Ref<engine::Image> _imgFill;

 protected:
  void Start() override;

 private:
  static inline engine::Ref<UISkinnyFatBar> _instance;
};
