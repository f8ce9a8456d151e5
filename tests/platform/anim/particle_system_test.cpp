// ParticleSystem: bursts and the emission rate, lifetimes, cycles, stop and clear, play on awake,
// children, scaled and real time, where particles fly, and refused settings. Frames are 0.125 s,
// a binary fraction, so the counts below are exact.

#include <cmath>
#include <functional>
#include <limits>

#include "platform/anim/particle_system.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::ParticleBurst;
using engine::ParticleSystem;
using engine::ParticleSystemStopBehavior;
using engine::Vector3;

// Steps particle systems through fixed frames and compares their counts, clocks and state flags
// with values worked out by hand. MakeSystem gives a quiet baseline and lets a test override what
// it is about; Play then starts the clock and Step moves it. When Play comes before a frame, that
// frame already counts: after n steps at normal speed the system's time is n x 0.125 s. A particle
// has age 0 at the end of the step it is born in, so one born in frame 1 with a lifetime of 1 s is
// gone in frame 9.
constexpr double kStep = 0.125;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class ParticleSystemTest : public testing_support::WorldFixture {
 protected:
  // Configured before it awakes, as a template does. Unless told otherwise: no play on awake, one
  // cycle of 1 s, no rate, particles living 1 s.
  ParticleSystem& MakeSystem(const std::function<void(ParticleSystem&)>& configure = {}, const char* name = "Confetti",
                             engine::Transform* parent = nullptr) {
    engine::GameObject& g = world().CreateGameObject(name);
    if (parent != nullptr) g.transform().SetParent(parent, false);
    const bool active = g.activeSelf();
    // Enabling is what sets off play on awake, so the object is held inactive until the settings
    // are in. Added to an active object, the component could start before SetPlayOnAwake(false) or
    // the bursts had reached it.
    g.SetActive(false);
    auto& ps = g.AddComponent<ParticleSystem>();
    ps.SetPlayOnAwake(false);
    ps.SetLooping(false);
    ps.SetDuration(1);
    ps.SetEmissionRate(0);
    ps.SetStartLifetime(1);
    // A fixed seed makes the random directions repeatable; the test that compares two systems'
    // flights relies on both getting 7 from here.
    ps.SetRandomSeed(7);
    // Runs after the defaults so that its values win. The default argument is an empty function,
    // and calling that would throw, hence the check.
    if (configure) configure(ps);
    g.SetActive(active);
    return ps;
  }
  static std::function<void(ParticleSystem&)> Burst(int count, float time = 0) {
    // Captures by value, because the returned function is called after Burst has returned and its
    // parameters are gone. The inner braces take the time first, then the count.
    return [=](ParticleSystem& ps) { ps.SetBursts({{time, count}}); };
  }
  void Step(int frames = 1) { RunFrames(frames, kStep); }
};

TEST_F(ParticleSystemTest, BurstLivesItsLifetimeThenTheSystemStops) {
  ParticleSystem& ps = MakeSystem([](ParticleSystem& p) {
    p.SetBursts({{0, 20}});
    p.SetDuration(0.5f);
  });
  EXPECT_TRUE(ps.isStopped());
  ps.Play();
  EXPECT_EQ(ps.particleCount(), 0);  // the burst comes with the first step
  struct Row {
    int frame;  // since Play
    int count;
    bool playing, emitting;
  };
  // The cycle ends at 0.5 s, which is frame 4, but the system goes on playing until its last
  // particle dies. Emitting and playing therefore end at different frames.
  const Row rows[] = {
      {1, 20, true, true},    // born, age 0
      {3, 20, true, true},
      {4, 20, true, false},   // the 0.5 s cycle is over
      {8, 20, true, false},   // age 0.875
      {9, 0, false, false},   // age 1: gone, and the system with them
  };
  int frame = 0;
  for (const Row& row : rows) {
    // Rows hold frames since Play, so just the difference to the previous row is stepped: 1, 2, 1,
    // 4 and 1 frames.
    Step(row.frame - frame);
    frame = row.frame;
    EXPECT_EQ(ps.particleCount(), row.count) << "frame " << frame;
    EXPECT_EQ(ps.isPlaying(), row.playing) << "frame " << frame;
    EXPECT_EQ(ps.isEmitting(), row.emitting) << "frame " << frame;
  }
  EXPECT_TRUE(ps.isStopped());
}

