#include "platform/render/runner_pose.h"

#include <cmath>

#include "platform/anim/animator_controller.h"

namespace engine {

namespace {

// A body moved by `offset`, turned by `euler` degrees about the point `pivotY` above the feet,
// and squashed by `scale` about the feet (local units of the animator's object).
struct BodyPose {
  Vector3 offset;
  Vector3 euler;
  float pivotY = 0;
  Vector3 scale = Vector3::one();
};

enum class Gait {
  Idle,
  Run,
  Crawl,
  Fall,
  Dance,
  Cry,
  SideStep,
  MonkeyBar,
  Catwalk,
  Roll,
  Stomp,
  Jump,
  BumpWall,
  Punch,
  Headbutt,
  RollOnce
};

struct GaitName {
  int hash;
  Gait gait;
};

constexpr GaitName kGaits[] = {
    {StringToHash("Idle"), Gait::Idle},         {StringToHash("Run"), Gait::Run},
    {StringToHash("Crawl"), Gait::Crawl},       {StringToHash("Fall"), Gait::Fall},
    {StringToHash("Dance"), Gait::Dance},       {StringToHash("Cry"), Gait::Cry},
    {StringToHash("SideStep"), Gait::SideStep}, {StringToHash("MonkeyBar"), Gait::MonkeyBar},
    {StringToHash("Catwalk"), Gait::Catwalk},   {StringToHash("Roll"), Gait::Roll},
    {StringToHash("Stomp"), Gait::Stomp},       {StringToHash("Jump"), Gait::Jump},
    {StringToHash("BumpWall"), Gait::BumpWall}, {StringToHash("Punch"), Gait::Punch},
    {StringToHash("Headbutt"), Gait::Headbutt}, {StringToHash("RollOnce"), Gait::RollOnce},
};

constexpr float kTwoPi = 2 * Mathf::PI;

// Hips height of the runner prefabs (local units): turns that should keep the body in place,
// a fall or a crawl, pivot there rather than at the feet.
constexpr float kHips = 0.9f;

BodyPose PoseOf(Gait gait, float t) {
  // Looping gaits repeat every whole turn; the ones that play once run 0..1 and end upright.
  const float phase = t - std::floor(t);
  const float w = kTwoPi * phase;
  const float once = Mathf::Clamp01(t);
  const float swell = std::sin(Mathf::PI * once);  // 0 -> 1 -> 0 over a one-shot gait
  BodyPose p;
  switch (gait) {
    case Gait::Idle:
      break;
    case Gait::Run:  // two strides a cycle, leaning into the run
      p.offset.y = 0.07f * std::fabs(std::sin(w));
      p.euler.x = 8;
      break;
    case Gait::Crawl:  // nearly lying, low enough to pass under a beam, wriggling as it goes
      p.pivotY = kHips;
      p.offset.y = -0.55f;
      p.euler = {75, 5 * std::sin(w), 0};
      break;
    case Gait::Fall:  // tipping over backwards, flailing
      p.pivotY = kHips;
      p.euler = {-(40 + 15 * std::sin(w)), 0, 10 * std::cos(w)};
      break;
    case Gait::Dance:  // bouncing twice for every swing from side to side
      p.offset.y = 0.1f * std::fabs(std::sin(2 * w));
      p.euler.y = 30 * std::sin(w);
      break;
    case Gait::Cry:  // hunched, sunk, sobbing
      p.euler = {25, 0, 2.5f * std::sin(6 * w)};
      p.scale.y = 0.88f;
      break;
    case Gait::SideStep:  // turned to slip through sideways, stepping along the way it goes
      p.euler = {0, 90, 5 * std::sin(w)};
      p.offset.z = 0.08f * std::sin(w);
      break;
    case Gait::MonkeyBar:  // hanging from the hands, swinging
      p.pivotY = 2.0f;
      p.euler.x = 12 * std::sin(w);
      break;
    case Gait::Catwalk:  // hips swaying, shoulders answering
      p.euler = {0, 5 * std::cos(w), 4 * std::sin(w)};
      p.offset.x = 0.04f * std::sin(w);
      break;
    case Gait::Roll:  // curled up and turning head over heels
      p.pivotY = 0.55f;
      p.scale.y = 0.55f;
      p.euler.x = 360 * phase;
      break;
    case Gait::RollOnce:  // the same roll once, curling up and opening out again
      p.pivotY = 0.55f;
      p.scale.y = 1 - 0.45f * swell;
      p.euler.x = 360 * once;
      break;
    case Gait::Stomp:  // up and down hard, squashed on landing
      p.offset.y = 0.25f * std::fabs(std::sin(w));
      p.euler.x = 10;
      p.scale.y = 1 - 0.1f * (1 - std::fabs(std::sin(w)));
      break;
    case Gait::Jump:  // the arc is the runner's own movement; the body tucks in the air
      p.euler.x = 15 * swell;
      p.scale.y = 1 - 0.15f * swell;
      break;
    case Gait::BumpWall:
      p.euler.x = -25 * swell;
      break;
    case Gait::Punch:
      p.euler.x = 18 * swell;
      break;
    case Gait::Headbutt:
      p.euler.x = 30 * swell;
      break;
  }
  return p;
}

}  // namespace

Matrix4x4 RunnerPose(int stateHash, float normalizedTime) {
  if (stateHash == 0 || !std::isfinite(normalizedTime)) return {};
  for (const GaitName& g : kGaits) {
    if (g.hash != stateHash) continue;
    if (g.gait == Gait::Idle) return {};
    const BodyPose p = PoseOf(g.gait, normalizedTime);
    // offset, then the turn about the pivot, then the squash about the feet:
    // x -> offset + pivot + R * (S * x - pivot)
    const Quaternion r = Quaternion::Euler(p.euler);
    const Vector3 pivot{0, p.pivotY, 0};
    return Matrix4x4::TRS(p.offset + pivot - r * pivot, r, p.scale);
  }
  return {};
}

}  // namespace engine
