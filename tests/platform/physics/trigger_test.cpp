// Triggers: who reports entering, staying and leaving, exactly once per crossing, however the
// contact ends; and that hooks may change the world while the step's events are delivered.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/physics/physics_fixture.h"

namespace physics_test {
namespace {

using engine::Collider;

// The gate spans z 4.5625..5.5625; a crosser of radius 0.5 moving 0.125 per step overlaps it from
// step 33 (z 4.125) to step 48 (z 6.0), and has left at step 49.
constexpr float kStride = 0.125f;
constexpr int kFirstInside = 33, kFirstOutside = 49;

enum class Crosser { Mover, KinematicBody, DynamicBody, KinematicTrigger, StaticCollider };

struct Crossing {
  Crosser crosser;
  const char* label;
  bool reports;
  friend void PrintTo(const Crossing& c, std::ostream* os) { *os << c.label; }
};

class TriggerCrossing : public PhysicsFixture, public testing::WithParamInterface<Crossing> {};

TEST_P(TriggerCrossing, EntersStaysAndExitsOncePerCrossing) {
  auto& gate = Box("gate", {0, 1, 5.0625f}, {4, 2, 1}, true);
  Listen(gate);
  Collider* crosser = nullptr;
  engine::CharacterController* mover = nullptr;
  switch (GetParam().crosser) {
    case Crosser::Mover:
      crosser = mover = &Mover("crosser", {0, 1, 0});
      break;
    case Crosser::KinematicBody:
      crosser = &Sphere("crosser", {0, 1, 0}, 0.5f);
      Body(*crosser, true);
      break;
    case Crosser::DynamicBody: {
      crosser = &Sphere("crosser", {0, 1, 0}, 0.5f);
      auto& body = Body(*crosser);
      body.SetUseGravity(false);
      body.SetVelocity({0, 0, kStride / static_cast<float>(kStep)});
      break;
    }
    case Crosser::KinematicTrigger:
      crosser = &Sphere("crosser", {0, 1, 0}, 0.5f, true);
      Body(*crosser, true);
      break;
    case Crosser::StaticCollider:
      crosser = &Sphere("crosser", {0, 1, 0}, 0.5f);
      break;
  }
  Listen(*crosser);

  std::vector<int> enters, exits;
  int stays = 0;
  for (int k = 1; k <= 64; ++k) {
    switch (GetParam().crosser) {
      case Crosser::Mover:
        mover->Move({0, 0, kStride});
        break;
      case Crosser::DynamicBody:
        break;  // the step moves it
      default:
        crosser->transform().SetPosition({0, 1, kStride * static_cast<float>(k)});
    }
    Step();
    for (const std::string& e : Take()) {
      if (e == "gate enter crosser") enters.push_back(k);
      else if (e == "gate exit crosser") exits.push_back(k);
      else if (e == "gate stay crosser") ++stays;
      else if (e != "crosser enter gate" && e != "crosser exit gate" && e != "crosser stay gate")
        ADD_FAILURE() << "unexpected event at step " << k << ": " << e;
    }
  }
  if (GetParam().reports) {
    EXPECT_EQ(enters, std::vector<int>{kFirstInside});
    EXPECT_EQ(exits, std::vector<int>{kFirstOutside});
    EXPECT_EQ(stays, kFirstOutside - kFirstInside - 1);
  } else {
    EXPECT_TRUE(enters.empty());
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(stays, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crossers, TriggerCrossing,
    testing::Values(Crossing{Crosser::Mover, "Mover", true}, Crossing{Crosser::KinematicBody, "KinematicBody", true},
                    Crossing{Crosser::DynamicBody, "DynamicBody", true},
                    Crossing{Crosser::KinematicTrigger, "KinematicTrigger", true},
                    // Two colliders that stand without a body never report, even when one is moved.
                    Crossing{Crosser::StaticCollider, "StaticCollider", false}),
    [](const testing::TestParamInfo<Crossing>& info) { return std::string(info.param.label); });

TEST_F(PhysicsFixture, BothSidesHearEachEventAndTheTriggerFirst) {
  auto& gate = Box("gate", {0, 1, 0}, {4, 2, 4}, true);
  Listen(gate);
  auto& runner = Mover("runner", {0, 1, -5});
  Listen(runner);
  runner.gameObject().SetTag("Player");
  runner.gameObject().SetLayer(engine::LayerMask::NameToLayer("Character"));
  std::vector<std::string> seen;
  gate.gameObject().GetComponent<Probe>()->onTrigger = [&](const char* hook, Collider& other) {
    seen.push_back(std::string(hook) + (other.CompareTag("Player") ? " tagged" : "") +
                   (other.CompareTag("player") ? " lower-case" : "") +
                   (other.gameObject().layer() == engine::LayerMask::kCharacterLayer ? " character" : ""));
  };
  runner.Move({0, 0, 5});
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"gate enter runner", "runner enter gate"}));
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"gate stay runner", "runner stay gate"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"enter tagged character", "stay tagged character"}));
}

// The ways a contact ends while the runner stands in the gate, and what each side hears.
enum class Ending { SwitchOff, Deactivate, DestroyObject, DestroyCollider, DestroyImmediately, DestroyTrigger };

struct EndingCase {
  Ending ending;
  const char* label;
  std::vector<std::string> atOnce;     // during the call, between frames
  std::vector<std::string> nextFrame;  // the frame after it
  friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.label; }
};

class TriggerEnding : public PhysicsFixture, public testing::WithParamInterface<EndingCase> {};

