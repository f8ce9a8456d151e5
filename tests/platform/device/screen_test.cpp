// Screen and RenderSettings: the headless phone, resolution requests, the display the backend
// reports, frame pacing, and the sky material's lifetime.

#include "platform/device/screen.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/device/platform_backend.h"
#include "platform/device/render_settings.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::LogType;
using engine::Material;
using engine::RenderSettings;
using engine::Resolution;
using engine::Screen;

// Counts the size changes during a test. SizeChanged is process-wide and the callback holds this,
// so the destructor has to unsubscribe, or a later resize would call into a dead fixture.
class ScreenTest : public testing_support::WorldFixture {
 protected:
  ScreenTest() { changes_ = Screen::SizeChanged.Subscribe([this] { ++sizeChanges; }); }
  ~ScreenTest() override { Screen::SizeChanged.Unsubscribe(changes_); }

  int sizeChanges = 0;

 private:
  engine::Subscription changes_;
};

TEST_F(ScreenTest, HeadlessIsAPhoneHeldUpright) {
  EXPECT_EQ(Screen::width(), 1080);
  EXPECT_EQ(Screen::height(), 1920);
  EXPECT_EQ(Screen::dpi(), 420.0f);
  EXPECT_TRUE(Screen::fullScreen());
  EXPECT_EQ(Screen::currentResolution(), (Resolution{1080, 1920, 60}));
}

TEST_F(ScreenTest, SetResolutionResizesTheSurfaceButNotTheDisplay) {
  Screen::SetResolution(600, 1067, false);
  EXPECT_EQ(Screen::width(), 600);
  EXPECT_EQ(Screen::height(), 1067);
  EXPECT_FALSE(Screen::fullScreen());
  EXPECT_EQ(Screen::currentResolution(), (Resolution{1080, 1920, 60}));
  EXPECT_EQ(sizeChanges, 1);

  Screen::SetResolution(600, 1067, true);  // same size: only the flag changes
  EXPECT_TRUE(Screen::fullScreen());
  EXPECT_EQ(sizeChanges, 1);

  // Zero and negative sizes are refused whole: the second call also asks for windowed mode, yet
  // fullScreen stays true below.
  Screen::SetResolution(0, 1067, true);
  Screen::SetResolution(600, -5, false);
  EXPECT_EQ(log().Messages(LogType::Error).size(), 2u);
  EXPECT_TRUE(log().Has(LogType::Error, "Screen: the resolution 0 x 1067 is refused"));
  EXPECT_EQ(Screen::width(), 600);
  EXPECT_TRUE(Screen::fullScreen());
  EXPECT_EQ(sizeChanges, 1);
}

TEST_F(ScreenTest, TheBackendReportsItsDisplay) {
  backend().SetDisplay({720, 1280, 320, 90});
  EXPECT_EQ(Screen::currentResolution(), (Resolution{720, 1280, 90}));
  EXPECT_EQ(Screen::width(), 720);
  EXPECT_EQ(Screen::dpi(), 320.0f);
  EXPECT_EQ(sizeChanges, 1);

  // Each of the three has one bad value: dpi 0, refresh rate 0, width 0. Where the refresh rate is
  // left out, the field's default applies. Each logs an error and leaves the display as it was.
  backend().SetDisplay({720, 1280, 0});
  backend().SetDisplay({720, 1280, 320, 0});
  backend().SetDisplay({0, 1280, 320});
  EXPECT_EQ(log().Messages(LogType::Error).size(), 3u);
  EXPECT_EQ(Screen::currentResolution(), (Resolution{720, 1280, 90}));
  EXPECT_EQ(Screen::dpi(), 320.0f);

  engine::ResetPlatformForTesting();
  EXPECT_EQ(Screen::currentResolution(), (Resolution{1080, 1920, 60}));
  EXPECT_EQ(Screen::width(), 1080);
  // One change for the first display and one for the reset; the refused displays added none.
  EXPECT_EQ(sizeChanges, 2);
}

TEST_F(ScreenTest, FramePacingComesFromVerticalSyncElseTheTargetFrameRate) {
  struct Case {
    int vSync, target, refresh;
    double seconds;
  };
  // With vertical sync on, a frame lasts count / refresh: 2 at 60 Hz gives 2/60 s, and 1 at 120 Hz
  // gives 1/120 s even with a target of 30. With it off, a target of 30 gives 1/30 s, and a target
  // of 0 or -1 gives 0, meaning no set frame length.
  const Case cases[] = {
      {1, -1, 60, 1.0 / 60}, {2, 60, 60, 2.0 / 60}, {1, 30, 120, 1.0 / 120},  // vertical sync wins
      {0, 60, 60, 1.0 / 60}, {0, 30, 60, 1.0 / 30}, {0, -1, 60, 0.0},         {0, 0, 60, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vSync " << c.vSync << " target " << c.target << " refresh " << c.refresh);
    backend().SetDisplay({1080, 1920, 420, c.refresh});
    Screen::SetVSyncCount(c.vSync);
    Screen::SetTargetFrameRate(c.target);
    EXPECT_DOUBLE_EQ(Screen::FrameSeconds(), c.seconds);
  }
  EXPECT_TRUE(log().Entries().empty());

  // Counts out of range are clamped to the nearer end rather than refused, so 7 becomes 4 and -1
  // becomes 0.
  Screen::SetVSyncCount(7);
  EXPECT_EQ(Screen::vSyncCount(), 4);
  Screen::SetVSyncCount(-1);
  EXPECT_EQ(Screen::vSyncCount(), 0);
  EXPECT_TRUE(log().Has(LogType::Warning, "Screen: vertical sync count 7 is out of 0..4; using 4"));
}

TEST_F(ScreenTest, TheSkyIsKeptWhileItIsSet) {
  EXPECT_EQ(RenderSettings::skybox(), nullptr);
  // Watches the material without keeping it alive, so expired() tells whether the last owner has
  // let go.
  std::weak_ptr<Material> watch;
  {
    auto sky = std::make_shared<Material>("Sky_Level_3");
    watch = sky;
    RenderSettings::SetSkybox(sky);
  }  // the level that set it is gone
  // The local pointer is gone, so the setting alone keeps the material. An ASSERT, because the
  // next line dereferences the sky.
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(RenderSettings::skybox()->name(), "Sky_Level_3");

  Material owned("Sky_Cached");  // owned elsewhere, shown without shared ownership
  // The aliasing constructor with an empty owner gives a pointer to owned that has no reference
  // count and will not delete it. Setting it also releases the earlier sky, which then expires.
  RenderSettings::SetSkybox(std::shared_ptr<Material>(std::shared_ptr<void>(), &owned));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(RenderSettings::skybox().get(), &owned);
  // Cleared before owned goes out of scope, since the setting does not keep that material alive.
  RenderSettings::SetSkybox(nullptr);
  EXPECT_EQ(RenderSettings::skybox(), nullptr);
}

}  // namespace
