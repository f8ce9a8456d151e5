// AdOverlay without a display: what the ads put in the draw list for each thing the SDK can have
// on screen, in screen pixels on a phone-shaped and a landscape window, and where the player's
// presses and keys go while ads are up (the SDK's own answers show what reached it).

#include "platform/window/ad_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/backend_events_module.h"
#include "tests/platform/window/ad_fixture.h"

namespace {

using ad_test::MediationSdk;
using engine::AdOverlay;
using engine::PlatformEvent;
using engine::Rect;
using engine::UiDraw;
using engine::UiDrawList;
using engine::Vector2;
using mediation::AdDisplay;
using mediation::BannerPosition;
using mediation::Format;

// ---- The draw list

AdDisplay Fullscreen(Format format, double secondsLeft, bool canClose, bool isSkip) {
  AdDisplay d;
  // The card's network differs from the banner's, so a search for either name in the draw list
  // tells which of the two was drawn.
  d.fullscreen = mediation::FullscreenAdView{format, "unit", "Lumen Ads", secondsLeft, canClose, isSkip};
  // A banner stays loaded under the card; the card covers it.
  d.banner = {true, "banner", "Parcel Media", 320, 50, BannerPosition::BottomCenter};
  return d;
}

AdDisplay BannerOnly(BannerPosition position = BannerPosition::BottomCenter) {
  AdDisplay d;
  d.banner = {true, "banner", "Parcel Media", 320, 50, position};
  return d;
}

// Two opposite corners are enough because the overlay's quads are upright rectangles, with corner
// 0 at the lower left and corner 2 at the upper right.
Rect RectOf(const engine::UiQuad& q) { return {q.corners[0].x, q.corners[0].y, q.corners[2].x - q.corners[0].x, q.corners[2].y - q.corners[0].y}; }
Rect RectOf(const engine::UiTextDraw& t) { return {t.min.x, t.min.y, t.max.x - t.min.x, t.max.y - t.min.y}; }

// Compares side by side with a small tolerance, since the places come from scaled floats such as
// 56.25; `what` tells which part of which case is off.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 0.01) << what << ": " << actual;
  EXPECT_NEAR(actual.y, expected.y, 0.01) << what << ": " << actual;
  EXPECT_NEAR(actual.width, expected.width, 0.01) << what << ": " << actual;
  EXPECT_NEAR(actual.height, expected.height, 0.01) << what << ": " << actual;
}

// The place in the draw order of the first quad of that colour (and sprite), or -1.
int QuadItem(const UiDrawList& list, engine::Color color, const std::string& sprite) {
  // The result is a place in `items`, where quads and texts share one order, and not an index into
  // `quads`. Two such places can therefore be compared to see which is drawn on top.
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const UiDraw& item = list.items[i];
    // An item's index points into the array of its own kind, so the kind has to be checked before
    // `quads` is read.
    if (item.kind != UiDraw::Kind::Quad) continue;
    const engine::UiQuad& q = list.quads[item.index];
    if (q.color == color && q.sprite == sprite) return static_cast<int>(i);
  }
  return -1;
}

int TextItem(const UiDrawList& list, const std::string& text) {
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const UiDraw& item = list.items[i];
    if (item.kind == UiDraw::Kind::Text && list.texts[item.index].text == text) return static_cast<int>(i);
  }
  return -1;
}

// The item must have been found: -1 cast to an unsigned size would index far past the end. Callers
// assert on the place first.
const engine::UiQuad& QuadAt(const UiDrawList& list, int item) { return list.quads[list.items[static_cast<std::size_t>(item)].index]; }
const engine::UiTextDraw& TextAt(const UiDrawList& list, int item) { return list.texts[list.items[static_cast<std::size_t>(item)].index]; }

// Where the parts land on one window shape.
struct Shape {
  int width, height;
  Rect card, badge, closeButton, panel, banner;
};

