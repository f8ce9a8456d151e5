/*
 * Shows the body state as an image fill, set at once by SetDefault or tweened to FillOf's value by
 * SetBarByCharacterState.
 */
#include "track/ui_skinny_fat_bar.h"

#include "platform/tween/ui_tweens.h"

void UISkinnyFatBar::Start() {
  _instance = this;
  SetDefault();
}

void UISkinnyFatBar::SetDefault() {
  if (engine::Image* img = _imgFill.Get()) img->SetFillAmount(kDefaultFill);
}

void UISkinnyFatBar::SetBarByCharacterState(CharacterState state) {
  engine::Image* img = _imgFill.Get();
  if (img == nullptr) return;
  // A tween left from an earlier state would otherwise keep writing the same fill against the new
  // one.
  engine::Tweens(*this).KillByTarget(img);
  engine::TweenFillAmount(*img, FillOf(state), kTweenSeconds);
}

float UISkinnyFatBar::FillOf(CharacterState state) {
  switch (state) {
    case CharacterState::Skinny: return 0.1f;
    case CharacterState::Fit: return 0.5f;
    case CharacterState::Fat: return 1.0f;
  }
  return 0;
}
