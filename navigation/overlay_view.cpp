/*
 * Plays the opening and closing scale of an overlay around the base content's activation and keeps
 * its close button in step. OpenOverlay stores the parameters, opens the content with the button
 * hidden, and shows the button after OnOpened, so a click on it cannot cut into the opening.
 * Opening and closing both drive the scale of one transform, so each first kills the tweens
 * already on it. The button asks the overlay manager to close, not the view itself.
 */
#include "navigation/overlay_view.h"

#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "platform/core/game_object.h"
#include "platform/tween/tween_module.h"
#include "platform/ui/button.h"

namespace TovanNavigation {

void OverlayView::Open(const OverlayParamsPtr& p) {
  ContentBase::Initialize(p);
  InternalActivateContent();
}

void OverlayView::OpenOverlay(const OverlayParamsPtr& p) {
  // Stored before Open, because Animated() reads it here and again in the later Close.
  OverlayParams = p;
  Open(p);
  SetCloseButtonVisibility(false);
  engine::Transform& t = transform();
  auto& tweens = engine::Tweens(*this);
  tweens.KillByTarget(&t);
  // An earlier animated close leaves the scale at 0.3; the unanimated path returns with this full
  // scale.
  t.SetLocalScale(engine::Vector3::one());
  if (!Animated()) {
    OnOpened();
    SetCloseButtonVisibility(true);
    return;
  }
  t.SetLocalScale(engine::Vector3::one() * 0.3f);
  const engine::Ref<OverlayView> self(this);
  tweens.LocalScale(&t, 1.0f, 0.3f).WithEase(engine::Ease::OutBack).OnCompleted([self] {
    if (OverlayView* view = self.Get()) {
      view->OnOpened();
      // OnOpened can run code that destroys the view, so the reference is tested again before the
      // view is used.
      if (self) view->SetCloseButtonVisibility(true);
    }
  });
}

void OverlayView::Close() {
  SetCloseButtonVisibility(false);
  engine::Transform& t = transform();
  auto& tweens = engine::Tweens(*this);
  tweens.KillByTarget(&t);
  if (!Animated()) {
    gameObject().SetActive(false);
    OnClosed();
    return;
  }
  const engine::Ref<OverlayView> self(this);
  tweens.LocalScale(&t, 0.3f, 0.2f).WithEase(engine::Ease::InBack).OnCompleted([self] {
    if (OverlayView* view = self.Get()) {
      view->gameObject().SetActive(false);
      view->OnClosed();
    }
  });
}

void OverlayView::CloseButtonClicked() {
  engine::Button* button = CloseButton.Get();
  if (button == nullptr || !button->gameObject().activeSelf()) return;
  if (OverlayManager* manager = Nav::Overlay()) manager->Close();
}

void OverlayView::SetCloseButtonVisibility(bool willBeOpened) {
  engine::Button* button = CloseButton.Get();
  if (button == nullptr) return;
  for (const auto& element : _closeButtonElements)
    if (engine::GameObject* g = element.Get()) g->SetActive(willBeOpened);
  button->gameObject().SetActive(willBeOpened);
  // Dropping the old subscription first keeps repeated calls with true from stacking listeners.
  closeListener_.Reset();
  if (willBeOpened) {
    const engine::Ref<OverlayView> self(this);
    closeListener_ = button->ConnectListener([self] {
      if (OverlayView* view = self.Get()) view->CloseButtonClicked();
    });
  }
}

}  // namespace TovanNavigation
