/*
 * Fades one Image between its authored colour, which covers the screen, and the same colour at
 * alpha 0. Image() reads both colours before the first fade touches the image, and each transition
 * completes a running fade before it starts its own, so two fades do not compete. Without an image
 * the callbacks run at once.
 */
#include "game/crossfade_behaviour.h"

#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/tween/ui_tweens.h"

void CrossfadeBehaviour::Awake() {
  // BeginTransition sets _triggered before it activates the object, so an Awake that runs only on
  // that activation does not hide the cover again.
  if (!_triggered) gameObject().SetActive(false);
  if (CrossfadeBehaviour* existing = _instance.Get(); existing != nullptr && existing != this) {
    engine::Destroy(&gameObject());
    return;
  }
  _instance = this;
}

engine::Image* CrossfadeBehaviour::Image() {
  if (!_imageRead) {
    _imageRead = true;
    _image = GetComponent<engine::Image>();
    if (_image) {
      // Read once and kept: a later read could catch the image mid-fade and take a
      // half-transparent colour as the covered one.
      _openColor = _image->color();
      _closeColor = _openColor;
      _closeColor.a = 0;
    }
  }
  engine::Image* image = _image.Get();
  if (image == nullptr)
    engine::Log::Error("CrossfadeBehaviour: '" + gameObject().name() + "' has no Image; the screen is not covered");
  return image;
}

void CrossfadeBehaviour::CompleteRunningFade(engine::Image& image) {
  engine::TweenModule& tweens = engine::Tweens(*this);
  if (tweens.HasTweens(&image)) tweens.KillByTarget(&image, true);
}

void CrossfadeBehaviour::BeginTransition(std::function<void()> transitionActiveCallback) {
  engine::Log::Info("Begin TRANSITION");
  engine::Image* image = Image();
  if (image == nullptr) {
    // Without a cover the flow still has to go on.
    if (transitionActiveCallback) transitionActiveCallback();
    return;
  }
  CompleteRunningFade(*image);
  image->SetColor(_closeColor);
  _triggered = true;
  // Has to follow CompleteRunningFade: a fade-out completed there hides the object again.
  gameObject().SetActive(true);
  engine::TweenColor(*image, _openColor, CrossfadeIn)
      .WithEase(engine::Ease::Linear)
      .Unscaled()
      .OnCompleted([callback = std::move(transitionActiveCallback)] {
        if (callback) callback();
      });
}

void CrossfadeBehaviour::EndTransition(std::function<void()> transitionCompleteCallback) {
  engine::Log::Info("End TRANSITION");
  engine::Image* image = Image();
  if (image == nullptr) {
    if (transitionCompleteCallback) transitionCompleteCallback();
    return;
  }
  CompleteRunningFade(*image);
  // A half-covered screen uncovers in half the time.
  const float duration = CrossfadeOut * image->color().a;
  engine::Ref<engine::GameObject> cover = &gameObject();
  engine::TweenColor(*image, _closeColor, duration)
      .WithEase(engine::Ease::Linear)
      .Unscaled()
      .OnCompleted([cover, callback = std::move(transitionCompleteCallback)] {
        // Hiding comes before the callback, so a callback that begins a new transition keeps its
        // cover visible.
        if (engine::GameObject* object = cover.Get()) object->SetActive(false);
        if (callback) callback();
      });
}