// The banner's 320 x 50 points become 480 x 75, a scale of 1.5, centred at (540 - 480) / 2 = 30.
// The badge and the close button keep 24 pixels from the edges: 540 - 376 - 140 = 24 at the right,
// 960 - 884 - 52 = 24 at the top.
const Shape kPhone{540, 960, {0, 0, 540, 960}, {24, 884, 150, 52}, {376, 884, 140, 52}, {45, 255, 450, 450}, {30, 0, 480, 75}};
// Sizes follow the height here: 720 / 960 = 0.75, so the margin is 18, the panel 450 x 0.75 =
// 337.5 and the banner 480 x 0.75 = 360 wide. The extra width only moves the parts, as with the
// panel at (1280 - 337.5) / 2 = 471.25.
const Shape kLandscape{1280, 720, {0, 0, 1280, 720}, {18, 663, 112.5f, 39}, {1157, 663, 105, 39},
                       {471.25f, 191.25f, 337.5f, 337.5f}, {460, 0, 360, 56.25f}};

TEST(AdOverlay, DrawsWhatIsOnScreenOverTheGameOnTwoWindowShapes) {
  struct Case {
    const char* name;
    AdDisplay display;
    const char* badge;   // the count-down, or null without a card
    const char* button;  // the close button's label, or null without one
    bool hint;           // the rewarded video's "watch to the end"
    bool banner;
  };
  // The seconds are rounded up, 4.2 to 5 and 7.5 to 8. The hint goes with a rewarded video that
  // still has time to run, so it is gone in the last case although the format is the same.
  const Case cases[] = {
      {"no ad", AdDisplay{}, nullptr, nullptr, false, false},
      {"banner only", BannerOnly(), nullptr, nullptr, false, true},
      {"interstitial counting down", Fullscreen(Format::Interstitial, 4.2, false, false), "Ad \u00B7 5", nullptr, false, false},
      {"interstitial closable", Fullscreen(Format::Interstitial, 0, true, false), "Ad", "Close", false, false},
      {"rewarded with skip", Fullscreen(Format::RewardedVideo, 7.5, true, true), "Ad \u00B7 8", "Skip", true, false},
      {"rewarded at its end", Fullscreen(Format::RewardedVideo, 0, true, false), "Ad", "Close", false, false},
  };
  for (const Shape& shape : {kPhone, kLandscape}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + " on " + std::to_string(shape.width) + "x" + std::to_string(shape.height);
      SCOPED_TRACE(what);
      UiDrawList list;
      // The game's UI is already in the list: the ads come after it, so they are drawn on top.
      list.items.push_back({UiDraw::Kind::Quad, 0});
      // This blank quad stands for the game and takes place 0 in both arrays. The ads' own items
      // must then index from 1 on, and the first thing an ad draws is item 1.
      list.quads.push_back({});
      AdOverlay::Append(c.display, shape.width, shape.height, list);
      ASSERT_EQ(list.items[0].kind, UiDraw::Kind::Quad);
      EXPECT_EQ(list.items[0].index, 0u);
      // With nothing on screen Append must leave the list as it was, with just the game's item.
      if (c.badge == nullptr && !c.banner) {
        EXPECT_EQ(list.items.size(), 1u);
        continue;
      }

      // Without a card this is -1, the expected result for the banner case; the comparisons with
      // it below run only in cases that have a card.
      const int card = QuadItem(list, AdOverlay::kCardColor, "");
      if (c.badge != nullptr) {
        ASSERT_EQ(card, 1) << "the card is the first thing over the game";
        ExpectRect(RectOf(QuadAt(list, card)), shape.card, "card");
        const int badge = QuadItem(list, AdOverlay::kBadgeColor, "Bar");
        // A part that is missing has place -1 and fails this comparison too, so it covers both
        // presence and order.
        ASSERT_GT(badge, card);
        ExpectRect(RectOf(QuadAt(list, badge)), shape.badge, "badge");
        const int badgeText = TextItem(list, "<b>" + std::string(c.badge) + "</b>");
        ASSERT_GT(badgeText, badge);
        ExpectRect(RectOf(TextAt(list, badgeText)), shape.badge, "badge text");
        const int panel = QuadItem(list, AdOverlay::kPanelColor, "Button");
        ASSERT_GT(panel, card);
        ExpectRect(RectOf(QuadAt(list, panel)), shape.panel, "panel");
        const int name = TextItem(list, "<b>Lumen Ads</b>");
        ASSERT_GT(name, panel) << "the network's name is on the panel";
        // Only the middle of the name's box is checked, which leaves its exact place and size on
        // the panel open.
        EXPECT_TRUE(shape.panel.Contains(RectOf(TextAt(list, name)).center()));
        EXPECT_EQ(TextItem(list, "<b>Parcel Media</b>"), -1) << "the banner under the card is not drawn";
      } else {
        // A quad that holds points one pixel in from two opposite corners of the screen would
        // cover all of it. The game's blank quad is tested as well and has no area to do so.
        for (const engine::UiQuad& q : list.quads)
          EXPECT_FALSE(RectOf(q).Contains({1, 1}) && RectOf(q).Contains({shape.width - 1.0f, shape.height - 1.0f}))
              << "no card covers the screen";
      }

      const int button = QuadItem(list, AdOverlay::kButtonColor, "Button");
      if (c.button != nullptr) {
        ASSERT_GT(button, card);
        ExpectRect(RectOf(QuadAt(list, button)), shape.closeButton, "close button");
        const int label = TextItem(list, "<b>" + std::string(c.button) + "</b>");
        ASSERT_GT(label, button);
        ExpectRect(RectOf(TextAt(list, label)), shape.closeButton, "button label");
      } else {
        // Both labels are searched for as well as the button's quad, so a label drawn without its
        // button would also fail.
        EXPECT_EQ(button, -1);
        EXPECT_EQ(TextItem(list, "<b>Close</b>"), -1);
        EXPECT_EQ(TextItem(list, "<b>Skip</b>"), -1);
      }
      // Comparing presence with the flag checks both directions: the hint has to be missing where
      // the case does not ask for it.
      EXPECT_EQ(TextItem(list, "Watch to the end for the reward") != -1, c.hint);

      if (c.banner) {
        const int strip = QuadItem(list, AdOverlay::kBannerColor, "");
        // With no card in front of it, the strip is the first item after the game's.
        ASSERT_EQ(strip, 1);
        ExpectRect(RectOf(QuadAt(list, strip)), shape.banner, "banner");
        const int name = TextItem(list, "<b>Parcel Media</b>");
        ASSERT_GT(name, strip);
        EXPECT_TRUE(shape.banner.Contains(RectOf(TextAt(list, name)).center()));
        // A badge whose count-down is over has this same text, but the banner case draws no card,
        // so the match can only be the strip's tag.
        const int tag = TextItem(list, "<b>Ad</b>");
        ASSERT_GT(tag, strip);
        const Rect tagRect = RectOf(TextAt(list, tag));
        // Both corners lie inside, so the whole tag does, not just its middle.
        EXPECT_TRUE(shape.banner.Contains(tagRect.min()) && shape.banner.Contains(tagRect.max()));
        EXPECT_LT(tagRect.center().x, shape.banner.center().x) << "the Ad tag sits at the strip's left";
      }
    }
  }
}

