/*
 * Shows a world in the desktop window. Present passes changed Screen wishes on to the window,
 * rebuilds the scene and UI draw lists from the world, adds the ads to the UI list, draws both and
 * swaps. SetView ties a view to a world and sends that world's input events through the view's ads
 * first.
 */
#include "platform/window/window_view.h"

#include "platform/device/backend_events_module.h"
#include "platform/device/screen.h"
#include "platform/sdk/mediation/mediation_sdk.h"

namespace engine {

WindowView::WindowView(SdlWindow& window, GlRenderer& renderer)
    : window_(window),
      renderer_(renderer),
      fullScreenWish_(Screen::fullScreen()),
      sizeWishWidth_(Screen::width()),
      sizeWishHeight_(Screen::height()) {}

void WindowView::ApplyScreenWishes() {
  const bool fullScreen = Screen::fullScreen();
  if (fullScreen != fullScreenWish_) {
    fullScreenWish_ = fullScreen;
    window_.SetFullScreen(fullScreen);
  }
  const int width = Screen::width(), height = Screen::height();
  if (width == sizeWishWidth_ && height == sizeWishHeight_) return;
  // A size the window already has (the user dragged it, and the backend told the Screen) is no
  // wish; either way it is remembered, so each size asked for is applied once.
  sizeWishWidth_ = width;
  sizeWishHeight_ = height;
  // The resize waits for neither side to be full screen. A size that arrives during full screen
  // already counts as seen, so it is not sent again by itself on the return to a window.
  if (!fullScreen && !window_.fullScreen() && (width != window_.width() || height != window_.height()))
    window_.SetSize(width, height);
}

void WindowView::Present(const World& world) {
  ApplyScreenWishes();
  // Each dimension falls back on its own: a Screen of 0x720 over a 1280x800 window renders at
  // 1280x720.
  const int width = Screen::width() > 0 ? Screen::width() : window_.width();
  const int height = Screen::height() > 0 ? Screen::height() : window_.height();
  BuildSceneDrawList(world, width, height, scene_);
  BuildUiDrawList(world, ui_);
  AdOverlay::Append(mediation::MediationSdk::Display(), width, height, ui_);
  renderer_.Draw(scene_, ui_, width, height, window_.width(), window_.height());
  window_.Swap();
}

void WindowRenderModule::SetView(WindowView* view) {
  view_ = view;
  auto& events = world_.Module<BackendEventsModule>();
  if (view == nullptr) {
    events.SetEventFilter({});
    return;
  }
  // The filter captures the bare view pointer, so the view has to stay alive until
  // SetView(nullptr) puts an empty filter in its place.
  events.SetEventFilter([view](const PlatformEvent& e) { return view->ads().Route(e); });
}

}  // namespace engine
