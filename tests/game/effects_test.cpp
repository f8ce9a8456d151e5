// The screen cover and the win confetti: the cover fades on real time and calls back when it is
// done, uncovers in the share of its time that its alpha says, completes a fade that is still
// running before it starts the next, and stays single; the confetti plays its batches after
// their delays of game time, restarts on a second launch and is silent without a listener.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/confetti_behaviour.h"
#include "game/crossfade_behaviour.h"
#include "game/game_template_types.h"
#include "platform/anim/particle_system.h"
#include "platform/core/game_object.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Color;

// Binary fractions, so that a run of frames adds up to its seconds exactly.
constexpr double kStep = 1.0 / 64.0;
const Color kCoverColor{0.1f, 0.2f, 0.3f, 1.0f};

class EffectsTest : public testing_support::WorldFixture {
 protected:
  EffectsTest() {
    CrossfadeBehaviour::ResetForTesting();
    ConfettiBehaviour::ResetForTesting();
  }
  ~EffectsTest() override {
    CrossfadeBehaviour::ResetForTesting();
    ConfettiBehaviour::ResetForTesting();
  }

  CrossfadeBehaviour& MakeCover(const std::string& name = "Cover") {
    engine::GameObject& object = world().CreateGameObject<engine::RectTransform>(name);
    object.AddComponent<engine::Image>().SetColor(kCoverColor);
    return object.AddComponent<CrossfadeBehaviour>();
  }
  static engine::Image& ImageOf(CrossfadeBehaviour& cover) { return *cover.GetComponent<engine::Image>(); }

  // Runs frames of kStep until `done` holds (at most `limit` seconds); the real seconds it took.
  double SecondsUntil(const std::function<bool()>& done, double limit = 5.0) {
    double elapsed = 0;
    while (!done() && elapsed < limit) {
      RunFrames(1, kStep);
      elapsed += kStep;
    }
    return elapsed;
  }

  // A one-shot effect whose burst comes out in the first step after it plays.
  engine::ParticleSystem& MakeConfetti(engine::GameObject& parent, const std::string& name) {
    engine::GameObject& object = world().CreateGameObject(name);
    object.transform().SetParent(&parent.transform());
    auto& effect = object.AddComponent<engine::ParticleSystem>();
    effect.SetPlayOnAwake(false);
    effect.SetLooping(false);
    effect.SetEmissionRate(0);
    effect.SetDuration(10);
    effect.SetStartLifetime(10);
    effect.SetBursts({engine::ParticleBurst{0, 5}});
    effect.Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);  // it played on waking
    return effect;
  }
};

// ---- the cover

