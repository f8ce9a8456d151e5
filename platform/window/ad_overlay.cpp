/*
 * Places, draws and hit-tests the mediation SDK's ads from one set of rectangles. Layout turns the
 * SDK's display state and the screen size into those rectangles; Append draws from them, and
 * RoutePointer tests presses and releases against them, so what is drawn and what can be pressed
 * agree. Drawing keeps no state. Input keeps one thing, the map from a pointer's id to the part it
 * was pressed on, filled at the press and emptied at the release, where the SDK is told to close
 * or click the ad.
 */
#include "platform/window/ad_overlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/device/screen.h"

namespace engine {
namespace {

using mediation::AdDisplay;
using mediation::BannerPosition;
using mediation::FullscreenAdView;
using mediation::MediationSdk;

// The card's parts in reference pixels of the phone layout (see the header).
constexpr float kMargin = 48;
constexpr float kBadgeWidth = 300, kBadgeHeight = 104;
constexpr float kButtonWidth = 280, kButtonHeight = 104;
constexpr float kLabelSize = 46;  // badge and button texts
constexpr float kPanelSize = 900;
constexpr float kPanelPadding = 60;
constexpr float kNameSize = 104;
constexpr float kSubtitleSize = 56;
constexpr float kHintSize = 44;
// The banner's parts as shares of its height.
constexpr float kBannerEdge = 0.04f;  // the lighter line along its top
// The inset is the gap on either side of the tag, and the tag's text size is a share of the
// strip's height, not of the tag's. On a strip 150 pixels high the tag is 108 x 66 and its text
// 39.
constexpr float kTagHeight = 0.44f, kTagWidth = 0.72f, kTagInset = 0.22f, kTagTextSize = 0.26f;
constexpr float kBannerNameSize = 0.34f;

// The smaller ratio wins, so the whole reference layout fits either way round: 540 x 960 gives
// 0.5, and 1920 x 1080 gives min(1.78, 0.5625) = 0.5625.
float CanvasScale(int width, int height) {
  return std::min(static_cast<float>(width) / AdOverlay::kReferenceWidth,
                  static_cast<float>(height) / AdOverlay::kReferenceHeight);
}

// Goes from points to reference pixels to screen pixels. At scale 1 a point is 1080 / 360 = 3
// pixels, so a 320 x 50 banner at the bottom centre of a 1080 x 1920 screen becomes {60, 0, 960,
// 150}. Negative sizes count as zero.
Rect BannerRect(const mediation::BannerView& banner, int width, int height, float scale) {
  const float pixelsPerPoint = scale * AdOverlay::kReferenceWidth / AdOverlay::kPhoneWidthPoints;
  const float w = static_cast<float>(std::max(banner.width, 0)) * pixelsPerPoint;
  const float h = static_cast<float>(std::max(banner.height, 0)) * pixelsPerPoint;
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // Starts at the bottom centre, with y growing upwards; each case changes only the axis on which
  // it differs.
  float x = (W - w) * 0.5f, y = 0;
  switch (banner.position) {
    case BannerPosition::TopLeft: x = 0; y = H - h; break;
    case BannerPosition::TopCenter: y = H - h; break;
    case BannerPosition::TopRight: x = W - w; y = H - h; break;
    case BannerPosition::Centered: y = (H - h) * 0.5f; break;
    case BannerPosition::BottomLeft: x = 0; break;
    case BannerPosition::BottomCenter: break;
    case BannerPosition::BottomRight: x = W - w; break;
  }
  return {x, y, w, h};
}

void AddQuad(UiDrawList& out, const Rect& r, Color color, std::string sprite = {}) {
  UiQuad quad;
  quad.corners = {{{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}}};
  quad.color = color;
  quad.sprite = std::move(sprite);
  // The item stores the quad's index, so it has to be taken before the quad is pushed. The items
  // list keeps the order across quads and texts, which lets a text follow the quad it lies on.
  // AddText works the same way.
  out.items.push_back({UiDraw::Kind::Quad, static_cast<std::uint32_t>(out.quads.size())});
  out.quads.push_back(std::move(quad));
}

// The font size arrives already in screen pixels; the scale is handed on beside it and is not
// multiplied in here.
void AddText(UiDrawList& out, const Rect& r, std::string text, float fontSize, float scale, Color color,
             TextAnchor alignment = TextAnchor::MiddleCenter) {
  UiTextDraw draw;
  draw.text = std::move(text);
  draw.min = r.min();
  draw.max = r.max();
  draw.fontSize = fontSize;
  draw.scale = scale;
  draw.color = color;
  draw.alignment = alignment;
  out.items.push_back({UiDraw::Kind::Text, static_cast<std::uint32_t>(out.texts.size())});
  out.texts.push_back(std::move(draw));
}

std::string Bold(const std::string& text) { return "<b>" + text + "</b>"; }

// Needs a layout made from a display with a full-screen ad: Layout then sets card, badge and panel
// together, so they are read unchecked. Only the close button may be absent.
void AppendCard(const FullscreenAdView& ad, const AdOverlayLayout& layout, UiDrawList& out) {
  const float s = layout.scale;
  AddQuad(out, *layout.card, AdOverlay::kCardColor);

  AddQuad(out, *layout.badge, AdOverlay::kBadgeColor, "Bar");
  AddText(out, *layout.badge, Bold(AdOverlay::CountdownText(ad.secondsLeft)), kLabelSize * s, s, AdOverlay::kInkColor);

  const Rect& panel = *layout.panel;
  AddQuad(out, panel, AdOverlay::kPanelColor, "Button");
  const float inner = panel.width - 2 * kPanelPadding * s;
  // Offsets run from the panel's middle. On a 900 pixel panel at scale 1 the name's box spans 480
  // to 840 above the panel's bottom, the line under it 320 to 440 and the hint 50 to 160, so the
  // three never overlap.
  const float middle = panel.center().y;
  // A long name wraps upwards, clear of the line under it.
  AddText(out, {panel.x + kPanelPadding * s, middle + 30 * s, inner, 360 * s}, Bold(ad.networkName), kNameSize * s, s,
          AdOverlay::kTextColor, TextAnchor::LowerCenter);
  const bool rewarded = ad.format == mediation::Format::RewardedVideo;
  AddText(out, {panel.x + kPanelPadding * s, middle - 130 * s, inner, 120 * s},
          rewarded ? "Rewarded video" : "Interstitial ad", kSubtitleSize * s, s, AdOverlay::kSubtitleColor);
  // The hint goes away once the count-down has run out.
  if (rewarded && ad.secondsLeft > 0)
    AddText(out, {panel.x + kPanelPadding * s, panel.y + 50 * s, inner, 110 * s}, "Watch to the end for the reward",
            kHintSize * s, s, AdOverlay::kSubtitleColor);

  if (layout.closeButton) {
    AddQuad(out, *layout.closeButton, AdOverlay::kButtonColor, "Button");
    AddText(out, *layout.closeButton, Bold(AdOverlay::CloseButtonText(ad)), kLabelSize * s, s, AdOverlay::kInkColor);
  }
}

void AppendBanner(const mediation::BannerView& banner, const Rect& strip, float scale, UiDrawList& out) {
  const float h = strip.height;
  AddQuad(out, strip, AdOverlay::kBannerColor);
  // Rounded to whole pixels and never thinner than one: a strip 150 high gets 6, one 12 high gets
  // 1 where rounding alone gives 0.
  const float edge = std::max(1.0f, std::round(h * kBannerEdge));
  AddQuad(out, {strip.x, strip.yMax() - edge, strip.width, edge}, AdOverlay::kPanelColor);
  const Rect tag{strip.x + h * kTagInset, strip.y + h * (1 - kTagHeight) * 0.5f, h * kTagWidth, h * kTagHeight};
  AddQuad(out, tag, AdOverlay::kBadgeColor, "Button");
  AddText(out, tag, Bold("Ad"), h * kTagTextSize, scale, AdOverlay::kInkColor);
  // The name is centred on the strip: it keeps clear of the tag on both sides.
  const float side = tag.xMax() - strip.x + h * kTagInset;
  // With a 960 x 150 strip each side takes 33 + 108 + 33 = 174 pixels, leaving 612 for the name. A
  // strip narrower than both sides gets width 0 instead of a negative one.
  AddText(out, {strip.x + side, strip.y, std::max(strip.width - 2 * side, 0.0f), h}, Bold(banner.networkName),
          h * kBannerNameSize, scale, AdOverlay::kTextColor);
}

}  // namespace

// A screen without a size yields an empty layout with scale 0, so nothing is drawn or hit. At 1080
// x 1920 the badge is {48, 1768, 300, 104}, the panel {90, 510, 900, 900} and the close button
// {752, 1768, 280, 104}.
AdOverlayLayout AdOverlay::Layout(const AdDisplay& display, int width, int height) {
  AdOverlayLayout layout;
  if (width <= 0 || height <= 0) return layout;
  const float s = layout.scale = CanvasScale(width, height);
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  if (display.fullscreen) {
    layout.card = Rect{0, 0, W, H};
    layout.badge = Rect{kMargin * s, H - (kMargin + kBadgeHeight) * s, kBadgeWidth * s, kBadgeHeight * s};
    layout.panel = Rect{(W - kPanelSize * s) * 0.5f, (H - kPanelSize * s) * 0.5f, kPanelSize * s, kPanelSize * s};
    if (display.fullscreen->canClose)
      layout.closeButton = Rect{W - (kMargin + kButtonWidth) * s, H - (kMargin + kButtonHeight) * s, kButtonWidth * s,
                                kButtonHeight * s};
  } else if (display.banner.visible && display.banner.width > 0 && display.banner.height > 0) {
    // Under a full-screen ad the banner is covered: it is neither drawn nor pressed.
    layout.banner = BannerRect(display.banner, width, height, s);
  }
  return layout;
}

// A card in the layout implies a full-screen ad in the same display, which is why the ad is
// dereferenced without a check. Layout sets card or banner, not both.
void AdOverlay::Append(const AdDisplay& display, int width, int height, UiDrawList& out) {
  const AdOverlayLayout layout = Layout(display, width, height);
  if (layout.card) AppendCard(*display.fullscreen, layout, out);
  if (layout.banner) AppendBanner(display.banner, *layout.banner, layout.scale, out);
}

std::string AdOverlay::CountdownText(double secondsLeft) {
  // Written as a negated comparison so that NaN also ends up here; infinity must not reach the
  // integer cast below. 4.2 seconds reads as 5.
  if (!(secondsLeft > 0) || !std::isfinite(secondsLeft)) return "Ad";
  return "Ad \u00B7 " + std::to_string(static_cast<long long>(std::ceil(secondsLeft)));
}

std::string AdOverlay::CloseButtonText(const FullscreenAdView& ad) { return ad.isSkip ? "Skip" : "Close"; }

bool AdOverlay::Route(const PlatformEvent& event) {
  if (event.kind == PlatformEvent::Kind::KeyUp) return false;  // a key the game holds must come up there
  // Taken once per event, so the decision and the layout rest on the same state.
  const AdDisplay display = MediationSdk::Display();
  if (event.kind == PlatformEvent::Kind::KeyDown) {
    if (!display.fullscreen) return false;
    if (event.key == KeyCode::Escape && display.fullscreen->canClose) MediationSdk::CloseAd();
    return true;
  }
  if (!event.IsPointer()) return false;
  return RoutePointer(event, display, Screen::width(), Screen::height());
}

bool AdOverlay::RoutePointer(const PlatformEvent& event, const AdDisplay& display, int width, int height) {
  const Vector2 at = event.position;
  auto on = [at](const std::optional<Rect>& r) { return r.has_value() && r->Contains(at); };
  // Looked up before the event is handled, since every branch depends on whether this pointer
  // already belongs to an ad.
  const auto held = presses_.find(event.pointerId);
  switch (event.kind) {
    case PlatformEvent::Kind::PointerDown: {
      // A second press of a pointer still held is swallowed and keeps its first target.
      if (held != presses_.end()) return true;
      const AdOverlayLayout layout = Layout(display, width, height);
      if (display.fullscreen) {
        // The card covers the screen, whatever its size is known to be.
        presses_[event.pointerId] = on(layout.closeButton) ? Target::CloseButton : Target::Card;
        return true;
      }
      if (!on(layout.banner)) return false;
      presses_[event.pointerId] = Target::Banner;
      return true;
    }
    // Moves follow the owner of the press: a pointer that did not press an ad keeps sending its
    // moves to the game, even under a card.
    case PlatformEvent::Kind::PointerMove: return held != presses_.end();
    default: break;
  }
  if (held == presses_.end()) return false;
  const Target target = held->second;
  // The target is copied first because erasing invalidates the iterator. The entry goes whatever
  // the release hits, so the pointer's next press starts afresh.
  presses_.erase(held);
  // Like a button: the release must land on what was pressed, and that must still be there.
  const AdOverlayLayout layout = Layout(display, width, height);
  // A press on the card released over the close button does nothing, and so does the reverse; the
  // event is still taken.
  switch (target) {
    case Target::CloseButton:
      if (on(layout.closeButton)) MediationSdk::CloseAd();
      break;
    case Target::Card:
      if (display.fullscreen && !on(layout.closeButton)) MediationSdk::ClickAd();
      break;
    case Target::Banner:
      if (on(layout.banner)) MediationSdk::ClickAd();
      break;
  }
  return true;
}

}  // namespace engine
