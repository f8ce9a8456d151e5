#include "track/drag_tutorial.h"

#include <utility>

#include "platform/core/world.h"
#include "platform/tween/tween_module.h"
#include "track/input_controller.h"

void DragTutorial::Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) {
  TutorialBase::Animate(std::move(onComplete), std::move(text), 1);
  move_ = kMove;
  sweepSeconds_ = DurationScale(speedMultiplier) * kSweepSeconds;
  if (world().FindObjectOfType<InputController>(/*includeInactive=*/true) != nullptr) {
    const engine::Ref<DragTutorial> self(this);
    dragBegin_ = InputController::DragBegin.Connect([self](engine::Vector3 direction) {
      if (DragTutorial* t = self.Get()) t->OnDrag(direction);
    });
  }
  Sweep();
}

void DragTutorial::OnDrag(engine::Vector3 /*direction*/) {
  dragBegin_.Reset();
  OnFinish();
}

// There and back, then the other side. A finished tutorial sweeps no more: the end of the wait
// completes the running sweep, whose completion would otherwise start the next one.
void DragTutorial::Sweep() {
  engine::RectTransform* hand = HandImage.Get();
  if (hand == nullptr) return;
  const engine::Ref<DragTutorial> self(this);
  engine::Tweens(*this)
      .To(
          hand, [hand] { return hand->anchoredPosition().x; },
          [hand](float x) { hand->SetAnchoredPosition({x, hand->anchoredPosition().y}); }, move_, sweepSeconds_)
      .WithEase(engine::Ease::Linear)
      .WithLoops(2, engine::LoopType::Yoyo)
      .Unscaled()
      .OnCompleted([self] {
        DragTutorial* t = self.Get();
        if (t == nullptr || t->IsClicked) return;
        t->move_ = -t->move_;
        t->Sweep();
      });
}