TEST(AdOverlay, TheBannerGoesWhereItsPositionSaysAndHasNoSizeWhenItsPointsAreBad) {
  struct Case {
    BannerPosition position;
    std::optional<Rect> expected;  // on the phone shape: 480 x 75
  };
  // A strip of 480 x 75 leaves 540 - 480 = 60 pixels across and 960 - 75 = 885 up. Left, centre
  // and right are therefore 0, 30 and 60, and bottom, middle and top are 0, 442.5 and 885.
  // BottomCenter is covered by the window shapes above.
  const Case cases[] = {
      {BannerPosition::TopLeft, Rect{0, 885, 480, 75}},     {BannerPosition::TopCenter, Rect{30, 885, 480, 75}},
      {BannerPosition::TopRight, Rect{60, 885, 480, 75}},   {BannerPosition::Centered, Rect{30, 442.5f, 480, 75}},
      {BannerPosition::BottomLeft, Rect{0, 0, 480, 75}},    {BannerPosition::BottomRight, Rect{60, 0, 480, 75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.position));
    const engine::AdOverlayLayout layout = AdOverlay::Layout(BannerOnly(c.position), 540, 960);
    ASSERT_TRUE(layout.banner.has_value());
    ExpectRect(*layout.banner, *c.expected, "banner");
  }
  // Each of the three differs from a good banner in one field, so that field alone must be what
  // keeps the strip away.
  AdDisplay hidden = BannerOnly();
  hidden.banner.visible = false;
  AdDisplay empty = BannerOnly();
  empty.banner.width = 0;
  AdDisplay negative = BannerOnly();
  negative.banner.height = -50;
  for (const AdDisplay& d : {hidden, empty, negative}) {
    EXPECT_FALSE(AdOverlay::Layout(d, 540, 960).banner.has_value());
    UiDrawList list;
    // The list starts empty here, so anything drawn for a banner without a layout would show.
    AdOverlay::Append(d, 540, 960, list);
    EXPECT_TRUE(list.items.empty());
  }
  // A window of no size (minimised) shows nothing, even a full-screen ad.
  UiDrawList list;
  // The display holds a visible banner as well as the card, so this covers both kinds of ad at
  // once.
  AdOverlay::Append(Fullscreen(Format::Interstitial, 3, false, false), 0, 0, list);
  EXPECT_TRUE(list.items.empty());
}