TEST_F(EffectsTest, CoverFadesInOnRealTimeWhilePausedAndThenCallsBack) {
  CrossfadeBehaviour& cover = MakeCover();
  cover.CrossfadeIn = 0.5f;
  SetTimeScale(0);
  int covered = 0;
  cover.BeginTransition([&] { ++covered; });

  EXPECT_EQ(log().Count(engine::LogType::Info, "Begin TRANSITION"), 1u);
  EXPECT_TRUE(cover.gameObject().activeSelf());
  EXPECT_FLOAT_EQ(ImageOf(cover).color().a, 0.0f);

  RunFrames(16, kStep);  // a quarter second: linear, so half way
  EXPECT_NEAR(ImageOf(cover).color().a, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(ImageOf(cover).color().r, kCoverColor.r);
  RunFrames(15, kStep);
  EXPECT_EQ(covered, 0);
  RunFrames(1, kStep);  // 0.5 s of real time, no game time at all
  EXPECT_EQ(covered, 1);
  EXPECT_EQ(ImageOf(cover).color(), kCoverColor);
  RunFrames(10, kStep);
  EXPECT_EQ(covered, 1);
  EXPECT_TRUE(cover.gameObject().activeSelf());  // stays covered until told otherwise
}

TEST_F(EffectsTest, UncoveringTakesTheShareOfCrossfadeOutThatTheAlphaSays) {
  struct Case {
    float alpha;
    float crossfadeOut;
    double seconds;
  };
  for (const Case& c : {Case{1.0f, 0.4f, 0.4}, Case{0.25f, 0.4f, 0.1}, Case{0.5f, 1.0f, 0.5}}) {
    SCOPED_TRACE(c.alpha);
    CrossfadeBehaviour& cover = MakeCover();
    cover.CrossfadeIn = 0;
    cover.CrossfadeOut = c.crossfadeOut;
    cover.BeginTransition(nullptr);
    RunFrames(1, kStep);
    Color partly = kCoverColor;
    partly.a = c.alpha;
    ImageOf(cover).SetColor(partly);
    log().Clear();

    bool uncovered = false;
    cover.EndTransition([&] { uncovered = true; });
    EXPECT_EQ(log().Count(engine::LogType::Info, "End TRANSITION"), 1u);
    EXPECT_NEAR(SecondsUntil([&] { return uncovered; }), c.seconds, kStep);
    EXPECT_FALSE(cover.gameObject().activeSelf());
    EXPECT_FLOAT_EQ(ImageOf(cover).color().a, 0.0f);
    EXPECT_FLOAT_EQ(ImageOf(cover).color().g, kCoverColor.g);
    engine::Destroy(&cover.gameObject());
    RunFrames(1, kStep);
  }
}

TEST_F(EffectsTest, ANewFadeCompletesTheRunningOneFirst) {
  CrossfadeBehaviour& cover = MakeCover();
  cover.CrossfadeIn = 0.5f;
  cover.CrossfadeOut = 0.5f;
  std::vector<std::string> calls;

  // Uncovering cut short by a new cover: the uncovered call comes first, the cover fades in from
  // transparent and is not switched off by the old fade.
  cover.BeginTransition([&] { calls.push_back("covered 1"); });
  RunFrames(32, kStep);
  cover.EndTransition([&] { calls.push_back("uncovered 1"); });
  RunFrames(8, kStep);
  cover.BeginTransition([&] { calls.push_back("covered 2"); });
  EXPECT_EQ(calls, (std::vector<std::string>{"covered 1", "uncovered 1"}));
  EXPECT_TRUE(cover.gameObject().activeSelf());
  EXPECT_FLOAT_EQ(ImageOf(cover).color().a, 0.0f);
  EXPECT_NEAR(SecondsUntil([&] { return calls.size() == 3; }), 0.5, kStep);
  EXPECT_TRUE(cover.gameObject().activeSelf());

  // Covering cut short by an uncover: the covered call runs at once and, the screen now being
  // fully covered, the uncover takes the whole CrossfadeOut.
  cover.BeginTransition([&] { calls.push_back("covered 3"); });
  RunFrames(8, kStep);
  cover.EndTransition([&] { calls.push_back("uncovered 3"); });
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.back(), "covered 3");
  EXPECT_NEAR(SecondsUntil([&] { return calls.size() == 5; }), 0.5, kStep);
  EXPECT_EQ(calls.back(), "uncovered 3");
  EXPECT_FALSE(cover.gameObject().activeSelf());
}

TEST_F(EffectsTest, CoverStartsHiddenAndStaysSingle) {
  CrossfadeBehaviour& first = MakeCover("First");
  EXPECT_FALSE(first.gameObject().activeSelf());
  EXPECT_EQ(CrossfadeBehaviour::Instance(), &first);

  CrossfadeBehaviour& second = MakeCover("Second");
  engine::Ref<engine::GameObject> secondObject = &second.gameObject();
  RunFrames(1);
  EXPECT_FALSE(secondObject);
  EXPECT_EQ(CrossfadeBehaviour::Instance(), &first);

  engine::Destroy(&first.gameObject());
  RunFrames(1);
  EXPECT_EQ(CrossfadeBehaviour::Instance(), nullptr);
  CrossfadeBehaviour& third = MakeCover("Third");
  EXPECT_EQ(CrossfadeBehaviour::Instance(), &third);
}

