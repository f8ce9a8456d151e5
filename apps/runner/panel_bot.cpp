/*
 * Each frame it deals with one thing at most: an overlay if one is up, otherwise the game-over
 * panel. An opening of the panel is told from the next by its parameter object, and the choice to
 * watch or decline is drawn once per opening. PressWhenReady spreads each press over several
 * frames, so Update keeps asking until it returns true, and only then do the counters and the
 * state move on.
 */
#include "apps/runner/panel_bot.h"

#include <utility>

#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "navigation/overlay_view.h"
#include "navigation/panel_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_input_module.h"
#include "screens/game_over_panel.h"
#include "screens/multiply_element.h"
#include "track/autoplay_bot.h"

namespace runner {

void PanelBot::Configure(Settings settings) {
  settings_ = std::move(settings);
  random_.Seed(settings_.seed);
}

void PanelBot::Update() {
  if (settings_.holdOff && settings_.holdOff()) return;
  // An overlay with a close button over the panel ("no video right now") is closed first, as a
  // person would; one without (no internet) closes itself.
  TovanNavigation::OverlayManager* overlays = TovanNavigation::Nav::Overlay();
  auto* overlay = overlays != nullptr ? dynamic_cast<TovanNavigation::OverlayView*>(overlays->ActiveView.Get()) : nullptr;
  if (overlay != nullptr && overlay->gameObject().activeInHierarchy()) {
    if (PressWhenReady(overlay->CloseButton.Get())) ++overlaysClosed_;
    // Returns whether or not it pressed, so the panel is left alone while the overlay is up.
    return;
  }
  TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel();
  auto* panel = panels != nullptr ? dynamic_cast<GameOverPanel*>(panels->ActiveView.Get()) : nullptr;
  if (panel == nullptr || !panel->gameObject().activeInHierarchy() || panel->GameOverParams() == nullptr) {
    // Forgetting the parameters makes the panel's next appearance count as a new opening, even
    // with the same object.
    panelParams_.reset();
    return;
  }
  // If the old object is gone, lock() gives null, which differs from the current one, so a reused
  // address can't pass for the same opening.
  if (panel->GameOverParams() != panelParams_.lock()) {
    // A new opening: a new choice.
    panelParams_ = panel->GameOverParams();
    watch_ = random_.Value() < settings_.watchChance;
    pressedMultiply_ = false;
    done_ = false;
    waitingFor_ = nullptr;
  }
  if (done_) return;
  if (!panel->GameOverParams()->IsSuccess) {
    if (PressWhenReady(panel->_regularRetryButton.Get())) {
      ++retries_;
      done_ = true;
    }
    return;
  }
  engine::GameObject* popup = panel->_multiplyPopup.Get();
  auto* multiplier = popup != nullptr ? popup->GetComponent<MultiplyElement>() : nullptr;
  if (multiplier == nullptr || !popup->activeInHierarchy()) return;
  // Once multiply is pressed this branch is skipped, and later frames wait for the no-thanks
  // button below.
  if (watch_ && !pressedMultiply_) {
    if (PressWhenReady(multiplier->_multiplyButton.Get())) {
      ++videosAsked_;
      pressedMultiply_ = true;
    }
    return;
  }
  // Declined, or the video did not pay out and the no-thanks button is back.
  if (PressWhenReady(multiplier->_noThanksButton.Get())) {
    ++declines_;
    done_ = true;
  }
}

// The first ready frame only notes the time. With a reaction time of 0.5 and a button ready from
// 10.0, the tap comes on the first frame at 10.5 or later.
bool PanelBot::PressWhenReady(engine::Button* button) {
  const double now = world().time().UnscaledTime();
  auto* rect = button != nullptr ? button->gameObject().GetComponent<engine::RectTransform>() : nullptr;
  bool ready = rect != nullptr && button->gameObject().activeInHierarchy() && button->interactable();
  engine::Vector2 point;
  if (ready) {
    point = AutoplayBot::ScreenMiddle(*rect);
    // Whatever the raycast hits at the middle must belong to the button; anything covering it
    // makes it not ready and restarts the wait.
    const engine::Graphic* hit = world().Module<engine::UiInputModule>().Raycast(point);
    ready = hit != nullptr && AutoplayBot::IsWithin(hit->gameObject(), button->gameObject());
  }
  if (!ready) {
    if (waitingFor_ == button) readySince_ = -1;
    return false;
  }
  if (waitingFor_ != button || readySince_ < 0) {
    waitingFor_ = button;
    readySince_ = now;
    return false;
  }
  if (now - readySince_ < settings_.reactionTime) return false;
  AutoplayBot::TapAt(world(), point, settings_.tap);
  // Cleared so that another press of the same button waits the full reaction time again.
  waitingFor_ = nullptr;
  readySince_ = -1;
  return true;
}


}  // namespace runner