TEST_P(TriggerEnding, ExitIsDeliveredOnce) {
  auto& gate = Box("gate", {0, 1, 0}, {4, 2, 4}, true);
  Listen(gate);
  auto& runner = Mover("runner", {0, 1, 0});
  Listen(runner);
  Step();
  ASSERT_EQ(Take(), (std::vector<std::string>{"gate enter runner", "runner enter gate"}));

  switch (GetParam().ending) {
    case Ending::SwitchOff:
      runner.SetEnabled(false);
      break;
    case Ending::Deactivate:
      runner.gameObject().SetActive(false);
      break;
    case Ending::DestroyObject:
      engine::Destroy(runner.gameObject());
      break;
    case Ending::DestroyCollider:
      engine::Destroy(runner);
      break;
    case Ending::DestroyImmediately:
      world().DestroyImmediate(&runner.gameObject());
      break;
    case Ending::DestroyTrigger:
      engine::Destroy(gate.gameObject());
      break;
  }
  EXPECT_EQ(Take(), GetParam().atOnce);
  Step();
  EXPECT_EQ(Take(), GetParam().nextFrame);
  Step(5);
  EXPECT_TRUE(Take().empty());
}

// A destroy asked for between frames is carried out at the end of the next frame, after its
// step: that step still sees the contact, and the exit comes during the destroy.
INSTANTIATE_TEST_SUITE_P(
    Endings, TriggerEnding,
    testing::Values(
        EndingCase{Ending::SwitchOff, "SwitchOff", {}, {"gate exit runner", "runner exit gate"}},
        EndingCase{Ending::Deactivate, "Deactivate", {}, {"gate exit runner"}},
        EndingCase{Ending::DestroyObject,
                   "DestroyObject",
                   {},
                   {"gate stay runner", "runner stay gate", "gate exit runner"}},
        EndingCase{Ending::DestroyCollider,
                   "DestroyCollider",
                   {},
                   {"gate stay runner", "runner stay gate", "gate exit runner", "runner exit gate"}},
        EndingCase{Ending::DestroyImmediately, "DestroyImmediately", {"gate exit runner"}, {}},
        EndingCase{Ending::DestroyTrigger,
                   "DestroyTrigger",
                   {},
                   {"gate stay runner", "runner stay gate", "runner exit gate"}}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.label); });

TEST_F(PhysicsFixture, SwitchedBackOnItEntersAgain) {
  auto& gate = Box("gate", {0, 1, 0}, {4, 2, 4}, true);
  Listen(gate);
  auto& runner = Mover("runner", {0, 1, 0});
  Step();
  ASSERT_EQ(Take(), std::vector<std::string>{"gate enter runner"});
  runner.SetEnabled(false);
  runner.SetEnabled(true);  // back on before any step saw it off: the contact still ended once
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"gate exit runner", "gate enter runner"}));
  runner.SetEnabled(false);
  Step(3);
  EXPECT_EQ(Take(), std::vector<std::string>{"gate exit runner"});
  runner.SetEnabled(true);
  Step();
  EXPECT_EQ(Take(), std::vector<std::string>{"gate enter runner"});
}

TEST_F(PhysicsFixture, HooksMayDestroyMoveAndSwitchOffWhileTheStepsEventsAreDelivered) {
  auto& gate = Box("gate", {0, 0, 0}, {10, 10, 10}, true);
  Probe& gateProbe = Listen(gate);
  std::vector<engine::SphereCollider*> bodies;
  for (const char* name : {"a", "b", "c", "d"}) {
    auto& s = Sphere(name, {0, 0, -50}, 0.5f);
    Body(s, true);
    Listen(s);
    bodies.push_back(&s);
  }
  auto* b = bodies[1];
  auto* c = bodies[2];
  auto* d = bodies[3];
  gateProbe.onTrigger = [&](const char* hook, Collider& other) {
    if (std::string(hook) != "enter" || other.name() != "a") return;
    world().DestroyImmediate(&b->gameObject());  // its enter has not been delivered: never reported
    c->transform().SetPosition({0, 0, 100});     // the step saw it inside: enter now, exit next step
    d->SetEnabled(false);                        // as b, but it stays
  };
  for (auto* s : bodies) s->transform().SetPosition({0, 0, 0});
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"gate enter a", "a enter gate", "gate enter c", "c enter gate"}));
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"gate exit c", "c exit gate", "gate stay a", "a stay gate"}));
  d->SetEnabled(true);
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"gate enter d", "d enter gate", "gate stay a", "a stay gate"}));
}

TEST_F(PhysicsFixture, AnObjectsOwnCollidersNeverMeet) {
  // A runner with a trigger on a child, and a body with a trigger and a solid of its own.
  auto& runner = Mover("runner", {0, 1, 0});
  auto& sensor = Sphere("sensor", {0, 1, 0}, 1.0f, true);
  sensor.transform().SetParent(&runner.transform());
  Listen(runner);
  Listen(sensor);
  auto& crate = Box("crate", {5, 1, 0}, {1, 1, 1});
  Body(crate, true);
  auto& aura = crate.gameObject().AddComponent<engine::SphereCollider>();
  aura.SetRadius(2);
  aura.SetIsTrigger(true);
  Listen(crate);
  Step(3);
  EXPECT_TRUE(Take().empty());
  // Another mover meets both.
  auto& other = Mover("other", {5, 1, 0});
  Step();
  const auto seen = Take();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "crate enter other"), seen.end());
  other.transform().SetPosition({0, 1, 0});
  Step();
  const auto later = Take();
  EXPECT_NE(std::find(later.begin(), later.end(), "sensor enter other"), later.end());
  EXPECT_NE(std::find(later.begin(), later.end(), "crate exit other"), later.end());
}

}  // namespace
}  // namespace physics_test