TEST_F(EffectsTest, CoverWithoutAnImageSaysSoAndStillCallsBack) {
  auto& cover = world().CreateGameObject("Bare").AddComponent<CrossfadeBehaviour>();
  int calls = 0;
  cover.BeginTransition([&] { ++calls; });
  cover.EndTransition([&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_GE(log().CountContaining("has no Image"), 1u);
}

// ---- the confetti

TEST_F(EffectsTest, BatchesPlayAfterTheirDelaysOfGameTime) {
  auto& object = world().CreateGameObject("Confetti");
  auto& confetti = object.AddComponent<ConfettiBehaviour>();
  engine::ParticleSystem& atOnce = MakeConfetti(object, "AtOnce");
  engine::ParticleSystem& later = MakeConfetti(object, "Later");
  confetti._batches = {ConfettiBatch{{&atOnce}, 0.005f}, ConfettiBatch{{&later}, 0.5f}};
  confetti._delayAfterSequence = 1.0f;
  int ends = 0;
  const engine::ScopedSubscription end = ConfettiBehaviour::LaunchEnd.Connect([&] { ++ends; });
  SetTimeScale(0.5);

  ConfettiBehaviour::Launch();
  EXPECT_TRUE(atOnce.isPlaying());  // below the threshold: no wait at all
  EXPECT_FALSE(later.isPlaying());
  RunFrames(60, kStep);  // 0.94 real seconds: 0.47 of game time
  EXPECT_FALSE(later.isPlaying());
  RunFrames(8, kStep);
  EXPECT_TRUE(later.isPlaying());
  RunFrames(120, kStep);  // 1.0 of game time after the batch is 2 real seconds
  EXPECT_EQ(ends, 0);
  RunFrames(16, kStep);
  EXPECT_EQ(ends, 1);
}

TEST_F(EffectsTest, ASecondLaunchRestartsTheSequence) {
  auto& object = world().CreateGameObject("Confetti");
  auto& confetti = object.AddComponent<ConfettiBehaviour>();
  engine::ParticleSystem& first = MakeConfetti(object, "First");
  engine::ParticleSystem& second = MakeConfetti(object, "Second");
  confetti._batches = {ConfettiBatch{{&first}, 0}, ConfettiBatch{{&second}, 0.5f}};
  int ends = 0;
  const engine::ScopedSubscription end = ConfettiBehaviour::LaunchEnd.Connect([&] { ++ends; });

  ConfettiBehaviour::Launch();
  RunFrames(20, kStep);
  ASSERT_EQ(first.particleCount(), 5);
  ASSERT_GT(first.time(), 0.25f);

  ConfettiBehaviour::Launch();  // the effect starts over: stopped, emptied, played from its start
  EXPECT_TRUE(first.isPlaying());
  EXPECT_EQ(first.particleCount(), 0);
  EXPECT_FLOAT_EQ(first.time(), 0.0f);
  RunFrames(1, kStep);
  EXPECT_EQ(first.particleCount(), 5);

  RunFrames(20, kStep);  // 0.64 s after the first launch; the old sequence would have gone on
  EXPECT_FALSE(second.isPlaying());
  EXPECT_EQ(ends, 0);
  RunFrames(12, kStep);
  EXPECT_TRUE(second.isPlaying());
  EXPECT_EQ(ends, 1);  // once: the stopped sequence never ends
  RunFrames(64, kStep);
  EXPECT_EQ(ends, 1);
}

TEST_F(EffectsTest, LaunchWithoutAnEnabledConfettiDoesNothing) {
  int ends = 0;
  const engine::ScopedSubscription end = ConfettiBehaviour::LaunchEnd.Connect([&] { ++ends; });
  EXPECT_FALSE(ConfettiBehaviour::SceneHasConfetti());
  ConfettiBehaviour::Launch();

  auto& object = world().CreateGameObject("Confetti");
  auto& confetti = object.AddComponent<ConfettiBehaviour>();
  engine::ParticleSystem& effect = MakeConfetti(object, "Effect");
  confetti._batches = {ConfettiBatch{{&effect}, 0}};
  EXPECT_TRUE(ConfettiBehaviour::SceneHasConfetti());

  confetti.SetEnabled(false);
  EXPECT_FALSE(ConfettiBehaviour::SceneHasConfetti());
  ConfettiBehaviour::Launch();
  RunFrames(4, kStep);
  EXPECT_FALSE(effect.isPlaying());
  EXPECT_EQ(ends, 0);

  confetti.SetEnabled(true);
  ConfettiBehaviour::Launch();
  EXPECT_TRUE(effect.isPlaying());
  EXPECT_EQ(ends, 1);  // no delays anywhere: the end comes in the same call
}

TEST_F(EffectsTest, TemplatesNameBothEffectsWithTheirFields) {
  engine::TemplateRegistry registry;
  engine::RegisterPlatformTemplateTypes(registry);
  RegisterGameTemplateTypes(registry);
  const char* text = R"({"root": {"name": "UI", "transform": {"type": "RectTransform"}, "children": [
    {"name": "Cover", "transform": {"type": "RectTransform"},
     "components": [{"type": "Image", "color": [0, 0, 0, 1]},
                    {"type": "CrossfadeBehaviour", "CrossfadeIn": 0.25, "CrossfadeOut": 0.75}]},
    {"name": "Confetti", "components": [{"type": "ConfettiBehaviour", "_delayAfterSequence": 2,
       "_batches": [{"Confettis": [{"ref": "left"}, {"ref": "right"}], "Delay": 0.5}, {"Confettis": [], "Delay": 1}]}],
     "children": [{"name": "Left", "id": "left", "components": [{"type": "ParticleSystem", "playOnAwake": false}]},
                  {"name": "Right", "id": "right", "components": [{"type": "ParticleSystem", "playOnAwake": false}]}]}
  ]}})";
  std::string error;
  const auto ui = engine::Template::Parse(text, "Prefabs/TestEffects", "Prefabs/TestEffects.json", error, registry);
  ASSERT_NE(ui, nullptr) << error;
  ASSERT_NE(engine::Instantiate(*ui), nullptr);

  CrossfadeBehaviour* cover = CrossfadeBehaviour::Instance();
  ASSERT_NE(cover, nullptr);
  EXPECT_FLOAT_EQ(cover->CrossfadeIn, 0.25f);
  EXPECT_FLOAT_EQ(cover->CrossfadeOut, 0.75f);
  EXPECT_FALSE(cover->gameObject().activeSelf());

  auto* confetti = world().FindObjectOfType<ConfettiBehaviour>();
  ASSERT_NE(confetti, nullptr);
  EXPECT_FLOAT_EQ(confetti->_delayAfterSequence, 2.0f);
  ASSERT_EQ(confetti->_batches.size(), 2u);
  ASSERT_EQ(confetti->_batches[0].Confettis.size(), 2u);
  EXPECT_EQ(confetti->_batches[0].Confettis[0]->gameObject().name(), "Left");
  EXPECT_EQ(confetti->_batches[0].Confettis[1]->gameObject().name(), "Right");
  EXPECT_FLOAT_EQ(confetti->_batches[0].Delay, 0.5f);
  EXPECT_TRUE(confetti->_batches[1].Confettis.empty());
  EXPECT_FLOAT_EQ(confetti->_batches[1].Delay, 1.0f);

  const char* bad = R"({"root": {"name": "C", "components": [{"type": "ConfettiBehaviour",
    "_batches": [{"Confettis": [], "Dealy": 1}]}]}})";
  EXPECT_EQ(engine::Template::Parse(bad, "Prefabs/Bad", "Prefabs/Bad.json", error, registry), nullptr);
  EXPECT_NE(error.find("Dealy"), std::string::npos) << error;
}

}  // namespace