TEST(AdOverlay, TheCountDownShowsWholeSecondsRoundedUp) {
  // Rounding up keeps a 1 on the badge until the time is really over: 0.01 still reads 1, and only
  // 0 drops the number. Negative, NaN and infinite times have no sensible count, and C++ leaves
  // the conversion of the last two to an integer undefined, so plain "Ad" is expected for them.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {5, "Ad \u00B7 5"},   {4.2, "Ad \u00B7 5"}, {0.01, "Ad \u00B7 1"}, {12.9, "Ad \u00B7 13"}, {0, "Ad"},
      {-1, "Ad"},           {std::numeric_limits<double>::quiet_NaN(), "Ad"},
      {std::numeric_limits<double>::infinity(), "Ad"},
  };
  for (const auto& c : cases) EXPECT_EQ(AdOverlay::CountdownText(c.seconds), c.text) << c.seconds;
}

// ---- The player's hand

class AdOverlayInputTest : public ad_test::AdFixture {
 protected:
  void SetUp() override {
    // The same size is passed to AdOverlay::Layout below, so the rectangles the tests aim at match
    // the screen the events are given in.
    backend().SetDisplay({.width = 540, .height = 960});
    // The game's UI: one button over the whole screen, counting what reaches it.
    engine::Canvas& canvas = MakeCanvas();
    // The button covers each point the tests tap, so a press that gets past the ads is sure to be
    // counted.
    engine::Image& image = MakeImage(canvas.transform(), "Game", {0, 0}, {540, 960});
    auto& button = image.gameObject().AddComponent<engine::Button>();
    button.AddListener([this] { ++gameClicks_; });
    input();  // the UI's input module
    // Events pass through ads_ on their way to the game's input, and what Route returns decides
    // whether they go on. The lambda uses the fixture's own overlay, which has to remember held
    // pointers from one event to the next.
    world().Module<engine::BackendEventsModule>().SetEventFilter([this](const PlatformEvent& e) { return ads_.Route(e); });
    StartSdk();
  }

