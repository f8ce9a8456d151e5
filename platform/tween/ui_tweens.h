#pragma once
// Tweens of UI elements: anchored position, colour and alpha of images and texts, fill amount.
// The element is the tween's target, so destroying it ends the tween without calling back.

#include "platform/tween/tween_module.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

namespace engine {

inline Tween TweenAnchoredPosition(RectTransform& rect, Vector2 end, float duration) {
  return Tweens(rect).To(
      &rect, [&rect] { return rect.anchoredPosition(); }, [&rect](Vector2 v) { rect.SetAnchoredPosition(v); }, end,
      duration);
}

inline Tween TweenColor(Graphic& graphic, Color end, float duration) {
  return Tweens(graphic).To(
      &graphic, [&graphic] { return graphic.color(); }, [&graphic](Color c) { graphic.SetColor(c); }, end, duration);
}

// Only the alpha: the other channels stay free to change meanwhile.
inline Tween TweenAlpha(Graphic& graphic, float alpha, float duration) {
  return Tweens(graphic).ToAlpha(
      &graphic, [&graphic] { return graphic.color(); }, [&graphic](Color c) { graphic.SetColor(c); }, alpha, duration);
}

inline Tween TweenFillAmount(Image& image, float end, float duration) {
  return Tweens(image).To(
      &image, [&image] { return image.fillAmount(); }, [&image](float f) { image.SetFillAmount(f); }, end, duration);
}

}  // namespace engine
