// Rotation tweens: the shortest arc, Euler angles taken literally, turns added about world or
// local axes, and spins that keep going loop after loop.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/tween/tween_fixture.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Quaternion;
using engine::RotateMode;
using engine::Transform;
using engine::Tween;
using engine::Vector3;
using tween_test::TweenFixture;

using TweenRotation = TweenFixture;

// Degrees between two rotations; 0 when they are the same.
float Off(Quaternion a, Quaternion b) { return Quaternion::Angle(a, b); }

TEST_F(TweenRotation, ShortestAndBeyond360PathsAtTheirMidpoints) {
  struct Case {
    const char* name;
    RotateMode mode;
    Vector3 end;
    Vector3 quarter, half;  // where the rotation should be at a quarter and half of the time
  };
  const Case cases[] = {
      {"beyond 360: a full turn", RotateMode::Beyond360, {0, 360, 0}, {0, 90, 0}, {0, 180, 0}},
      {"shortest: a full turn is no turn", RotateMode::Shortest, {0, 360, 0}, {0, 0, 0}, {0, 0, 0}},
      {"shortest: 270 is -90", RotateMode::Shortest, {0, 270, 0}, {0, -22.5f, 0}, {0, -45, 0}},
      {"beyond 360: 270 the long way", RotateMode::Beyond360, {0, 270, 0}, {0, 67.5f, 0}, {0, 135, 0}},
      {"shortest: about x", RotateMode::Shortest, {90, 0, 0}, {22.5f, 0, 0}, {45, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& t = world().CreateGameObject("turner").transform();
    const Tween tween = tweens().LocalRotation(&t, c.end, 1.0f, c.mode).WithEase(Ease::Linear);
    Step(1);
    RunFrames(1, 0.15);
    EXPECT_LT(Off(t.localRotation(), Quaternion::Euler(c.quarter)), 0.05f);
    Step(2);
    RunFrames(1, 0.05);
    EXPECT_LT(Off(t.localRotation(), Quaternion::Euler(c.half)), 0.05f);
    Step(5);
    EXPECT_FALSE(tween.IsAlive());
    EXPECT_LT(Off(t.localRotation(), Quaternion::Euler(c.end)), 0.05f);
  }
}

TEST_F(TweenRotation, GaugeSwingsLiterallyBetweenItsLimitsFromAStartSetAtOnce) {
  Transform& gauge = world().CreateGameObject("gauge").transform();
  const Tween swing = tweens()
                          .Rotation(&gauge, Vector3(0, 0, -38), 0.8f, RotateMode::Beyond360)
                          .WithEase(Ease::Linear)
                          .StartingAt(Vector3(0, 0, 38))
                          .WithLoops(-1, LoopType::Yoyo);
  EXPECT_LT(Off(gauge.rotation(), Quaternion::Euler(0, 0, 38)), 0.05f) << "set when asked, before any frame";
  Step(4);
  EXPECT_LT(Off(gauge.rotation(), Quaternion::identity()), 0.05f) << "through 0, not round the back";
  Step(4);
  EXPECT_LT(Off(gauge.rotation(), Quaternion::Euler(0, 0, -38)), 0.05f);
  Step(6);
  EXPECT_LT(Off(gauge.rotation(), Quaternion::Euler(0, 0, 19)), 0.05f) << "on its way back";
  swing.Kill();
  const Quaternion frozen = gauge.rotation();
  Step(3);
  EXPECT_EQ(gauge.rotation(), frozen);
}

TEST_F(TweenRotation, AdditiveModesTurnAboutLocalOrWorldAxesOnTopOfOtherTurns) {
  const Quaternion tilted = Quaternion::Euler(0, 0, 90);
  Transform& local = world().CreateGameObject("local").transform();
  Transform& global = world().CreateGameObject("global").transform();
  Transform& shortest = world().CreateGameObject("shortest").transform();
  for (Transform* t : {&local, &global, &shortest}) t->SetRotation(tilted);
  tweens().Rotation(&local, Vector3(90, 0, 0), 1.0f, RotateMode::AddLocalAxes).WithEase(Ease::InOutSine);
  tweens().Rotation(&global, Vector3(90, 0, 0), 1.0f, RotateMode::AddWorldAxes).WithEase(Ease::InOutSine);
  Step(5);
  EXPECT_LT(Off(local.rotation(), tilted * Quaternion::Euler(45, 0, 0)), 0.05f);
  EXPECT_LT(Off(global.rotation(), Quaternion::Euler(45, 0, 0) * tilted), 0.05f);
  // Someone else turns them meanwhile: the added turn goes on from there instead of undoing it.
  const Quaternion nudge = Quaternion::Euler(0, 30, 0);
  local.SetRotation(nudge * local.rotation());
  global.SetRotation(nudge * global.rotation());
  Step(5);
  EXPECT_LT(Off(local.rotation(), nudge * tilted * Quaternion::Euler(90, 0, 0)), 0.05f);
  // About the world's x axis, applied after the nudge: the last half of the turn comes after it.
  EXPECT_LT(Off(global.rotation(), Quaternion::Euler(45, 0, 0) * nudge * Quaternion::Euler(45, 0, 0) * tilted), 0.05f);
}

TEST_F(TweenRotation, IncrementalSpinKeepsTurningTheSameWay) {
  // A hip spin: 60 degrees per 0.1 s about x, for ever.
  Transform& hips = world().CreateGameObject("hips").transform();
  tweens()
      .LocalRotation(&hips, Vector3(60, 0, 0), 0.1f)
      .WithEase(Ease::Linear)
      .WithLoops(-1, LoopType::Incremental);
  RunFrames(5, 0.05);
  EXPECT_LT(Off(hips.localRotation(), Quaternion::AngleAxis(150, Vector3::right())), 0.05f);
  RunFrames(15, 0.05);
  EXPECT_LT(Off(hips.localRotation(), Quaternion::AngleAxis(600, Vector3::right())), 0.05f);

  // A tumble by 180 degrees per loop: a half turn has two shortest ways, and every loop must
  // keep to the one the first loop took.
  Transform& runner = world().CreateGameObject("runner").transform();
  const Quaternion lying = Quaternion::Euler(0, 0, -90);
  runner.SetRotation(lying);
  tweens().Rotation(&runner, Vector3(180, 0, -90), 0.5f).WithEase(Ease::Linear).WithLoops(-1, LoopType::Incremental);
  RunFrames(5, 0.05);
  const Quaternion quarter = runner.rotation();
  EXPECT_NEAR(Off(quarter, lying), 90.0f, 0.05f);
  RunFrames(5, 0.05);
  EXPECT_LT(Off(runner.rotation(), Quaternion::Euler(180, 0, -90)), 0.05f);
  RunFrames(5, 0.05);
  EXPECT_NEAR(Off(runner.rotation(), quarter), 180.0f, 0.05f) << "three quarters of a turn, not back to one";
  RunFrames(5, 0.05);
  EXPECT_LT(Off(runner.rotation(), lying), 0.05f) << "a whole turn after a second";
}

TEST_F(TweenRotation, WorldRotationUnderATurnedParentAndRelativeEnds) {
  Transform& parent = world().CreateGameObject("parent").transform();
  parent.SetRotation(Quaternion::Euler(0, 45, 0));
  Transform& child = world().CreateGameObject("child").transform();
  child.SetParent(&parent, false);
  tweens().Rotation(&child, Vector3(0, 90, 0), 1.0f);
  Transform& door = world().CreateGameObject("door").transform();
  door.SetLocalRotation(Quaternion::Euler(0, 30, 0));
  tweens().LocalRotation(&door, Vector3(0, 90, 0), 1.0f, RotateMode::Beyond360).Relative();
  Step(10);
  EXPECT_LT(Off(child.rotation(), Quaternion::Euler(0, 90, 0)), 0.05f);
  EXPECT_LT(Off(child.localRotation(), Quaternion::Euler(0, 45, 0)), 0.05f);
  EXPECT_LT(Off(door.localRotation(), Quaternion::Euler(0, 120, 0)), 0.05f);
}

}  // namespace
