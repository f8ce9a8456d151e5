#pragma once
// AdOverlay: the mediation SDK's ads as the desktop window shows them, over the game's UI, and the
// player's hand on them.
//
//   full-screen ad  (interstitial or rewarded video) a card over the whole screen: a yellow
//                   badge top left counting down the show ("Ad · 5", then "Ad" once it is over),
//                   the network's name on a panel in the middle with the kind of ad under it,
//                   and, while the ad may be closed, a button top right: "Skip" while it skips a
//                   rewarded video before its end, "Close" otherwise.
//   banner          a strip at its position (bottom centre as the game asks for it), its points
//                   scaled as the phone's UI is, with a small "Ad" tag and the network's name.
//
// Sizes follow the game's canvas: reference pixels of its 1080 x 1920 phone layout times the
// canvas scale min(width / 1080, height / 1920), and a banner point is 3 reference pixels (the
// phone is 360 points wide), so a 320 x 50 banner spans most of a phone-shaped window.
//
// Input (Route, given every key and pointer event before the game sees them; WindowRenderModule
// installs it as its world's event filter): while a full-screen ad is up every press is the ad's.
// A press and release on the close button closes it (MediationSdk::CloseAd); a press and release
// elsewhere on the card is a click on the ad (ClickAd); Esc, the phone's back button, closes it
// when the button is up; every other key press is taken too, so nothing reaches the game. A press
// and release on the visible banner is a click on the banner. A pointer the overlay took is
// followed to its release even when the ad has gone meanwhile; pointers and keys the game had
// when an ad came up keep their moves and releases, so nothing in the game is left held down.
//
//   engine::AdOverlay::Append(mediation::MediationSdk::Display(), width, height, ui);

#include <map>
#include <optional>
#include <string>

#include "platform/device/platform_event.h"
#include "platform/render/draw_list.h"
#include "platform/sdk/mediation/mediation_sdk.h"
#include "platform/ui/rect.h"

namespace engine {

// Where the parts of the ads are on a screen, in pixels from the lower-left corner.
struct AdOverlayLayout {
  float scale = 0;  // the canvas scale: screen pixels per reference pixel
  // The full-screen ad: the card (the whole screen), its count-down badge and middle panel, and
  // the close button while it is up.
  std::optional<Rect> card;
  std::optional<Rect> badge;
  std::optional<Rect> panel;
  std::optional<Rect> closeButton;
  // The banner strip while the banner is visible.
  std::optional<Rect> banner;
};

class AdOverlay {
 public:
  // The game's UI reference resolution, and the phone's width in points.
  static constexpr float kReferenceWidth = 1080;
  static constexpr float kReferenceHeight = 1920;
  static constexpr float kPhoneWidthPoints = 360;

  // The look, linear 0..1 as the UI draws them.
  static constexpr Color kCardColor{0.09f, 0.11f, 0.19f, 1};   // deep navy, the ad's own screen
  static constexpr Color kPanelColor{0.18f, 0.23f, 0.38f, 1};
  static constexpr Color kBadgeColor{1, 0.85f, 0.25f, 1};      // the yellow of the game's progress bar
  static constexpr Color kButtonColor{1, 1, 1, 1};
  static constexpr Color kInkColor{0.09f, 0.11f, 0.19f, 1};    // text on the badge and the button
  static constexpr Color kTextColor{1, 1, 1, 1};
  static constexpr Color kSubtitleColor{0.72f, 0.78f, 0.9f, 1};
  static constexpr Color kBannerColor{0.09f, 0.11f, 0.19f, 1};

  [[nodiscard]] static AdOverlayLayout Layout(const mediation::AdDisplay& display, int width, int height);

  // Appends the ads on screen to `out` (after what it holds, so they are drawn on top); nothing
  // when none is visible.
  static void Append(const mediation::AdDisplay& display, int width, int height, UiDrawList& out);

  // "Ad · 5" while the count-down runs (whole seconds, rounded up), "Ad" once it is over.
  [[nodiscard]] static std::string CountdownText(double secondsLeft);
  // "Skip" or "Close", as the button reads.
  [[nodiscard]] static std::string CloseButtonText(const mediation::FullscreenAdView& ad);

  // One key or pointer event (pointer positions in Screen pixels); true when the ads took it.
  // Reads what is on screen from the SDK and the screen's size from the Screen.
  bool Route(const PlatformEvent& event);

  // Pointers pressed on an ad and not released yet.
  [[nodiscard]] std::size_t HeldPointers() const { return presses_.size(); }

 private:
  enum class Target { CloseButton, Card, Banner };
  bool RoutePointer(const PlatformEvent& event, const mediation::AdDisplay& display, int width, int height);

  std::map<int, Target> presses_;  // by pointer id
};

}  // namespace engine