  // Goes in through the backend's event queue, so a tap meets the filter from SetUp as a real one
  // would. Press and release are both queued before the first frame runs.
  void Tap(Vector2 at) {
    backend().Push(PlatformEvent::PointerDown(at));
    backend().Push(PlatformEvent::PointerUp(at));
    RunFrames(2);  // the routing, then the SDK's answer
  }
  void Key(engine::KeyCode key) {
    backend().Push(PlatformEvent::KeyDown(key));
    // One frame only, so that GameSawKeyDown can still be asked about the frame of the press. The
    // SDK's answer takes another, which is why tests run one more frame before they look at the
    // ad.
    RunFrames(1);
  }
  [[nodiscard]] bool GameSawKeyDown(engine::KeyCode key) {
    // Reads the input state behind the filter: a key the ads kept for themselves does not show up
    // here.
    return world().Module<engine::BackendEventsModule>().input().GetKeyDown(key);
  }
  // Worked out afresh from what the SDK shows at the moment of the call, so a rectangle needed
  // after its ad has gone must be stored first.
  [[nodiscard]] engine::AdOverlayLayout Layout() const { return AdOverlay::Layout(MediationSdk::Display(), 540, 960); }

  static constexpr Vector2 kMiddle{270, 480};
  // The middle of the phone shape's button: 376 + 140 / 2 = 446 and 884 + 52 / 2 = 910.
  static constexpr Vector2 kCloseSpot{446, 910};  // where the close button is, once it is up

  AdOverlay ads_;
  int gameClicks_ = 0;
};

TEST_F(AdOverlayInputTest, WithNoAdTheGameGetsEveryPressAndKey) {
  Tap(kMiddle);
  // With no ad up, the spot where a close button would come is ordinary game screen.
  Tap(kCloseSpot);
  EXPECT_EQ(gameClicks_, 2);
  Key(engine::KeyCode::Escape);
  EXPECT_TRUE(GameSawKeyDown(engine::KeyCode::Escape));
  // Presses that belong to the game are not tracked by the overlay.
  EXPECT_EQ(ads_.HeldPointers(), 0u);
}

TEST_F(AdOverlayInputTest, TheCloseButtonClosesTheInterstitialOnceItsCountDownIsOver) {
  ShowInterstitial();
  ASSERT_FALSE(Layout().closeButton.has_value());
  // Just past the interstitial's 5 seconds. The settings let it wait 60 more before it closes by
  // itself, so it is still there for the button to close.
  RunSeconds(5.1);
  const std::optional<Rect> button = Layout().closeButton;
  ASSERT_TRUE(button.has_value());
  ASSERT_TRUE(button->Contains(kCloseSpot));

  // Pressed on the button but released off it: nothing, as with any button.
  backend().Push(PlatformEvent::PointerDown(kCloseSpot));
  backend().Push(PlatformEvent::PointerMove(kMiddle));
  backend().Push(PlatformEvent::PointerUp(kMiddle));
  RunFrames(2);
  EXPECT_TRUE(MediationSdk::Display().fullscreen.has_value());
  // The release landed on the card, but the press had begun on the button, so it does not count as
  // a click on the ad either.
  EXPECT_EQ(HeardCount("InterstitialClicked"), 0);

  Tap(button->center());
  EXPECT_FALSE(MediationSdk::Display().fullscreen.has_value());
  EXPECT_EQ(HeardCount("InterstitialDismissed"), 1);
  EXPECT_EQ(HeardCount("InterstitialClicked"), 0);
  EXPECT_EQ(gameClicks_, 0) << "the game's button under the card got a press";
  // A press that reached the game without its release would leave the pointer held here.
  EXPECT_FALSE(input().IsPressed());

  // The card is gone: the game has the screen again.
  Tap(kCloseSpot);
  // This is the spot of the closing tap, and the count goes from 0 to 1: the earlier taps were not
  // stored up for the game.
  EXPECT_EQ(gameClicks_, 1);
}