TEST_F(ParticleSystemTest, BurstsFireWhenTheCycleReachesThem) {
  // The bursts are given out of time order, two of them at the same moment. Those two fire
  // together in frame 3 (0.375 s), taking the count from 2 to 8; they die in frame 11, eight
  // frames after their birth.
  ParticleSystem& ps = MakeSystem([](ParticleSystem& p) { p.SetBursts({{0.375f, 5}, {0, 2}, {0.375f, 1}, {2.0f, 9}}); });
  ps.Play();
  // 0.125 s a frame; each lives 1 s from its birth; the burst past the duration never fires.
  const int counts[] = {2, 2, 8, 8, 8, 8, 8, 8, 6, 6, 0};
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    Step();
    EXPECT_EQ(ps.particleCount(), counts[i]) << "frame " << i + 1;
  }
  ASSERT_EQ(ps.bursts().size(), 4u);
  EXPECT_FLOAT_EQ(ps.bursts()[0].time, 0.0f);  // kept in time order
}

TEST_F(ParticleSystemTest, EmissionRateCarriesFractionsBetweenFrames) {
  ParticleSystem& ps = MakeSystem([](ParticleSystem& p) {
    p.SetEmissionRate(20);  // 2.5 a frame
    p.SetStartLifetime(10);
  });
  ps.Play();
  // The running total is 2.5, 5, 7.5, 10, 12.5, and the count is its whole part. If the half were
  // dropped in each frame, the counts would be 2, 4, 6, 8, 10.
  for (const int count : {2, 5, 7, 10, 12}) {
    Step();
    EXPECT_EQ(ps.particleCount(), count);
  }
}

TEST_F(ParticleSystemTest, LoopingStartsNewCyclesWithTheirBursts) {
  struct Row {
    bool looping;
    int frames;
    int count;
    bool emitting;
  };
  // A cycle of 1 s is 8 frames, and the new cycle's burst comes in the very frame that reaches its
  // end. Looping, the bursts fall in frames 1, 8 and 16, so 17 frames give 15 particles; without
  // looping the 5 of the first burst are the last.
  const Row rows[] = {{true, 1, 5, true},  {true, 7, 5, true},   {true, 8, 10, true},
                      {true, 17, 15, true}, {false, 8, 5, false}, {false, 17, 5, false}};
  for (const Row& row : rows) {
    ParticleSystem& ps = MakeSystem([&](ParticleSystem& p) {
      p.SetLooping(row.looping);
      p.SetBursts({{0, 5}});
      p.SetStartLifetime(10);
    });
    ps.Play();
    Step(row.frames);
    EXPECT_EQ(ps.particleCount(), row.count) << (row.looping ? "looping" : "once") << ", frames " << row.frames;
    EXPECT_EQ(ps.isEmitting(), row.emitting) << (row.looping ? "looping" : "once") << ", frames " << row.frames;
    // Holds for the rows that no longer emit too: the particles live 10 s, and the longest row
    // lasts 2.125 s.
    EXPECT_TRUE(ps.isPlaying());
    Destroy(ps.gameObject());
  }
}

TEST_F(ParticleSystemTest, StopLetsParticlesLiveOnOrClearsThem) {
  const auto config = [](ParticleSystem& p) {
    p.SetLooping(true);
    p.SetEmissionRate(8);  // one a frame
    p.SetBursts({{0, 10}});
  };
  {
    SCOPED_TRACE("stop emitting");
    ParticleSystem& ps = MakeSystem(config);
    ps.Play();
    Step(2);
    // The burst of 10 and one from the rate in the first frame, then one more in the second.
    ASSERT_EQ(ps.particleCount(), 12);
    ps.Stop();
    // An explicit Stop ends isPlaying at once, unlike a cycle that runs out, where it stays true
    // while particles live. isStopped waits for the last particle in both cases.
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_FALSE(ps.isEmitting());
    // Frame 8 since Play: the oldest particles are 0.875 s old, one step short of their lifetime.
    Step(6);
    EXPECT_EQ(ps.particleCount(), 12);  // nothing new, nothing dead yet
    EXPECT_FALSE(ps.isStopped());
    Step();
    EXPECT_EQ(ps.particleCount(), 1);  // the eleven of the first frame reach 1 s
    Step();
    EXPECT_TRUE(ps.isStopped());
  }
  {
    SCOPED_TRACE("stop and clear");
    ParticleSystem& ps = MakeSystem(config);
    ps.Play();
    Step(2);
    ps.Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isStopped());
    Step(3);
    EXPECT_EQ(ps.particleCount(), 0);
  }
  {
    SCOPED_TRACE("clear");
    ParticleSystem& ps = MakeSystem(config);
    ps.Play();
    Step(2);
    // Removes the particles but leaves the clock and the cycle alone. A restarted cycle would fire
    // the burst again, and the count after the next step would be 11 instead of 1.
    ps.Clear();
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isPlaying());
    Step();
    EXPECT_EQ(ps.particleCount(), 1);  // the rate goes on; the cycle's burst is spent
  }
}

