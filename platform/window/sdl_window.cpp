/*
 * Opens the process's one desktop window with its OpenGL context and takes both down again. Open
 * claims the flag, starts video, checks the driver, then makes the window and the context and
 * checks the OpenGL version. A failure at any step undoes the earlier ones in reverse and clears
 * the flag last, and the destructor follows the same order. The other methods pass straight to SDL
 * and keep no state of their own.
 */
#include "platform/window/sdl_window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstring>

namespace engine {
namespace {

std::atomic<bool> windowOpen{false};

// The video system goes with the window; when nothing else of SDL is in use, all of SDL goes,
// the session bus connection its video start made included.
void EndVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Call it before any clean-up: later SDL calls may replace the error text.
std::string SdlError() {
  const char* e = SDL_GetError();
  return (e != nullptr && *e != '\0') ? e : "no reason given";
}

// SDL falls back to drivers that show nothing when no display answers; a window nobody sees is
// no window, unless the user asked for that driver by name.
bool DriverShowsWindows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
  // A substring match that ignores case, so a list such as "x11,dummy" counts as asking for dummy.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked != nullptr && SDL_strcasestr(asked, driver) != nullptr;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowSettings& settings, std::string& error) {
  if (settings.width < 1 || settings.height < 1) {
    error = "a window of " + std::to_string(settings.width) + " x " + std::to_string(settings.height) +
            " pixels can't be opened";
    return nullptr;
  }
  // The exchange sets the flag and reads its old value in one step, so of two threads calling Open
  // together just one goes on. From here each failing exit must clear the flag, or every later
  // Open would be refused.
  if (windowOpen.exchange(true)) {
    error = "a window is already open";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = "no display to open a window on (" + SdlError() + ")";
    windowOpen = false;
    return nullptr;
  }
  if (!DriverShowsWindows()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    error = std::string("no display to open a window on (SDL found only its ") + (driver != nullptr ? driver : "unnamed") +
            " driver; set SDL_VIDEODRIVER to use it anyway)";
    EndVideo();
    windowOpen = false;
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (settings.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        settings.width, settings.height, flags);
  if (window == nullptr) {
    error = "the display refused a window of " + std::to_string(settings.width) + " x " +
            std::to_string(settings.height) + " (" + SdlError() + ")";
    EndVideo();
    windowOpen = false;
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    error = "the display gave no OpenGL 3.3 core context (" + SdlError() + ")";
    SDL_DestroyWindow(window);
    EndVideo();
    windowOpen = false;
    return nullptr;
  }
  // epoxy gives ten times the major version plus the minor, so 3.3 is 33, and 21 is printed as
  // 2.1. It asks the current context, which SDL_GL_CreateContext has just made current.
  if (epoxy_gl_version() < 33) {
    error = "the display's OpenGL is " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10) + "; 3.3 is needed";
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    EndVideo();
    windowOpen = false;
    return nullptr;
  }
  return std::unique_ptr<SdlWindow>(new SdlWindow(window, context));
}

SdlWindow::~SdlWindow() {
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(window_);
  EndVideo();
  // Cleared last, so that a new Open can't start video while this window is still being taken
  // down.
  windowOpen = false;
}

int SdlWindow::width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int SdlWindow::height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

std::uint32_t SdlWindow::id() const { return SDL_GetWindowID(window_); }

// SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the test also holds for the mode
// SetFullScreen uses.
bool SdlWindow::fullScreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void SdlWindow::SetSize(int width, int height) {
  if (width < 1 || height < 1) return;
  SDL_SetWindowSize(window_, width, height);
}

void SdlWindow::SetFullScreen(bool on) {
  if (on == fullScreen()) return;
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// SDL applies the interval to the current OpenGL context, not to a window, so this one's context
// must be current.
bool SdlWindow::SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void SdlWindow::Swap() { SDL_GL_SwapWindow(window_); }

}  // namespace engine
