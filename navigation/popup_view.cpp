/*
 * Animates a popup in and out and ties its close button to those phases. OpenPopup and
 * RestorePopup differ only in how they activate the content; both then hide the button and share
 * OpeningAnimation, whose completion raises OnOpened and shows the button again. A click goes to
 * the popup manager, which calls back into ClosePopup. OnClosed comes at the end of the closing
 * tween, or at once from ClosePopupNow.
 */
#include "navigation/popup_view.h"

#include "navigation/nav.h"
#include "navigation/popup_manager.h"
#include "platform/core/game_object.h"
#include "platform/tween/tween_module.h"
#include "platform/ui/button.h"

namespace TovanNavigation {

bool PopupView::OpenPopup(const PopupParamsPtr& p) {
  Open(p);
  SetCloseButtonVisibility(false);
  OpeningAnimation();
  return true;
}

// Does not call Initialize, so the view keeps the parameters and state of its earlier opening.
bool PopupView::RestorePopup(const std::any& info) {
  Restore(info);
  SetCloseButtonVisibility(false);
  OpeningAnimation();
  return true;
}

void PopupView::Restore(const std::any& /*info*/) { InternalActivateContent(); }

void PopupView::Open(const PopupParamsPtr& p) {
  ContentBase::Initialize(p);
  InternalActivateContent();
}

void PopupView::ClosePopup() { Close(); }

void PopupView::ClosePopupNow() {
  SetCloseButtonVisibility(false);
  // A tween left running would still reach its completion and raise OnOpened or OnClosed after
  // this close.
  engine::Tweens(*this).KillByTarget(&transform());
  gameObject().SetActive(false);
  OnClosed();
}

void PopupView::CloseButtonClicked() {
  engine::Button* button = CloseButton.Get();
  // Guards direct calls too, such as the manager's CloseButtonClicked, which can arrive while the
  // button is hidden.
  if (button == nullptr || !button->gameObject().activeSelf()) return;
  if (PopupManager* manager = Nav::Popup()) manager->Close();
}

void PopupView::OpeningAnimation() {
  engine::Transform& t = transform();
  auto& tweens = engine::Tweens(*this);
  tweens.KillByTarget(&t);  // a close still running must not fight the opening
  t.SetLocalScale(engine::Vector3::one() * 0.3f);
  const engine::Ref<PopupView> self(this);
  tweens.LocalScale(&t, 1.0f, 0.3f).WithEase(engine::Ease::OutBack).OnCompleted([self] {
    if (PopupView* view = self.Get()) {
      view->OnOpened();
      // OnOpened may destroy the view, so the reference is checked again before the button is
      // touched.
      if (self) view->SetCloseButtonVisibility(true);
    }
  });
}

void PopupView::ClosingAnimation() {
  engine::Transform& t = transform();
  auto& tweens = engine::Tweens(*this);
  // A popup can be closed while still scaling in; without this, two tweens would drive one scale.
  tweens.KillByTarget(&t);
  const engine::Ref<PopupView> self(this);
  tweens.LocalScale(&t, 0.3f, 0.2f).WithEase(engine::Ease::InBack).OnCompleted([self] {
    if (PopupView* view = self.Get()) {
      // Deactivated first, so code reached from OnClosed finds the object already hidden.
      view->gameObject().SetActive(false);
      view->OnClosed();
    }
  });
}

void PopupView::Close() {
  SetCloseButtonVisibility(false);
  ClosingAnimation();
}

void PopupView::SetCloseButtonVisibility(bool willBeOpened) {
  engine::Button* button = CloseButton.Get();
  if (button == nullptr) return;
  for (const auto& element : _closeButtonElements)
    if (engine::GameObject* g = element.Get()) g->SetActive(willBeOpened);
  button->gameObject().SetActive(willBeOpened);
  // Released on hiding as well as before reconnecting, so at most one listener is held.
  closeListener_.Reset();
  if (willBeOpened) {
    const engine::Ref<PopupView> self(this);
    closeListener_ = button->ConnectListener([self] {
      if (PopupView* view = self.Get()) view->CloseButtonClicked();
    });
  }
}

}  // namespace TovanNavigation
