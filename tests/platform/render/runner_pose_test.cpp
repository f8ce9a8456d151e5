// The gaits as poses: each state moves the body the way a person would read it (a crawl lies low
// enough for a beam, a side step turns, a fall tips backwards...), and states without a gait
// stand still.

#include "platform/render/runner_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "platform/anim/animator_controller.h"

namespace {

using engine::Matrix4x4;
using engine::RunnerPose;
using engine::StringToHash;
using engine::Vector3;

// Points of an upright runner of the prefabs' build, in the animator object's space.
constexpr Vector3 kFeet{0, 0, 0};
constexpr Vector3 kHips{0, 0.9f, 0};
constexpr Vector3 kHands{0, 2.0f, 0};
// Hips at 0.9, the head's centre 0.95 above them and its radius of 0.2 make 2.05, as for the
// runner that MakeRunner builds in scene_draw_list_test.cpp.
constexpr Vector3 kHeadTop{0, 2.05f, 0};

// A pose matrix with the questions the tests ask of it. m takes a point of the upright runner to
// where the gait puts it, before the runner's own scale and place come in.
struct Posed {
  Matrix4x4 m;
  [[nodiscard]] Vector3 At(Vector3 p) const { return m.MultiplyPoint(p); }
  // Degrees the body's up axis leans away from the vertical.
  [[nodiscard]] float Lean() const { return Vector3::Angle(m.MultiplyVector(Vector3::up()), Vector3::up()); }
  // Degrees the body's forward has turned about the vertical (positive: towards +X).
  [[nodiscard]] float Yaw() const {
    const Vector3 f = m.MultiplyVector(Vector3::forward());
    // x comes first so that the angle is measured from +Z: a forward of (0, 0, 1) gives 0, (1, 0,
    // 0) gives 90 and (-1, 0, 0) gives -90.
    return std::atan2(f.x, f.z) * engine::Mathf::Rad2Deg;
  }
};

// t counts turns of the state, as an animator's normalizedTime does: 0.25 is a quarter through the
// first turn, 3.3 is 0.3 into the fourth.
Posed Pose(const char* state, float t) { return {RunnerPose(StringToHash(state), t)}; }

void ExpectIdentity(const Matrix4x4& m, const std::string& what) {
  // A default-made matrix stands for the identity, here and in the gait test of the scene list.
  const Matrix4x4 identity;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(m.m[c][r], identity.m[c][r], 1e-5f) << what << " [" << c << "][" << r << "]";
}

TEST(RunnerPoseTest, StatesWithoutAGaitStandStill) {
  struct Case {
    int hash;
    float t;
    const char* what;
  };
  // Standing still means the identity matrix, whatever the time. Crawl does have a gait, but with
  // NaN for a time it falls back to standing too, since NaN would otherwise spread through the
  // arithmetic into the matrix.
  const Case cases[] = {
      {StringToHash("Idle"), 0, "idle at its start"},
      {StringToHash("Idle"), 0.37f, "idle part way"},
      {StringToHash("Idle"), 5.2f, "idle after five turns"},
      {0, 0.5f, "a layer that plays nothing"},
      {StringToHash("Swim"), 0.5f, "a state with no gait"},
      {StringToHash("Crawl"), std::numeric_limits<float>::quiet_NaN(), "a time that is no number"},
  };
  for (const Case& c : cases) ExpectIdentity(RunnerPose(c.hash, c.t), c.what);
}

TEST(RunnerPoseTest, EachGaitMovesTheBodyItsOwnWay) {
  struct Case {
    const char* state;
    float t;
    const char* expectation;
    // Asks for a property of the pose within bounds rather than for exact matrix entries, so a
    // gait can be tuned as long as it still reads the same.
    std::function<bool(const Posed&)> holds;
  };
  // +Z is ahead and +Y is up: a head top with positive z leans forward, with negative z backwards.
  // A straight body pitched 70 degrees about its feet has its head at 2.05 * cos 70 = 0.70, or
  // 0.60 at scale 0.85, under the 0.8 asked of a crawl. The bar gait has to keep the hands in
  // place while the feet swing. Headbutt is measured against the punch at the same time, so a
  // change to Punch can fail that row.
  const Case cases[] = {
      // A beam's underside at 1.0 above the floor; the crawling runner is the Skinny one (scale 0.85).
      {"Crawl", 0.0f, "lies low enough to pass under a beam",
       [](const Posed& p) { return p.At(kHeadTop).y * 0.85f < 0.8f && p.At(kHips).y < 0.5f; }},
      {"Crawl", 0.6f, "still low later in the cycle", [](const Posed& p) { return p.At(kHeadTop).y * 0.85f < 0.8f; }},
      {"Crawl", 0.3f, "pitched forward 70 to 80 degrees, head first",
       [](const Posed& p) { return p.Lean() > 70 && p.Lean() < 80 && p.At(kHeadTop).z > 1.0f; }},
      {"Crawl", 0.3f, "not sunk into the floor", [](const Posed& p) { return p.At(kFeet).y > -0.3f; }},
      {"SideStep", 0.0f, "turned a quarter", [](const Posed& p) { return std::fabs(std::fabs(p.Yaw()) - 90) < 10; }},
      {"SideStep", 0.4f, "still turned while swaying",
       [](const Posed& p) { return std::fabs(std::fabs(p.Yaw()) - 90) < 10 && p.Lean() < 10; }},
      {"Run", 0.25f, "bobs up between strides", [](const Posed& p) { return p.At(kHips).y > kHips.y + 0.03f; }},
      {"Run", 0.1f, "leans a little into the run",
       [](const Posed& p) { return p.Lean() > 2 && p.Lean() < 15 && p.At(kHeadTop).z > 0; }},
      {"Fall", 0.0f, "tips over backwards", [](const Posed& p) { return p.At(kHeadTop).z < -0.3f && p.Lean() > 25; }},
      {"Fall", 0.5f, "still backwards", [](const Posed& p) { return p.At(kHeadTop).z < -0.3f; }},
      {"Cry", 0.3f, "hunched forward and lower",
       [](const Posed& p) { return p.At(kHeadTop).z > 0.3f && p.At(kHeadTop).y < 1.9f; }},
      {"Dance", 0.125f, "bounces", [](const Posed& p) { return p.At(kFeet).y > 0.05f; }},
      {"Dance", 0.25f, "turns one way", [](const Posed& p) { return p.Yaw() > 20; }},
      {"Dance", 0.75f, "then the other", [](const Posed& p) { return p.Yaw() < -20; }},
      {"Catwalk", 0.25f, "hips sway one way by a few degrees",
       [](const Posed& p) { return p.m.MultiplyVector(Vector3::up()).x < 0 && p.Lean() > 2 && p.Lean() < 8; }},
      {"Catwalk", 0.75f, "and the other", [](const Posed& p) { return p.m.MultiplyVector(Vector3::up()).x > 0; }},
      {"Catwalk", 0.0f, "with a slight yaw",
       [](const Posed& p) { return std::fabs(p.Yaw()) > 2 && std::fabs(p.Yaw()) < 10; }},
      {"Roll", 0.5f, "head over heels half way", [](const Posed& p) { return p.At(kHeadTop).y < p.At(kFeet).y; }},
      {"Roll", 0.25f, "curled up", [](const Posed& p) { return p.At(kHeadTop).y < 1.3f && p.At(kHeadTop).y > -0.3f; }},
      {"RollOnce", 0.5f, "upside down half way", [](const Posed& p) { return p.At(kHeadTop).y < p.At(kFeet).y; }},
      {"RollOnce", 1.0f, "upright again at its end",
       [](const Posed& p) { return std::fabs(p.At(kHeadTop).y - kHeadTop.y) < 1e-3f && p.Lean() < 0.1f; }},
      {"Stomp", 0.25f, "comes up hard", [](const Posed& p) { return p.At(kFeet).y > 0.15f; }},
      {"Stomp", 0.0f, "and lands squashed", [](const Posed& p) { return p.At(kHeadTop).y < kHeadTop.y - 0.1f; }},
      {"MonkeyBar", 0.25f, "hangs from the hands",
       [](const Posed& p) { return Vector3::Distance(p.At(kHands), kHands) < 1e-4f; }},
      {"MonkeyBar", 0.25f, "feet swing one way", [](const Posed& p) { return p.At(kFeet).z < -0.2f; }},
      {"MonkeyBar", 0.75f, "and back", [](const Posed& p) { return p.At(kFeet).z > 0.2f; }},
      {"Jump", 0.5f, "tucks in the air", [](const Posed& p) { return p.At(kHeadTop).y < kHeadTop.y - 0.2f; }},
      {"BumpWall", 0.5f, "leans back off the wall", [](const Posed& p) { return p.At(kHeadTop).z < -0.5f; }},
      {"Punch", 0.5f, "leans into the punch", [](const Posed& p) { return p.At(kHeadTop).z > 0.4f; }},
      {"Headbutt", 0.5f, "leans further for a headbutt",
       [](const Posed& p) { return p.At(kHeadTop).z > Pose("Punch", 0.5f).At(kHeadTop).z + 0.2f; }},
  };
  for (const Case& c : cases) {
    const Posed p = Pose(c.state, c.t);
    // On failure the message gives the measured head top, lean and yaw beside the expectation,
    // enough to see how far a bound was missed.
    EXPECT_TRUE(c.holds(p)) << c.state << " at " << c.t << " " << c.expectation << "; head top at " << p.At(kHeadTop)
                            << ", lean " << p.Lean() << ", yaw " << p.Yaw();
  }
}

TEST(RunnerPoseTest, OneShotGaitsEndAsTheyBeganAndLoopsRepeatEveryTurn) {
  for (const char* once : {"Jump", "BumpWall", "Punch", "Headbutt", "RollOnce"}) {
    // 0 and 1 both have to give the upright body, so a one-shot can start from a standing runner
    // and hand back to one without a jump.
    for (float t : {0.0f, 1.0f}) {
      const Posed p = Pose(once, t);
      EXPECT_LT(Vector3::Distance(p.At(kHeadTop), kHeadTop), 1e-3f) << once << " at " << t;
      EXPECT_LT(Vector3::Distance(p.At(kFeet), kFeet), 1e-3f) << once << " at " << t;
    }
  }
  for (const char* loop :
       {"Run", "Crawl", "Fall", "Dance", "Cry", "SideStep", "MonkeyBar", "Catwalk", "Roll", "Stomp"}) {
    // 3.3 is three whole turns after 0.3, so only the fraction may count. In floats the fraction
    // of 3.3 is not exactly 0.3, hence a tolerance rather than equality.
    const Posed first = Pose(loop, 0.3f), later = Pose(loop, 3.3f);
    EXPECT_LT(Vector3::Distance(first.At(kHeadTop), later.At(kHeadTop)), 1e-3f) << loop;
    EXPECT_LT(Vector3::Distance(first.At(kFeet), later.At(kFeet)), 1e-3f) << loop;
  }
}

}  // namespace