TEST_F(ParticleSystemTest, PlayWhilePlayingGoesOnButAfterStopStartsOver) {
  ParticleSystem& ps = MakeSystem(Burst(30));
  ps.Play();
  Step(3);
  // Has no effect on a running system. A restart would put the time back to 0 and fire a second
  // burst.
  ps.Play();
  EXPECT_FLOAT_EQ(ps.time(), 0.375f);
  Step();
  EXPECT_FLOAT_EQ(ps.time(), 0.5f);
  EXPECT_EQ(ps.particleCount(), 30);

  // What the confetti does for each batch: stop, clear, play.
  ps.Stop();
  // Stop alone lets the 30 particles live on, so without this call the count after Play would not
  // be 0.
  ps.Clear();
  ps.Play();
  EXPECT_FLOAT_EQ(ps.time(), 0.0f);
  EXPECT_EQ(ps.particleCount(), 0);
  Step();
  EXPECT_EQ(ps.particleCount(), 30);
  for (const auto& p : ps.particles()) EXPECT_FLOAT_EQ(p.age, 0.0f);
}

TEST_F(ParticleSystemTest, PlayOnAwakePlaysEachTimeTheSystemIsEnabled) {
  for (const bool onAwake : {true, false}) {
    SCOPED_TRACE(onAwake ? "play on awake" : "no play on awake");
    ParticleSystem& ps = MakeSystem([&](ParticleSystem& p) {
      p.SetPlayOnAwake(onAwake);
      p.SetBursts({{0, 4}});
      p.SetStartLifetime(0.25f);
    });
    EXPECT_EQ(ps.isPlaying(), onAwake);
    Step();
    EXPECT_EQ(ps.particleCount(), onAwake ? 4 : 0);
    // Nine frames since the start are enough for both ends: the 1 s cycle is over in frame 8, and
    // the particles, living 0.25 s, are long dead.
    Step(8);
    EXPECT_TRUE(ps.isStopped());

    ps.gameObject().SetActive(false);
    ps.gameObject().SetActive(true);
    EXPECT_EQ(ps.isPlaying(), onAwake);
    // No frame passes between the two ways of re-enabling. A burst is born in a step, so the play
    // started by SetActive has put out nothing yet, and the count below is 4, not 8.
    ps.SetEnabled(false);
    ps.SetEnabled(true);
    EXPECT_EQ(ps.isPlaying(), onAwake);
    Step();
    EXPECT_EQ(ps.particleCount(), onAwake ? 4 : 0);
    Destroy(ps.gameObject());
  }
}

