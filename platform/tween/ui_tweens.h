#pragma once
// Tweens of UI elements: anchored position, colour and alpha of images and texts, fill amount.
// The element is the tween's target, so destroying it ends the tween without calling back.
// Durations are in seconds.
//
//   TweenAlpha(image, 0.0f, 0.25f).OnCompleted([&] { image.gameObject().SetActive(false); });

#include "platform/tween/tween_module.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

namespace engine {

// To an anchored position in the parent's local units (pixels under a screen canvas).
inline Tween TweenAnchoredPosition(RectTransform& rect, Vector2 end, float duration) {
  return Tweens(rect).To(
      &rect, [&rect] { return rect.anchoredPosition(); }, [&rect](Vector2 v) { rect.SetAnchoredPosition(v); }, end,
      duration);
}

// To a colour, every channel from 0 to 1.
inline Tween TweenColor(Graphic& graphic, Color end, float duration) {
  return Tweens(graphic).To(
      &graphic, [&graphic] { return graphic.color(); }, [&graphic](Color c) { graphic.SetColor(c); }, end, duration);
}

// Only the alpha (0 to 1): the other channels stay free to change meanwhile.
inline Tween TweenAlpha(Graphic& graphic, float alpha, float duration) {
  return Tweens(graphic).ToAlpha(
      &graphic, [&graphic] { return graphic.color(); }, [&graphic](Color c) { graphic.SetColor(c); }, alpha, duration);
}

// To a fill amount, from 0 (empty) to 1 (full).
inline Tween TweenFillAmount(Image& image, float end, float duration) {
  return Tweens(image).To(
      &image, [&image] { return image.fillAmount(); }, [&image](float f) { image.SetFillAmount(f); }, end, duration);
}

}  // namespace engine
