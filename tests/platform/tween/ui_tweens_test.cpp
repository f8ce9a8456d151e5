// Tweens of UI elements move what the UI shows and end with the element.

#include <gtest/gtest.h>

#include "platform/tween/ui_tweens.h"
#include "platform/ui/text.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Color;
using engine::Vector2;

using UiTweenTest = testing_support::UiFixture;

TEST_F(UiTweenTest, ElementsMoveFadeAndFill) {
  engine::Canvas& canvas = MakeCanvas();
  engine::Image& bar = MakeImage(canvas.transform(), "bar", {0, 0}, {100, 20});
  auto& label = MakeRect(canvas.transform(), "label", {0, 50}, {100, 20}).gameObject().AddComponent<engine::Text>();
  auto& rect = static_cast<engine::RectTransform&>(bar.transform());
  // The fill tween starts from whatever the bar shows, so it is emptied first to give a run from 0
  // to 1.
  bar.SetFillAmount(0);
  label.SetColor({1, 0, 0, 1});

  engine::TweenFillAmount(bar, 1, 1).WithEase(engine::Ease::Linear);
  engine::TweenAnchoredPosition(rect, {200, 100}, 1).WithEase(engine::Ease::Linear);
  engine::TweenAlpha(label, 0, 1).WithEase(engine::Ease::Linear);
  engine::TweenColor(bar, Color(0, 0, 1, 1), 1).WithEase(engine::Ease::Linear).Unscaled(true);
  SetTimeScale(0);  // only the unscaled colour goes on
  // With the time scale at zero only the colour tween advances: red goes from 1 towards 0 and is
  // near 0.5, while the fill has not moved.
  RunSeconds(0.5);
  EXPECT_FLOAT_EQ(bar.fillAmount(), 0);
  EXPECT_NEAR(bar.color().r, 0.5, 0.02);  // white to blue, half way
  SetTimeScale(1);
  // The scaled tweens have now had 0.5 s of their 1 s and are half way, for example x near 100 of
  // 200.
  RunSeconds(0.5);
  EXPECT_NEAR(bar.fillAmount(), 0.5, 0.02);
  EXPECT_NEAR(rect.anchoredPosition().x, 100, 2);
  EXPECT_NEAR(label.color().a, 0.5, 0.02);
  EXPECT_EQ(label.color().r, 1);  // alpha only
  // Takes the scaled tweens to about 1.1 s, past their end, so the final values can be compared
  // without the wide tolerances used half way.
  RunSeconds(0.6);
  EXPECT_FLOAT_EQ(bar.fillAmount(), 1);
  EXPECT_EQ(rect.anchoredPosition(), Vector2(200, 100));
  EXPECT_FLOAT_EQ(label.color().a, 0);
}

TEST_F(UiTweenTest, DestroyedElementEndsItsTweensSilently) {
  engine::Canvas& canvas = MakeCanvas();
  engine::Image& bar = MakeImage(canvas.transform(), "bar", {0, 0}, {100, 20});
  int completed = 0;
  engine::TweenFillAmount(bar, 1, 1).OnCompleted([&] { ++completed; });
  // The tween is well under way when its element is destroyed. The second that follows would have
  // been enough to finish it, so a zero count means that destruction ended it without reporting
  // completion.
  RunSeconds(0.3);
  engine::Destroy(bar.gameObject());
  RunSeconds(1);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(engine::Tweens(world()).AliveCount(), 0u);
}

}  // namespace