TEST_F(ParticleSystemTest, ChildrenPlayStopAndClearWithTheirParent) {
  // The burst sizes 1, 2, 4 and 8 differ, so a wrong count shows which system played or failed to.
  ParticleSystem& parent = MakeSystem(Burst(1), "Parent");
  ParticleSystem& child = MakeSystem(Burst(2), "Child", &parent.transform());
  ParticleSystem& grandchild = MakeSystem(Burst(4), "Grandchild", &child.transform());
  ParticleSystem& hidden = MakeSystem(Burst(8), "Hidden", &parent.transform());
  hidden.gameObject().SetActive(false);
  const auto counts = [&] {
    return std::vector<int>{parent.particleCount(), child.particleCount(), grandchild.particleCount(),
                            hidden.particleCount()};
  };

  child.Play();  // a child does not reach up
  EXPECT_FALSE(parent.isPlaying());
  EXPECT_TRUE(grandchild.isPlaying());
  child.Stop();
  // Nothing has been stepped since Play, so no burst has been born and the systems go into the
  // next part empty.
  grandchild.Stop();

  // With false the call stays on this one system; the default takes the active descendants along,
  // the grandchild included.
  parent.Play(false);
  EXPECT_TRUE(parent.isPlaying());
  EXPECT_FALSE(child.isPlaying());
  parent.Stop(false);

  parent.Play();
  EXPECT_TRUE(child.isPlaying());
  EXPECT_TRUE(grandchild.isPlaying());
  EXPECT_FALSE(hidden.isPlaying());  // inactive objects are left out
  Step();
  EXPECT_EQ(counts(), (std::vector<int>{1, 2, 4, 0}));

  // The same switch for Clear: the parent loses its one particle, while the 2 and 4 below it stay
  // until the call without the argument.
  parent.Clear(false);
  EXPECT_EQ(counts(), (std::vector<int>{0, 2, 4, 0}));
  parent.Clear();
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0}));

  parent.Stop();
  EXPECT_FALSE(parent.isPlaying());
  EXPECT_FALSE(child.isPlaying());
  EXPECT_FALSE(grandchild.isPlaying());
}

TEST_F(ParticleSystemTest, RunsOnScaledTimeUnlessToldToUseRealTime) {
  // Four real frames of 0.125 s; one particle is born per 0.125 s of the system's time and lives
  // 0.3 s, so at full speed the first one has died by the fourth frame.
  struct Row {
    bool unscaled;
    double timeScale;
    int alive;
    float time;
  };
  // At half speed a frame adds 0.0625 s and half a particle, so births fall in frames 2 and 4.
  // Both particles are alive at 0.25 s, the older one aged 0.125 s. At scale 0 neither the clock
  // nor the emission moves.
  const Row rows[] = {{false, 1, 3, 0.5f}, {false, 0.5, 2, 0.25f}, {false, 0, 0, 0.0f}, {true, 0, 3, 0.5f},
                      {true, 0.5, 3, 0.5f}};
  for (const Row& row : rows) {
    SetTimeScale(row.timeScale);
    ParticleSystem& ps = MakeSystem([&](ParticleSystem& p) {
      p.SetUseUnscaledTime(row.unscaled);
      p.SetEmissionRate(8);
      p.SetStartLifetime(0.3f);
    });
    ps.Play();
    Step(4);
    const char* what = row.unscaled ? "unscaled" : "scaled";
    EXPECT_FLOAT_EQ(ps.time(), row.time) << what << " at " << row.timeScale;
    EXPECT_EQ(ps.particleCount(), row.alive) << what << " at " << row.timeScale;
    // Removed before the next row, which changes the time scale and steps the whole world again.
    Destroy(ps.gameObject());
  }
}