TEST_F(AdOverlayInputTest, APressElsewhereOnTheCardIsAClickOnTheAd) {
  ShowInterstitial();
  Tap(kMiddle);
  Tap(kCloseSpot);  // no button there yet: the card
  // Near the very corner, to show that the card takes presses right out to the screen's edge.
  Tap({2, 2});
  EXPECT_EQ(HeardCount("InterstitialClicked"), 3);
  // A click on the ad is reported but does not end it.
  EXPECT_TRUE(MediationSdk::Display().fullscreen.has_value());

  RunSeconds(5.1);
  // Pressed on the card and released on the button that is up now: neither a click nor a close.
  backend().Push(PlatformEvent::PointerDown(kMiddle));
  backend().Push(PlatformEvent::PointerUp(kCloseSpot));
  RunFrames(2);
  // Still the three from the taps above: a click needs its press and its release on the same part.
  EXPECT_EQ(HeardCount("InterstitialClicked"), 3);
  EXPECT_TRUE(MediationSdk::Display().fullscreen.has_value());
  EXPECT_EQ(gameClicks_, 0);
}

TEST_F(AdOverlayInputTest, EscClosesTheAdOnlyWhenItMayBeClosedAndNoKeyReachesTheGameMeanwhile) {
  ShowInterstitial();
  Key(engine::KeyCode::Escape);
  EXPECT_FALSE(GameSawKeyDown(engine::KeyCode::Escape)) << "Esc would also pause the game";
  // Gives the SDK the frame it needs to act, so that an ad wrongly closed by the early Esc would
  // be gone by the check below.
  RunFrames(1);
  EXPECT_TRUE(MediationSdk::Display().fullscreen.has_value());
  Key(engine::KeyCode::Alpha1);
  EXPECT_FALSE(GameSawKeyDown(engine::KeyCode::Alpha1)) << "a body-state key would press the game's button";

  RunSeconds(5.1);
  Key(engine::KeyCode::Escape);
  // The Esc that closes the ad is used up by it and must not act on the game in the same frame.
  EXPECT_FALSE(GameSawKeyDown(engine::KeyCode::Escape));
  RunFrames(1);
  EXPECT_FALSE(MediationSdk::Display().fullscreen.has_value());
  EXPECT_EQ(HeardCount("InterstitialDismissed"), 1);

  Key(engine::KeyCode::Escape);
  // With the ad gone the same key goes through again, so the overlay holds no keys back once its
  // card is down.
  EXPECT_TRUE(GameSawKeyDown(engine::KeyCode::Escape));
}

TEST_F(AdOverlayInputTest, ARewardedVideoShowsSkipAfterItsSkipDelayAndASkipEarnsNoReward) {
  ShowRewarded();
  // The tap comes well inside the video's first 2 seconds, when this spot is still part of the
  // card, so it counts as a click on the ad.
  Tap(kCloseSpot);  // before the skip delay: the card
  EXPECT_EQ(HeardCount("RewardedVideoClicked"), 1);
  // Past the 2 second skip delay but far short of the 10 second video, so the ad may be closed
  // only as a skip.
  RunSeconds(2.1);
  const mediation::AdDisplay display = MediationSdk::Display();
  ASSERT_TRUE(display.fullscreen && display.fullscreen->canClose && display.fullscreen->isSkip);
  EXPECT_EQ(AdOverlay::CloseButtonText(*display.fullscreen), "Skip");

  Tap(kCloseSpot);
  RunFrames(1);
  EXPECT_FALSE(MediationSdk::Display().fullscreen.has_value());
  EXPECT_EQ(HeardCount("RewardedVideoClosed"), 1);
  // The close is reported without a reward, as the video ran for about 2 of its 10 seconds.
  EXPECT_EQ(HeardCount("RewardedVideoReceivedReward"), 0);
  // Still the one from before the delay: the tap on Skip is not also a click on the ad.
  EXPECT_EQ(HeardCount("RewardedVideoClicked"), 1);
  EXPECT_EQ(gameClicks_, 0);
}

