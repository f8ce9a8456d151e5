#pragma once
// SdlWindow: the desktop window with its OpenGL 3.3 core context (double-buffered, 24-bit depth,
// 8-bit stencil). Open answers null with a line for the user when there is no display, the
// display refuses the window or the context, or the size is not positive, so the caller can go
// on headless. One window per process; SDL's video system lives as long as the window.
//
//   std::string error;
//   auto window = engine::SdlWindow::Open({.title = "Runner", .width = 540, .height = 960}, error);
//   if (!window) { log(error); play headless; }
//   ... draw ...; window->Swap();

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace engine {

struct WindowSettings {
  std::string title = "Runner";
  int width = 540;   // window size in screen coordinates (pixels on a display without scaling)
  int height = 960;
  bool fullScreen = false;  // the desktop's own mode
  bool resizable = true;
  bool hidden = false;      // tests and benchmarks may draw without showing the window
};

class SdlWindow {
 public:
  [[nodiscard]] static std::unique_ptr<SdlWindow> Open(const WindowSettings& settings, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The drawable size in pixels (the window's size times the display's pixel scale).
  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  // SDL's id of the window, which its window events carry.
  [[nodiscard]] std::uint32_t id() const;
  [[nodiscard]] SDL_Window* handle() const { return window_; }
  [[nodiscard]] bool fullScreen() const;

  // Resizes the window (screen coordinates); sizes below 1 are refused.
  void SetSize(int width, int height);
  // Full screen at the desktop's own mode, or back to the window.
  void SetFullScreen(bool on);
  // 0: swap at once; 1..4: wait for that many display refreshes. False when the driver refuses.
  bool SetSwapInterval(int interval);
  void Swap();

 private:
  SdlWindow(SDL_Window* window, void* context) : window_(window), context_(context) {}

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
};

}  // namespace engine
