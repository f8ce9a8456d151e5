#pragma once
// TutorialBase: a screen tutorial, an animated hand over the screen that waits for a gesture.
// Animate shows it and waits (a frame at a time, through the keyed routine controller) until
// IsClicked; then it hides the tutorial, completes the hand's tweens and calls onComplete.
// Derived tutorials animate the hand and call OnFinish when they see their gesture.
//
//   tutorial.Animate([] { StartRace(); }, "", 1);
//   tutorial.OnFinish();  // the gesture came: the wait ends at the next frame

#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

class TutorialBase : public engine::Component {
 public:
  // Shows the tutorial with the caption (none when text is ""); speedMultiplier scales the
  // hand's speed (1: the authored speed).
  virtual void Animate(std::function<void()> onComplete, std::string text, float speedMultiplier);
  // The gesture has happened.
  virtual void OnFinish();

  static void DescribeTemplate(engine::ComponentFields<TutorialBase>& f) {
    f.Field("HandImage", &TutorialBase::HandImage)
        .Field("Text", &TutorialBase::Text)
        .Field("SpeedMultiplier", &TutorialBase::SpeedMultiplier);
  }

  engine::Ref<engine::RectTransform> HandImage;
  engine::Ref<engine::Text> Text;
  float SpeedMultiplier = 1;
  bool IsClicked = false;

 protected:
  TutorialBase() = default;
  // The hand's speed: 1 / speedMultiplier, with a warning and 1 for a multiplier that is not
  // positive or not finite (it would make the hand stand still or run for ever).
  [[nodiscard]] float DurationScale(float speedMultiplier) const;
};