TEST_F(AdOverlayInputTest, TheBannerTakesPressesOnItsStripOnly) {
  ShowBanner();
  // Kept as a copy, since Layout() has no banner to give once it is hidden, and the last tap needs
  // the same place.
  const std::optional<Rect> strip = Layout().banner;
  ASSERT_TRUE(strip.has_value());
  Tap(strip->center());
  EXPECT_EQ(HeardCount("BannerClicked"), 1);
  EXPECT_EQ(gameClicks_, 0);

  // The strip is 75 pixels high and starts at the bottom edge, so this lands at y = 80, just above
  // it.
  Tap({strip->center().x, strip->yMax() + 5});
  EXPECT_EQ(gameClicks_, 1);
  EXPECT_EQ(HeardCount("BannerClicked"), 1);
  Key(engine::KeyCode::Escape);
  EXPECT_TRUE(GameSawKeyDown(engine::KeyCode::Escape)) << "a banner leaves the keys to the game";

  // The banner hidden: its strip is the game's again.
  MediationSdk::ShowBanner(ad_test::kBanner, false);
  Tap(strip->center());
  EXPECT_EQ(gameClicks_, 2);
  EXPECT_EQ(HeardCount("BannerClicked"), 1);
}

TEST_F(AdOverlayInputTest, APointerIsFollowedToItsReleaseWhenAnAdComesOrGoesMeanwhile) {
  // Held on the game as the ad comes up: its release still reaches the game, so nothing is left
  // held down there (the platform has no cancel: the press the player began is the game's).
  backend().Push(PlatformEvent::PointerDown(kMiddle, 1));
  // The press has to be delivered before the ad is requested, so that it belongs to the game.
  RunFrames(1);
  ASSERT_TRUE(input().IsPressed(1));
  // The pointer stays down while the ad loads and comes up, which is the change this half of the
  // test is about.
  ShowInterstitial();
  backend().Push(PlatformEvent::PointerUp(kMiddle, 1));
  RunFrames(2);
  EXPECT_FALSE(input().IsPressed(1));
  // The release fell on the card, but a press that began on the game can't become a click on the
  // ad.
  EXPECT_EQ(HeardCount("InterstitialClicked"), 0);
  // Whether the release made a click on the game's button is left open; the count is only stored
  // so that the second half can show it does not change.
  const int gameClicks = gameClicks_;

  // Held on the card as the ad closes (by Esc here): its release is the ad's, and clicks nothing.
  RunSeconds(5.1);
  backend().Push(PlatformEvent::PointerDown(kMiddle, 2));
  RunFrames(1);
  // Only pointer 2 is counted: pointer 1 was the game's, and it has been released.
  EXPECT_EQ(ads_.HeldPointers(), 1u);
  Key(engine::KeyCode::Escape);
  RunFrames(1);
  ASSERT_FALSE(MediationSdk::Display().fullscreen.has_value());
  // The log is emptied so that the count at the end covers just the events of this pointer after
  // the ad has gone.
  log().Clear();
  // Moved to a spot that is the game's by now, so only the overlay's memory of the press can keep
  // these two events from the game.
  backend().Push(PlatformEvent::PointerMove({100, 100}, 2));
  backend().Push(PlatformEvent::PointerUp({100, 100}, 2));
  RunFrames(2);
  // The release ends the overlay's hold even though its ad is no longer there, so nothing is
  // carried over to a later press with the same id.
  EXPECT_EQ(ads_.HeldPointers(), 0u);
  EXPECT_EQ(HeardCount("InterstitialClicked"), 0);
  EXPECT_EQ(gameClicks_, gameClicks);
  EXPECT_FALSE(input().IsPressed(2));
  EXPECT_EQ(log().CountContaining("without a press"), 0u) << "the game got a release it never saw pressed";
}

}  // namespace
