#pragma once
// PanelBot: the bot's hand on the game-over panel. After a won level it either watches the
// rewarded video for the multiplier (by pressing the multiply button) or declines with "No
// thanks", chosen by its own generator; when the video does not pay out (none ready, not
// watched) it declines afterwards. After a lost level it presses retry. An overlay with a close
// button on top (the ads-not-ready one) it closes first. Each press is a tap at
// the button's middle, made only when the button is on screen, interactable and on top, a
// reaction time after it became so.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/random.h"

namespace engine {
class Button;
}

namespace runner {

class PanelBot : public engine::Component {
 public:
  struct Settings {
    std::uint32_t seed = 1;
    float watchChance = 0.5f;    // after a win: the share of panels where it watches the video
    float reactionTime = 0.6f;   // seconds of real time
    std::function<void(engine::Vector2)> tap;  // empty: the UI's pointer queue
    std::function<bool()> holdOff;             // while true it does nothing
  };

  void Configure(Settings settings);

  // What it did on the panels so far.
  [[nodiscard]] int videosAsked() const { return videosAsked_; }
  [[nodiscard]] int declines() const { return declines_; }
  [[nodiscard]] int retries() const { return retries_; }
  [[nodiscard]] int overlaysClosed() const { return overlaysClosed_; }

 protected:
  void Update() override;

 private:
  // Taps `button` once it has been ready for the reaction time; true when it tapped.
  bool PressWhenReady(engine::Button* button);

  Settings settings_;
  engine::RandomSource random_;
  std::weak_ptr<const void> panelParams_;  // the opening being handled
  bool watch_ = false;                 // this opening's choice
  bool pressedMultiply_ = false;
  bool done_ = false;                  // this opening's claim is made
  const engine::Button* waitingFor_ = nullptr;
  double readySince_ = -1;             // real seconds the button has been ready
  int videosAsked_ = 0;
  int declines_ = 0;
  int retries_ = 0;
  int overlaysClosed_ = 0;
};

}  // namespace runner
