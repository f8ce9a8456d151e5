/*
 * Keeps the surface size, the display's facts and the frame pacing in one process-wide state that
 * has no lock. Size changes pass through Resize, which raises SizeChanged only when the size
 * differs. SetDisplay and UpdateDisplay share the checks in TakeDisplay and differ in whether a
 * resolution the game asked for survives.
 */
#include "platform/device/screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"

namespace engine {
namespace {

struct ScreenState {
  Resolution display{DisplayFacts{}.width, DisplayFacts{}.height, DisplayFacts{}.refreshRate};
  float dpi = DisplayFacts{}.dpi;
  int width = DisplayFacts{}.width;
  int height = DisplayFacts{}.height;
  bool fullScreen = true;
  int targetFrameRate = -1;
  int vSyncCount = 1;
  bool resolutionAsked = false;  // by SetResolution since the last install: the surface is the game's
};

ScreenState& State() {
  static ScreenState state;
  return state;
}

void Resize(int width, int height) {
  ScreenState& s = State();
  if (s.width == width && s.height == height) return;
  // Both sizes are stored before the event is raised, so a handler that reads width and height
  // gets the new pair.
  s.width = width;
  s.height = height;
  Screen::SizeChanged.Invoke();
}

}  // namespace

int Screen::width() { return State().width; }
int Screen::height() { return State().height; }
float Screen::dpi() { return State().dpi; }
bool Screen::fullScreen() { return State().fullScreen; }
Resolution Screen::currentResolution() { return State().display; }

void Screen::SetResolution(int width, int height, bool fullScreen) {
  if (width < 1 || height < 1) {
    Log::Error("Screen: the resolution " + std::to_string(width) + " x " + std::to_string(height) +
               " is refused");
    return;
  }
  State().fullScreen = fullScreen;
  // Set even when the size stays the same: asking for the current size also makes the surface the
  // game's, and later display updates then leave it alone.
  State().resolutionAsked = true;
  Resize(width, height);
}

namespace {

bool TakeDisplay(const DisplayFacts& d) {
  // The finite test turns away infinity and NaN. The checks come before the first write, so a
  // refused display leaves the state as it was.
  if (d.width < 1 || d.height < 1 || !(std::isfinite(d.dpi) && d.dpi > 0) || d.refreshRate < 1) {
    Log::Error("Screen: the display " + std::to_string(d.width) + " x " + std::to_string(d.height) + " at " +
               std::to_string(d.dpi) + " dpi and " + std::to_string(d.refreshRate) + " Hz is refused");
    return false;
  }
  ScreenState& s = State();
  s.display = {d.width, d.height, d.refreshRate};
  s.dpi = d.dpi;
  return true;
}

}  // namespace

void Screen::SetDisplay(const DisplayFacts& d) {
  if (!TakeDisplay(d)) return;
  // An install takes the surface back from the game, so later display updates resize it again
  // until the next SetResolution.
  State().resolutionAsked = false;
  Resize(d.width, d.height);
}

void Screen::UpdateDisplay(const DisplayFacts& d) {
  if (TakeDisplay(d) && !State().resolutionAsked) Resize(d.width, d.height);
}

int Screen::targetFrameRate() { return State().targetFrameRate; }
void Screen::SetTargetFrameRate(int framesPerSecond) { State().targetFrameRate = framesPerSecond; }
int Screen::vSyncCount() { return State().vSyncCount; }

void Screen::SetVSyncCount(int count) {
  const int clamped = std::clamp(count, 0, 4);
  if (clamped != count)
    Log::Warning("Screen: vertical sync count " + std::to_string(count) + " is out of 0..4; using " +
                 std::to_string(clamped));
  State().vSyncCount = clamped;
}

double Screen::FrameSeconds() {
  const ScreenState& s = State();
  // A count of 2 at 60 Hz gives 2 / 60, about 0.033 seconds, whatever the target frame rate. The
  // refresh rate is at least 1, since TakeDisplay refuses less, so the division is sound.
  if (s.vSyncCount > 0) return static_cast<double>(s.vSyncCount) / s.display.refreshRate;
  if (s.targetFrameRate > 0) return 1.0 / s.targetFrameRate;
  return 0;
}

void Screen::Reset() {
  ScreenState& s = State();
  const ScreenState fresh;
  const int width = s.width, height = s.height;
  s = fresh;
  // The old size goes back in after the defaults are copied, so that Resize can compare it with
  // the fresh one and raise SizeChanged. Without this the size would change with no event.
  s.width = width;
  s.height = height;
  Resize(fresh.width, fresh.height);
}

}  // namespace engine
