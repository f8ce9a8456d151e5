// The protocol every state-testing area shares: who counts as a runner, the single test at entry,
// state changes inside reaching the area only between trigger entry and exit, and the last runner.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "tests/track/areas_fixture.h"

namespace areas_test {
namespace {

using engine::Vector3;

// Writes down what the protocol calls, with the runner each call acts on.
class ProbeArea : public CharacterStateCollision {
 public:
  // Kept in call order and with the runner's name in each entry. Most tests compare the whole
  // list, so a call too many, too few or out of place fails them.
  std::vector<std::string> calls;

 protected:
  // Neither this nor FailedState calls the base version, so a runner that fails here keeps
  // running. Tests that send a failed runner on through the area rely on that.
  void SuccessState(CharController& c) override { calls.push_back("success " + c.name()); }
  void FailedState(CharController& c) override { calls.push_back("fail " + c.name()); }
  // The name comes from the runner the area holds at this moment, which need not be the one that
  // changed.
  void ChangeFormInObstacle(CharacterState s) override {
    calls.push_back(std::string("change ") + std::string(ToString(s)) + " on " +
                    (charController() != nullptr ? charController()->name() : "none"));
  }
};

using Calls = std::vector<std::string>;

class AreaProtocol : public AreasFixture {};

TEST_F(AreaProtocol, TheStateAtEntryDecidesOnce) {
  struct Case {
    CharacterState runner, need;
    const char* call;
  };
  // The three matches are followed by three mismatches in which each state appears once as the
  // runner's and once as the demand.
  const Case cases[] = {
      {CharacterState::Skinny, CharacterState::Skinny, "success Player"},
      {CharacterState::Fit, CharacterState::Fit, "success Player"},
      {CharacterState::Fat, CharacterState::Fat, "success Player"},
      {CharacterState::Fat, CharacterState::Skinny, "fail Player"},
      {CharacterState::Skinny, CharacterState::Fit, "fail Player"},
      {CharacterState::Fit, CharacterState::Fat, "fail Player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ToString(c.runner)) + " into " + std::string(ToString(c.need)));
    auto& area = StateArea<ProbeArea>("Area", 5, c.need, 4);
    auto& player = Player(0, c.runner);
    StartRace();
    // The area ends at z 7, so by 12 the runner has entered, crossed and left it. A single call in
    // the list means that neither staying nor leaving tests again.
    ASSERT_TRUE(RunTo(player, 12));
    EXPECT_EQ(area.calls, (Calls{c.call}));
    // The runner and its driver are still held after the exit; leaving ends the subscription, not
    // the reference.
    EXPECT_EQ(area.charController(), &player);
    EXPECT_EQ(area.animationController(), &DriverOf(player));
    engine::Destroy(area.gameObject());
    engine::Destroy(player.gameObject());
    Step();
  }
}

TEST_F(AreaProtocol, ChangesInsideReachTheAreaUntilTheRunnerLeaves) {
  auto& area = StateArea<ProbeArea>("Area", 8, CharacterState::Skinny, 10);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 6));
  EXPECT_EQ(area.stateSubscriptionCount(), 1u);
  // No step lies between the changes and the check, so the area has to hear each one as it
  // happens.
  player.ChangeState(CharacterState::Fat);
  player.ChangeState(CharacterState::Fit);
  EXPECT_EQ(area.calls, (Calls{"success Player", "change Fat on Player", "change Fit on Player"}));

  ASSERT_TRUE(RunTo(player, 16));
  // The area ends at z 13, which the runner has long passed.
  Step(2);
  EXPECT_EQ(area.stateSubscriptionCount(), 0u);
  player.ChangeState(CharacterState::Skinny);
  EXPECT_EQ(area.calls.size(), 3u) << "a change after the exit reached the area";
}

TEST_F(AreaProtocol, ReenteringTestsAgainAndSubscribesOnce) {
  auto& area = StateArea<ProbeArea>("Area", 5, CharacterState::Skinny, 2);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 9));
  // The runner has left at z 6 and is put back in front of the area, whose near side is at z 4,
  // for a second run into it.
  player.transform().SetPosition({0, 1, 0});
  ASSERT_TRUE(RunTo(player, 5));
  Step();
  // One and not two: had the first subscription survived the exit, the change below would be
  // written down twice.
  EXPECT_EQ(area.stateSubscriptionCount(), 1u);
  player.ChangeState(CharacterState::Fat);
  EXPECT_EQ(area.calls, (Calls{"success Player", "success Player", "change Fat on Player"}));
}

TEST_F(AreaProtocol, EveryChangeInsideActsOnTheRunnerThatEnteredLast) {
  auto& area = StateArea<ProbeArea>("Area", 10, CharacterState::Skinny, 16);
  auto& player = Player(0, CharacterState::Skinny, 0);
  // Fit fails against the demand for Skinny, and the area must still hold it as the last runner:
  // failing the test does not cost it its place.
  auto& opponent = Opponent(-3, CharacterState::Fit, 2);
  StartRace();
  ASSERT_TRUE(RunTo(opponent, 4));  // both inside, the opponent last
  ASSERT_EQ(area.calls, (Calls{"success Player", "fail Enemy"}));

  // Both runners are subscribed, so the area hears both changes, yet it acts on the opponent each
  // time, even for the player's own.
  player.ChangeState(CharacterState::Fit);
  opponent.ChangeState(CharacterState::Fat);
  EXPECT_EQ(area.calls, (Calls{"success Player", "fail Enemy", "change Fit on Enemy", "change Fat on Enemy"}));

  // The player (now at 5 units per second, ahead) leaves first: its changes stop reaching the
  // area, the opponent's (at 4, behind) still do.
  ASSERT_TRUE(RunTo(player, 20));
  ASSERT_LT(opponent.transform().position().z, 16.0f);
  area.calls.clear();
  player.ChangeState(CharacterState::Skinny);
  opponent.ChangeState(CharacterState::Skinny);
  EXPECT_EQ(area.calls, (Calls{"change Skinny on Enemy"}));
}

