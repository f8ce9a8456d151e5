/*
 * Shows a word through two chained tweens on its scale. ShootRandomWord grows it from 0 to 1, and
 * the end of that tween calls OnGrown, which holds and then shrinks it: 0.5 + 1 + 0.5, about 2
 * seconds in all. Both tweens and both actions are kept in members, so a new shot can stop and
 * replace them.
 */
#include "screens/success_words_element.h"

#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/tween/tween_module.h"

void SuccessWordsElement::Start() {
  if (engine::Text* word = _successWord.Get()) word->gameObject().SetActive(false);
}

void SuccessWordsElement::ShootRandomWord(std::function<void()> onStartAction, std::function<void()> onCompleteAction) {
  engine::Text* word = _successWord.Get();
  // Returns before anything is touched, so a word already on screen carries on.
  if (word == nullptr || _successWords.empty()) {
    engine::Log::Error("SuccessWordsElement: there is no word to show");
    return;
  }
  // The upper bound is excluded: five words give an index from 0 to 4.
  word->SetText(_successWords[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(_successWords.size())))]);
  engine::Transform& t = word->transform();
  t.SetLocalScale({0, 0, 0});
  word->gameObject().SetActive(true);

  auto& tweens = engine::Tweens(*this);
  // Must come before the new actions are stored: an old shrink left running would hide the new
  // word and call the new completion action.
  _successWordTween.Kill();
  _growTween.Kill();
  tweens.KillByTarget(&t);

  _onStartAction = std::move(onStartAction);
  _onCompleteAction = std::move(onCompleteAction);
  // The word may outlive this element: the callbacks reach it through a Ref.
  const engine::Ref<SuccessWordsElement> self(this);
  _growTween = tweens.LocalScale(&t, 1.0f, kGrowSeconds)
                   .WithEase(engine::Ease::OutBack)
                   .OnStarted([self] {
                     SuccessWordsElement* element = self.Get();
                     if (element != nullptr && element->_onStartAction) {
                       // A copy, because the action may shoot another word and so replace
                       // _onStartAction while it runs.
                       const auto action = element->_onStartAction;
                       action();
                     }
                   })
                   .OnCompleted([self] {
                     if (SuccessWordsElement* element = self.Get()) element->OnGrown();
                   });
}

void SuccessWordsElement::OnGrown() {
  engine::Text* word = _successWord.Get();
  // If the word is gone by now, the sequence ends here without the completion action.
  if (word == nullptr) return;
  _successWordTween = engine::Tweens(*this)
                          .LocalScale(&word->transform(), 0.0f, kShrinkSeconds)
                          .WithEase(engine::Ease::InBack)
                          .WithDelay(kHoldSeconds)
                          .OnCompleted([self = engine::Ref<SuccessWordsElement>(this)] {
                            SuccessWordsElement* element = self.Get();
                            if (element == nullptr) return;
                            // Hidden first: the action may shoot the next word.
                            const auto action = element->_onCompleteAction;
                            if (engine::Text* shown = element->_successWord.Get()) shown->gameObject().SetActive(false);
                            if (action) action();
                          });
}
