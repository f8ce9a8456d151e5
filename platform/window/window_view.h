#pragma once
// WindowView: a world shown in the desktop window. Present reads the world into the draw lists,
// draws them at the Screen's size into the window and swaps; WindowRenderModule does that at the
// render phase of each of its world's frames.
//
//   engine::WindowView view(window, renderer);
//   world.Module<engine::WindowRenderModule>().SetView(&view);
//   world.Step();  // ... drawn and shown
//
// The Screen's wishes reach the window here: a change of Screen::fullScreen() switches the
// window, and a size asked for with SetResolution while windowed resizes it, once per size asked.
// Only changes count: the Screen starts out as a full-screen phone, while the window opens as the
// user asked.
//
// The mediation SDK's ads are drawn over the game's UI (see AdOverlay), and while a view is set
// on a world's render module the overlay filters that world's input, so an ad on screen takes
// the player's presses and keys as it does on a phone.

#include "platform/core/world.h"
#include "platform/render/draw_list.h"
#include "platform/window/ad_overlay.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/screenshot.h"
#include "platform/window/sdl_window.h"

namespace engine {

class WindowView {
 public:
  WindowView(SdlWindow& window, GlRenderer& renderer);
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  void Present(const World& world);
  // The frame last presented, at the render size. False before the first.
  bool Capture(Screenshot& out) { return renderer_.ReadFrame(out); }

  [[nodiscard]] const SceneDrawList& scene() const { return scene_; }
  // The game's UI and then the ads on screen.
  [[nodiscard]] const UiDrawList& ui() const { return ui_; }
  [[nodiscard]] AdOverlay& ads() { return ads_; }

 private:
  void ApplyScreenWishes();

  SdlWindow& window_;
  GlRenderer& renderer_;
  SceneDrawList scene_;
  UiDrawList ui_;
  AdOverlay ads_;
  bool fullScreenWish_;
  int sizeWishWidth_, sizeWishHeight_;
};

// Presents its world through the view at the render phase; nothing while no view is set. While
// set, the view's ads filter the world's backend events (BackendEventsModule::SetEventFilter);
// unsetting the view removes the filter. The view must outlive the world or be unset first.
class WindowRenderModule final : public WorldModule {
 public:
  explicit WindowRenderModule(World& world) : world_(world) {}
  void SetView(WindowView* view);
  [[nodiscard]] WindowView* view() const { return view_; }
  void OnPhase(Phase phase) override {
    if (phase == Phase::Render && view_ != nullptr) view_->Present(world_);
  }

 private:
  World& world_;
  WindowView* view_ = nullptr;
};

}  // namespace engine
