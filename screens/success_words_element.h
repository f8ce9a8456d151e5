#pragma once
// SuccessWordsElement: flashes a random praise word: it grows in over half a second, stays a
// second and shrinks away over half a second. A new word cuts the previous one short.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/text.h"

class SuccessWordsElement : public engine::Component {
 public:
  static constexpr float kGrowSeconds = 0.5f;
  static constexpr float kHoldSeconds = 1;
  static constexpr float kShrinkSeconds = 0.5f;

  engine::Ref<engine::Text> _successWord;
  std::vector<std::string> _successWords{"Great", "Excellent", "Perfect", "Amazing", "VeryGood"};

  // onStartAction when the word starts to grow, onCompleteAction once it has shrunk away. With
  // no words to pick from nothing shows and neither is called.
  void ShootRandomWord(std::function<void()> onStartAction = {}, std::function<void()> onCompleteAction = {});

  [[nodiscard]] const engine::Tween& SuccessWordTween() const { return _successWordTween; }

  static void DescribeTemplate(engine::ComponentFields<SuccessWordsElement>& f) {
    f.Field("_successWord", &SuccessWordsElement::_successWord).Field("_successWords", &SuccessWordsElement::_successWords);
  }

 protected:
  void Start() override;

 private:
  void OnGrown();

  engine::Tween _successWordTween;
  engine::Tween _growTween;
  std::function<void()> _onStartAction;
  std::function<void()> _onCompleteAction;
};