TEST_F(ParticleSystemTest, ParticlesFlyIntoTheConeAboutTheSystemsUpAndFall) {
  ParticleSystem& cone = MakeSystem([](ParticleSystem& p) {
    p.SetBursts({{0, 200}});
    p.SetStartSpeed(10);
    p.SetShapeAngle(30);
  });
  cone.transform().SetPosition({1, 2, 3});
  cone.transform().SetEulerAngles({90, 0, 0});
  // The object is turned by 90 degrees, so its up is no longer the world's. A cone built about the
  // world's up would fail the angle check below.
  const Vector3 up = cone.transform().up();
  cone.Play();
  Step();
  ASSERT_EQ(cone.particleCount(), 200);
  float widest = 0;
  for (const auto& p : cone.particles()) {
    EXPECT_EQ(p.position, Vector3(1, 2, 3));  // not moved in the step it was born in
    EXPECT_NEAR(p.velocity.magnitude(), 10.0f, 1e-3f);
    widest = std::max(widest, Vector3::Angle(up, p.velocity));
  }
  EXPECT_LE(widest, 30.0f + 1e-2f);
  // The angle depends on random draws, so this is a loose lower bound: with 200 particles at least
  // one must lean out by more than 20 of the 30 degrees.
  EXPECT_GT(widest, 20.0f);  // spread over the cone, not along its axis

  // The same seed gives the same flight; another seed another.
  ParticleSystem& twin = MakeSystem(Burst(200));
  ParticleSystem& other = MakeSystem([](ParticleSystem& p) {
    p.SetBursts({{0, 200}});
    p.SetRandomSeed(8);
  });
  twin.transform().SetEulerAngles({90, 0, 0});
  other.transform().SetEulerAngles({90, 0, 0});
  // Set after the system was built, where the first cone got its values before awaking. The flight
  // must not depend on that, since directions are drawn when the burst is born.
  twin.SetStartSpeed(10);
  twin.SetShapeAngle(30);
  other.SetStartSpeed(10);
  other.SetShapeAngle(30);
  twin.Play();
  other.Play();
  Step();
  ASSERT_EQ(twin.particleCount(), 200);
  ASSERT_EQ(other.particleCount(), 200);
  // The first cone has lived one step longer by now, but its gravity modifier is the default 0 and
  // none of its particles has died. Entry 5 is therefore the same particle with its birth
  // velocity. Positions would differ, as the two objects stand in different places.
  EXPECT_EQ(twin.particles()[5].velocity, cone.particles()[5].velocity);
  EXPECT_NE(other.particles()[5].velocity, cone.particles()[5].velocity);

  ParticleSystem& fountain = MakeSystem([](ParticleSystem& p) {
    p.SetBursts({{0, 1}});
    p.SetStartSpeed(10);
    p.SetShapeAngle(0);
    p.SetGravityModifier(1);
  });
  fountain.Play();
  // The first step gives birth without moving the drop; the second is the one that applies gravity
  // and motion.
  Step(2);
  ASSERT_EQ(fountain.particleCount(), 1);
  const auto& drop = fountain.particles()[0];
  // Gravity changes the velocity first, and the position then moves by the new velocity. Moving by
  // the old one would put the drop at 10 x 0.125 = 1.25, higher than expected here.
  const float vy = 10.0f - ParticleSystem::kGravity * 0.125f;
  EXPECT_NEAR(drop.velocity.y, vy, 1e-4f);
  EXPECT_NEAR(drop.position.y, vy * 0.125f, 1e-4f);
  EXPECT_NEAR(drop.position.x, 0.0f, 1e-5f);
}

TEST_F(ParticleSystemTest, EmissionStaysWithinTheLimitsWhateverTheSettings) {
  ParticleSystem& capped = MakeSystem([](ParticleSystem& p) {
    p.SetBursts({{0, 50}});
    p.SetMaxParticles(20);
  });
  // One frame at this rate asks for about 3.75e37 particles, far more than an int can hold, so the
  // amount has to be limited before it becomes a count.
  ParticleSystem& flood = MakeSystem([](ParticleSystem& p) { p.SetEmissionRate(3e38f); });
  ParticleSystem& flicker = MakeSystem([](ParticleSystem& p) {
    p.SetLooping(true);
    p.SetDuration(1e-6f);  // thousands of cycles in one frame
    p.SetBursts({{0, 1}});
  });
  capped.Play();
  flood.Play();
  flicker.Play();
  Step();
  EXPECT_EQ(capped.particleCount(), 20);
  EXPECT_EQ(flood.particleCount(), flood.maxParticles());
  // 0.125 s holds about 125,000 cycles of 1e-6 s. Each cycle that runs adds one particle, so the
  // count shows how many were run before the per-step limit cut in.
  EXPECT_EQ(flicker.particleCount(), ParticleSystem::kMaxCyclesPerStep);
  // A second step checks that the huge remainder carried over from the first does not break the
  // limit either.
  Step();
  EXPECT_EQ(flood.particleCount(), flood.maxParticles());
}

// Calls Play in Update and reads the system in LateUpdate.
class Launcher : public engine::Component {
 public:
  // Must be set before the first frame, since Update and LateUpdate use it without a null check.
  ParticleSystem* system = nullptr;
  // Starts at -1, which no system reports, so a LateUpdate that did not run cannot pass for a
  // count of 0.
  int countInLateUpdate = -1;
  float timeInLateUpdate = -1;

 protected:
  void Update() override {
    if (!system->isPlaying()) system->Play();
  }
  void LateUpdate() override {
    countInLateUpdate = system->particleCount();
    timeInLateUpdate = system->time();
  }
};