TEST_F(AreaProtocol, AMoverBumpingIntoASolidAreaIsTestedWithoutSubscribing) {
  auto& area = StateArea<ProbeArea>("Wall", 5, CharacterState::Fat, 1);
  area.gameObject().GetComponent<engine::BoxCollider>()->SetIsTrigger(false);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  Step(60);
  // The number of calls is left open, as a mover pressing against the wall may be reported more
  // than once. Each report has to be a failed test of the same runner.
  ASSERT_FALSE(area.calls.empty()) << "the bump never reached the area";
  EXPECT_LT(player.transform().position().z, 5.0f);
  for (const std::string& call : area.calls) EXPECT_EQ(call, "fail Player");
  EXPECT_EQ(area.stateSubscriptionCount(), 0u);
  const std::size_t before = area.calls.size();
  player.ChangeState(CharacterState::Fat);
  // Nothing is stepped after the change, so a new entry could only come from a subscription. The
  // rfind from position 0 matches just those entries that begin with "change".
  for (std::size_t i = before; i < area.calls.size(); ++i) EXPECT_EQ(area.calls[i].rfind("change", 0), std::string::npos);
}

TEST_F(AreaProtocol, ABodyHittingASolidAreaIsTestedOnceWithoutSubscribing) {
  auto& area = StateArea<ProbeArea>("Wall", 5, CharacterState::Fit, 1);
  area.gameObject().GetComponent<engine::BoxCollider>()->SetIsTrigger(false);
  // A runner moved by physics rather than by its mover.
  engine::GameObject& ball = world().CreateGameObject("Ball");
  ball.transform().SetPosition({0, 1, 0});
  ball.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
  auto& body = ball.AddComponent<engine::Rigidbody>();
  // Without gravity the ball keeps its height and flies straight at the wall. At 5 units per
  // second, its front half a unit ahead, it touches the near side at z 4.5 after about 0.8
  // seconds, or 40 of the 100 steps.
  body.SetUseGravity(false);
  body.SetVelocity({0, 0, 5});
  // The state is written straight into the field, so no change is announced before the hit.
  ball.AddComponent<CharController>()._currentCharacterState = CharacterState::Fit;
  Step(100);
  EXPECT_EQ(area.calls, (Calls{"success Ball"}));
  EXPECT_EQ(area.stateSubscriptionCount(), 0u);
}

TEST_F(AreaProtocol, OnlyARunnerOnTheCollidersOwnObjectCounts) {
  auto& area = StateArea<ProbeArea>("Area", 10, CharacterState::Skinny, 4);
  auto& player = Player(-20, CharacterState::Skinny);
  // A collider of the runner's, on a child that reaches into the area.
  engine::GameObject& reach = world().CreateGameObject("Reach");
  reach.transform().SetParent(&player.transform(), false);
  // This puts the child at z 10, inside the area's 8 to 12, with the player far behind. The gap
  // marker accepts a collider like this through its parent; a state-testing area must not.
  reach.transform().SetLocalPosition({0, 0, 30});
  reach.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
  reach.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
  // And a stranger standing in it, tagged as a runner.
  engine::GameObject& stranger = world().CreateGameObject("Stranger");
  // The stranger has the tag, a collider and an AnimationController but no CharController, so none
  // of these is enough to count as a runner.
  stranger.SetTag("Player");
  stranger.transform().SetPosition({2, 1, 10});
  stranger.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
  stranger.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
  stranger.AddComponent<AnimationController>();
  Step(5);
  EXPECT_TRUE(area.calls.empty());
  EXPECT_EQ(area.charController(), nullptr);
  EXPECT_EQ(area.stateSubscriptionCount(), 0u);
}

TEST_F(AreaProtocol, TheDefaultFailStopsTheRunnerForGood) {
  // Uses the base class itself and not ProbeArea, whose overrides would hide the default failure.
  auto& area = StateArea<CharacterStateCollision>("Area", 5, CharacterState::Fat, 2);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return !player._gameRunning; }, 200));
  EXPECT_EQ(area.charController(), &player);
  const float stoppedAt = player.transform().position().z;
  // Taking on the demanded state afterwards must not set the runner going again, and one second of
  // steps shows that it stays put.
  player.ChangeState(CharacterState::Fat);
  Step(50);
  EXPECT_FLOAT_EQ(player.transform().position().z, stoppedAt);
}

TEST_F(AreaProtocol, AnAreaDestroyedBeforeItsRunnerLeavesNothingSubscribed) {
  auto& area = StateArea<ProbeArea>("Area", 5, CharacterState::Skinny, 10);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(RunTo(player, 5));
  // Others may listen to the same runner, so the check is for one listener fewer and not for none.
  const std::size_t listening = player.StateChanged.Count();
  engine::Destroy(area.gameObject());
  Step();
  EXPECT_EQ(player.StateChanged.Count(), listening - 1);
  player.ChangeState(CharacterState::Fat);  // must not reach the destroyed area
}

}  // namespace
}  // namespace areas_test