TEST_F(ParticleSystemTest, PlayDuringAFrameStartsTheClockInThatFrame) {
  ParticleSystem& ps = MakeSystem([](ParticleSystem& p) {
    p.SetBursts({{0, 6}});
    p.SetEmissionRate(8);
  });
  auto& launcher = world().CreateGameObject("Launcher").AddComponent<Launcher>();
  launcher.system = &ps;
  Step();
  EXPECT_EQ(launcher.countInLateUpdate, 6);  // the burst, and no rate for a frame not yet lived
  EXPECT_FLOAT_EQ(launcher.timeInLateUpdate, 0.0f);
  Step();
  // The first full frame lived since Play: 8 x 0.125 = 1 particle from the rate joins the 6 of the
  // burst.
  EXPECT_EQ(launcher.countInLateUpdate, 7);
  EXPECT_FLOAT_EQ(launcher.timeInLateUpdate, 0.125f);
}

TEST_F(ParticleSystemTest, BadSettingsAreRefusedAndTheOldValueStays) {
  ParticleSystem& ps = MakeSystem();
  struct Row {
    std::function<void()> set;
    const char* warning;
    std::function<bool()> unchanged;
  };
  // Each row pairs a bad call with its warning and a check that the old value stayed. NaN has rows
  // of its own because it makes comparisons such as value < 0 false, so a plain range check can
  // let it through.
  const Row rows[] = {
      {[&] { ps.SetDuration(0); }, "ParticleSystem 'Confetti': the duration 0 is refused; it stays 1",
       [&] { return ps.duration() == 1; }},
      {[&] { ps.SetDuration(kNaN); }, "the duration nan is refused", [&] { return ps.duration() == 1; }},
      {[&] { ps.SetDuration(kInf); }, "the duration inf is refused", [&] { return ps.duration() == 1; }},
      {[&] { ps.SetStartLifetime(-1); }, "the start lifetime -1 is refused; it stays 1",
       [&] { return ps.startLifetime() == 1; }},
      {[&] { ps.SetStartSpeed(kNaN); }, "the start speed nan is refused", [&] { return ps.startSpeed() == 5; }},
      {[&] { ps.SetStartSize(-2); }, "the start size -2 is refused", [&] { return ps.startSize() == 1; }},
      {[&] { ps.SetGravityModifier(-kInf); }, "the gravity modifier -inf is refused",
       [&] { return ps.gravityModifier() == 0; }},
      {[&] { ps.SetShapeAngle(181); }, "the shape angle 181 is refused; it stays 25", [&] { return ps.shapeAngle() == 25; }},
      {[&] { ps.SetShapeAngle(kNaN); }, "the shape angle nan is refused", [&] { return ps.shapeAngle() == 25; }},
      {[&] { ps.SetEmissionRate(-1); }, "the emission rate -1 is refused; it stays 0", [&] { return ps.emissionRate() == 0; }},
      {[&] { ps.SetEmissionRate(kNaN); }, "the emission rate nan is refused", [&] { return ps.emissionRate() == 0; }},
      {[&] { ps.SetMaxParticles(-1); }, "the particle limit -1 is refused; it stays 1000",
       [&] { return ps.maxParticles() == 1000; }},
  };
  for (const Row& row : rows) {
    // Emptied for each row, so that the two counts below cover this call alone.
    log().Clear();
    row.set();
    EXPECT_EQ(log().CountContaining(row.warning), 1u) << row.warning;
    EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 1u) << row.warning;
    EXPECT_TRUE(row.unchanged()) << row.warning;
  }

  log().Clear();
  // Refusal is per burst, not for the whole list: a negative time, a NaN time and a negative count
  // drop out, and the burst of 4 at 0.25 s remains.
  ps.SetBursts({{-1, 5}, {kNaN, 5}, {0.5f, -3}, {0.25f, 4}});
  EXPECT_EQ(log().CountContaining("is refused; it is left out"), 3u);
  EXPECT_EQ(log().CountContaining("a burst of -3 at 0.5 s"), 1u);
  ASSERT_EQ(ps.bursts().size(), 1u);
  EXPECT_EQ(ps.bursts()[0].count, 4);
  ps.Play();
  // Reaches 0.375 s, past the surviving burst at 0.25 s. The refused ones would have added to the
  // 4.
  Step(3);
  EXPECT_EQ(ps.particleCount(), 4);
}

}  // namespace
